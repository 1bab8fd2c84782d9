// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/selfsupport.h"

#include "htk/fontmanager.h"

#include <QLabel>
#include <QVBoxLayout>

// The tiles and links arrive with the self-service work.

SelfSupport::SelfSupport(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Self-Service"), this);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T5, QFont::DemiBold);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

void SelfSupport::updateWebUrl(const QString &) {}
