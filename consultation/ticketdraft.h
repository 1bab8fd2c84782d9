// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

struct OsVersionInfo;

/*
 * The rules of the consultation form, apart from its widgets: the limits of
 * title and description, the checks before a submission, the address check,
 * the system-information block and the two JSON texts a ticket is sent with.
 */
class TicketDraft
{
    Q_DECLARE_TR_FUNCTIONS(TicketDraft)

public:
    static constexpr int kTitleMaxLength = 31;     // the edit's own limit
    static constexpr int kTitleLimit = 30;         // what a title may have
    static constexpr int kContentLimit = 200;      // UTF-16 units of the description

    QString system;
    QString block;
    QString item;
    QString title;
    QString content;
    QString email;

    // The warning for the first empty-field case that applies (fields
    // trimmed), or an empty string when title, content and e-mail are given.
    QString missingFieldsWarning() const;

    // An address as the HTML standard's "valid e-mail address" defines it,
    // with a dot required in the domain; checked untrimmed and whole.
    static bool isValidEmail(const QString &email);

    // "ticker" part: content, creator_email, subject; content with the
    // system-information text appended. Normalised JSON (indented form folded
    // to one line); white space inside the values stays as typed.
    QByteArray ticketData(const QString &systemInfoText) const;
    // "category" part: block, item, system.
    QByteArray categoryData() const;

    // Title limit: a title longer than kTitleLimit is cut to it. Returns
    // whether it was cut (the caller warns).
    static bool limitTitle(QString &title);

    struct ContentCut
    {
        QString text;
        int cursor = 0;
        bool cut = false;
    };
    // Description limit: of a text longer than kContentLimit, the characters
    // just before the cursor that are too many are removed, so that the
    // latest typing or paste is what goes; the cursor is put where they were.
    // Surrogate pairs are never split.
    static ContentCut limitContent(const QString &text, int cursor);
    // "n/200"
    static QString counterText(int length);

    // One line of the system block: "<b>label</b>value<br/>", " - - " for
    // an empty value.
    static QString systemLine(const QString &label, const QString &value);
    // "<hr>" and the seven lines of the operating-system record.
    static QString systemInfoText(const OsVersionInfo &info);
};
