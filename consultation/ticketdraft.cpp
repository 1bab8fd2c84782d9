// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/ticketdraft.h"

#include "platform/system.h"
#include "server/jsontext.h"

#include <QJsonObject>
#include <QRegularExpression>

// The three-field case is tested first, then each pair, then each single field, so the first match
// names every empty field. A title of spaces with empty content gives the title-and-content
// warning. The category is not checked here.
QString TicketDraft::missingFieldsWarning() const
{
    const bool noTitle = title.trimmed().isEmpty();
    const bool noContent = content.trimmed().isEmpty();
    const bool noEmail = email.trimmed().isEmpty();
    if (noTitle && noContent && noEmail)
        return tr("The title, content and email are required, please fill in and submit it again");
    if (noTitle && noContent)
        return tr("The title and content are required, please fill in and submit it again");
    if (noContent && noEmail)
        return tr("The content and email are required, please fill in and submit it again");
    if (noTitle && noEmail)
        return tr("The title and email are required, please fill in and submit it again");
    if (noTitle)
        return tr("The title is required, please fill in and submit again");
    if (noContent)
        return tr("The content is required, please fill in and submit again");
    if (noEmail)
        return tr("The email is required, please fill in and submit again");
    return QString();
}

// The \A and \z anchors make the whole string match, so surrounding spaces fail. "alice@" fails
// because the domain needs a label and at least one further ".label"; "a@b" fails for the same
// reason.
bool TicketDraft::isValidEmail(const QString &email)
{
    // Local part: the HTML standard's characters. Domain: labels of letters,
    // digits and inner hyphens, at most 63 long, at least two of them.
    static const QRegularExpression expression(
        QStringLiteral("\\A[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+"
                       "@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?"
                       "(?:\\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)+\\z"));
    return expression.match(email).hasMatch();
}

// The system text follows the content with nothing between them, so the separating "<hr>" has to
// come from the system text itself.
QByteArray TicketDraft::ticketData(const QString &systemInfoText) const
{
    return JsonText::normalized(QJsonObject{{QStringLiteral("subject"), title},
                                            {QStringLiteral("content"), QString(content + systemInfoText)},
                                            {QStringLiteral("creator_email"), email}});
}

QByteArray TicketDraft::categoryData() const
{
    return JsonText::normalized(QJsonObject{
        {QStringLiteral("system"), system}, {QStringLiteral("block"), block}, {QStringLiteral("item"), item}});
}

// If unit 29 is the first half of a surrogate pair, the title is cut to 29 units instead of 30. A
// 31-unit title with an emoji in units 29 and 30 ends up 29 long.
bool TicketDraft::limitTitle(QString &title)
{
    if (title.size() <= kTitleLimit)
        return false;
    int end = kTitleLimit;
    if (title.at(end - 1).isHighSurrogate())
        --end;
    title.truncate(end);
    return true;
}

// With 205 units and the cursor at 100, the excess is 5, so units 95 to 99 go and the cursor moves
// to 95. With the cursor at 3, from is 0 and to is 5, so two units after the cursor go as well.
TicketDraft::ContentCut TicketDraft::limitContent(const QString &text, int cursor)
{
    ContentCut result;
    result.text = text;
    result.cursor = qBound(0, cursor, text.size());
    const int excess = text.size() - kContentLimit;
    if (excess <= 0)
        return result;
    // Normally what was just typed or pasted sits before the cursor; a
    // cursor too close to the start takes the rest from after it.
    int from = qMax(0, result.cursor - excess);
    int to = from + excess;
    // A start that falls on the second half of a pair moves back one, taking the whole pair; this
    // can leave the text one unit under the limit.
    if (from > 0 && text.at(from).isLowSurrogate())
        --from;
    // An end that falls inside a pair moves forward one, so the pair's second half does not stay
    // behind alone.
    if (to < text.size() && text.at(to).isLowSurrogate())
        ++to;
    result.text.remove(from, to - from);
    result.cursor = from;
    result.cut = true;
    return result;
}

QString TicketDraft::counterText(int length)
{
    return QString::number(length) + QStringLiteral("/") + QString::number(kContentLimit);
}

QString TicketDraft::systemLine(const QString &label, const QString &value)
{
    // System's plain-lines setting is switched off before every line and never restored here, so
    // the change persists for other callers of System.
    System::setPlainSystemLines(false);
    // Newlines are removed so the whole block is sent as one line of HTML.
    return System::instance()->templateInterface(label, value).remove(QLatin1Char('\n'));
}

QString TicketDraft::systemInfoText(const OsVersionInfo &info)
{
    // The first line's value is only a colon, used as a heading for the lines after it. The major
    // version is given a leading "V".
    return QStringLiteral("<hr>") + systemLine(System::kLabelSystemVersion, QStringLiteral(":"))
           + systemLine(System::kLabelSystemName, info.systemName)
           + systemLine(System::kLabelEditionName, info.editionName)
           + systemLine(System::kLabelKernel, info.kernel)
           + systemLine(System::kLabelMajorVersion, QStringLiteral("V") + info.majorVersion)
           + systemLine(System::kLabelMinorVersion, info.minorVersion)
           + systemLine(System::kLabelDeveloperMode, info.developerMode);
}
