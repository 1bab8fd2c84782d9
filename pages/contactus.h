// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "pages/contactchannels.h"
#include "pages/organisation.h"

#include <QList>
#include <QWidget>

class Devicetree;
class QComboBox;
class QLabel;
class QAbstractButton;

namespace Htk {
class Label;
}

/*
 * The Contact Us page: the support organisation's channels (team, hotline,
 * e-mail, website, official-account QR code) and, for the product category
 * chosen in three combo boxes, the stored QR code of the support person.
 *
 * Choosing a category downloads its QR images through the store, one after
 * the other in label order (the first one tells the agent to empty the
 * category's folder), without blocking the window; the page shows what is
 * stored at once and again whenever updateQRCode() is called, which the
 * main window does after the agent has stored an image.
 */
class ContactUs : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ContactUs)

public:
    ContactUs(Devicetree *store, const Organisation &organisation, QWidget *parent = nullptr);
    ~ContactUs() override;

    bool comboFilled() const { return m_comboFilled; }
    void initComboBox();
    void setQRVisible(bool visible);

    QString categoryKey() const { return m_categoryKey; }
    QString qrCaption() const;
    QString websiteUrl() const { return m_websiteUrl; }
    // Downloads of the current and earlier choices still to run or running.
    bool downloadsPending() const { return m_downloading || !m_pending.isEmpty(); }

Q_SIGNALS:
    void searchCustomInfo(const QByteArray &data);

public Q_SLOTS:
    void updateCustomerInfo(const QByteArray &data);
    void updateComboBox();
    void updateQRCode();

private Q_SLOTS:
    void onSystemComboBoxIndexChanged(const QString &value);
    void onBlockComboBoxIndexChanged(const QString &value);
    void onItemComboBoxIndexChanged(const QString &value);

private:
    void initUI();
    void refreshCategoryQRCode(const QString &system, const QString &block, const QString &item);
    void queueDownloads(const QList<ContactChannels::Download> &downloads);
    void startNextDownload();
    bool downloadsPendingFor(const QString &categoryPath) const;
    void copyToClipboard(const QString &text, const QString &notice);
    QWidget *contactRow(const QString &iconName, QWidget *text, int gap, QAbstractButton *extra = nullptr);

    Devicetree *m_store;
    Organisation m_organisation;
    QString m_websiteUrl;
    QString m_categoryKey;
    bool m_comboFilled = false;

    QComboBox *m_systemCombo = nullptr;
    QComboBox *m_blockCombo = nullptr;
    QComboBox *m_itemCombo = nullptr;
    QLabel *m_qrImage = nullptr;
    Htk::Label *m_qrCaption = nullptr;

    QList<ContactChannels::Download> m_pending;
    bool m_downloading = false;
    QString m_runningType;   // category of the running download
};
