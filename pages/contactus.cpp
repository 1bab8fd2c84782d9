// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contactus.h"

#include "htk/fontmanager.h"

#include <QLabel>
#include <QVBoxLayout>

// Channels, selectors and the QR code arrive with the contact-page work.

ContactUs::ContactUs(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Contact Us"), this);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T5, QFont::DemiBold);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

void ContactUs::initComboBox()
{
    m_comboFilled = true;
}

void ContactUs::updateCustomerInfo(const QByteArray &) {}
void ContactUs::updateComboBox() {}
void ContactUs::updateQRCode() {}
