// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

/*
 * The Contact Us page: support channels and the QR code of the support
 * person responsible for the chosen product category.
 */
class ContactUs : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ContactUs)

public:
    explicit ContactUs(QWidget *parent = nullptr);

    bool comboFilled() const { return m_comboFilled; }
    void initComboBox();

Q_SIGNALS:
    void searchCustomInfo(const QByteArray &data);

public Q_SLOTS:
    void updateCustomerInfo(const QByteArray &data);
    void updateComboBox();
    void updateQRCode();

private:
    bool m_comboFilled = false;
};
