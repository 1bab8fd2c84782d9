// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/frame.h"
#include "pages/organisation.h"

#include <QWidget>

class QAbstractButton;
class SelfSupportModule;

namespace Htk {
class CommandLinkButton;
class Label;
}

/*
 * One tile of the Self-Service page: an icon and a title that open `url` in
 * the web browser.  The mouse opens it on release (a press alone does not),
 * and the tile lights up while the pointer is over it; from the keyboard it
 * is reached with Tab and opened with Enter or Space.
 */
class SelfSupportModule : public Htk::Frame
{
    Q_OBJECT
    Q_DISABLE_COPY(SelfSupportModule)

public:
    SelfSupportModule(QWidget *parent, const QString &iconName, const QString &title, const QString &url);

    QString iconName() const { return m_iconName; }
    QString title() const { return m_title; }
    QString url() const { return m_url; }
    void setUrl(const QString &url) { m_url = url; }
    // Opens the address, as a click does (also the screen reader's press).
    void open();

Q_SIGNALS:
    // The tile asked the desktop to open its address (it was acceptable).
    void opened(const QString &url);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconName;
    QString m_title;
    QString m_url;
};

/*
 * The Self-Service start page: document centre, FAQ and "Read More" tiles,
 * and the privacy policy and account agreement in the interface language.
 */
class SelfSupport : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelfSupport)

public:
    explicit SelfSupport(const Organisation &organisation, QWidget *parent = nullptr);

    QString webUrl() const { return m_webUrl; }
    // The UI languages the document edition is chosen by (first entry
    // counts); the default locale's list unless replaced.
    void setUiLanguages(const QStringList &languages) { m_uiLanguages = languages; }

public Q_SLOTS:
    void updateWebUrl(const QString &linkUrl);
    void privacyClicked();
    void agreementClicked();
    void onSizeModeChanged();

private:
    Organisation m_organisation;
    QString m_webUrl;
    QStringList m_uiLanguages;
    SelfSupportModule *m_documentTile = nullptr;
    SelfSupportModule *m_faqTile = nullptr;
    SelfSupportModule *m_moreTile = nullptr;
    Htk::CommandLinkButton *m_privacyButton = nullptr;
    Htk::CommandLinkButton *m_agreementButton = nullptr;
};
