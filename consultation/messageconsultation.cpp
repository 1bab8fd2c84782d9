// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/messageconsultation.h"

#include "htk/fontmanager.h"

#include <QLabel>
#include <QVBoxLayout>

// The form's fields, validation and submission arrive with the
// consultation work; this page holds the place in the window.

MessageConsultation::MessageConsultation(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Consults"), this);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T5, QFont::DemiBold);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

void MessageConsultation::resetForm() {}
void MessageConsultation::setFormEnabled(bool enabled) { Q_UNUSED(enabled) }
void MessageConsultation::updateComboBox() {}
void MessageConsultation::ticketComplete(qlonglong) {}
void MessageConsultation::postFailed() {}
void MessageConsultation::fontChangedSlots() {}
