// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archiveexport.h"

#include "archive/archiveindex.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QMimeDatabase>
#include <QPageLayout>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <QUrl>

namespace {

const QString kTimeFormat = QStringLiteral("hh:mm:ss");
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

// Pictures larger than this stay out of an HTML export (named instead).
constexpr qint64 kMaxEmbedded = 8 * 1024 * 1024;

// A stored sender name wins; without one, the message's direction decides between the user's label
// and "Support".
QString senderOf(const Archive::Message &m)
{
    if (!m.sender.isEmpty())
        return m.sender;
    return m.isFromUser() ? ArchiveExport::userLabel() : ArchiveExport::tr("Support");
}

QString attachmentLine(const Archive::Message &m)
{
    // A record without its own file name is named after the last part of its stored path: content
    // "/tmp/x/a.png" gives "a.png".
    const QString name = m.filename.isEmpty() ? QFileInfo(m.content).fileName() : m.filename;
    bool sized = false;
    // A numeric size is shown formatted by sizeText and a non-numeric one as stored; an empty one
    // drops the parenthesis, as in "[File] a.pdf".
    const qint64 size = m.filesize.toLongLong(&sized);
    const QString size_ = sized ? ArchiveExport::sizeText(size) : m.filesize;
    const QString kind = m.type == QLatin1String("Image") ? ArchiveExport::tr("Picture") : ArchiveExport::tr("File");
    return size_.isEmpty() ? QStringLiteral("[%1] %2").arg(kind, name)
                           : QStringLiteral("[%1] %2 (%3)").arg(kind, name, size_);
}

// The HTML of a stored content: the user's text escaped, emoticon image
// tags kept as they are, line breaks kept.
QString contentHtml(const QString &content)
{
    // Only emoticon tags of exactly this form are kept as markup; every other '<' in the text gets
    // escaped.
    static const QRegularExpression emoticon(QStringLiteral("<img class=\"expression-icon\" src = \"[^\"]*\"/>"));
    QString html;
    int at = 0;
    for (auto it = emoticon.globalMatch(content); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text between tags is escaped piece by piece, while each emoticon tag is copied
        // unchanged.
        html += content.mid(at, m.capturedStart() - at).toHtmlEscaped();
        html += m.captured(0);
        at = m.capturedEnd();
    }
    html += content.mid(at).toHtmlEscaped();
    // Escaping turned stored "<br/>" breaks into "&lt;br/&gt;", so this runs afterwards and turns
    // them back into real breaks; plain newlines become breaks too.
    html.replace(QStringLiteral("&lt;br/&gt;"), QStringLiteral("<br/>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
    return html;
}

QString pictureHtml(const Archive::Message &m)
{
    // Nothing is embedded when the path is no longer a file, is larger than kMaxEmbedded (8 MiB),
    // cannot be opened, or does not hold an image by name and content; the caller then shows only
    // the attachment line.
    const QFileInfo info(m.content);
    if (!info.isFile() || info.size() > kMaxEmbedded)
        return QString();
    QFile file(m.content);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray data = file.readAll();
    // The type is judged from both the name and the bytes, and it becomes the data URL's media
    // type.
    const QString mime = QMimeDatabase().mimeTypeForFileNameAndData(m.content, data).name();
    if (!mime.startsWith(QLatin1String("image/")))
        return QString();
    // Scaled down for the page, the file keeps its own size.
    QImageReader reader(m.content);
    const QSize size = reader.size();
    // The width is capped at 480 pixels for display: an image 1200 pixels wide is shown at 480,
    // one 300 wide at 300, and one whose size cannot be read at 480.
    const int width = size.isValid() ? qMin(size.width(), 480) : 480;
    return QStringLiteral("<br/><img src=\"data:%1;base64,%2\" width=\"%3\" alt=\"%4\"/>")
        .arg(mime, QString::fromLatin1(data.toBase64()))
        .arg(width)
        .arg(info.fileName().toHtmlEscaped());
}

// One style sheet serves both the transcript HTML and the ticket HTML.
const char kStyle[] = "body{font-family:sans-serif;font-size:10pt;}"
                      "h1{font-size:14pt;} h2{font-size:11pt;margin-top:14pt;border-bottom:1px solid #999;}"
                      "p.msg{margin:4pt 0;} span.time{color:#666;} span.from{font-weight:bold;}"
                      "table.files{border-collapse:collapse;} table.files td,table.files th{border:1px solid #999;"
                      "padding:2pt 4pt;} code{font-family:monospace;font-size:8pt;}";

} // namespace

QString ArchiveExport::userLabel()
{
    return tr("You");
}

QString ArchiveExport::sizeText(qint64 bytes)
{
    // One decimal and traditional units (powers of 1024), in the user's locale.
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString ArchiveExport::messagesText(const QList<Archive::Message> &messages, const QString &title)
{
    // The title is the first line, and a day heading follows each time the day differs from the
    // previous message's, so the list is expected in time order. The null QDate at the start makes
    // the first message always open a heading.
    QString out = title + QLatin1Char('\n');
    QDate day;
    for (const Archive::Message &m : messages) {
        if (m.day != day) {
            day = m.day;
            out += QStringLiteral("\n-- %1 --\n").arg(day.toString(kDayFormat));
        }
        // Attachments read as their attachment line, texts as plain text with emoticons as their
        // codes.
        const QString body = m.isAttachment() ? attachmentLine(m) : ArchiveIndex::plainText(m.content);
        // Continuation lines are indented under the first.
        QString indented = body;
        // Four spaces after each newline: a message "a\nb" from the user at 10:02:03 prints as
        // "10:02:03  You: a" followed by "    b".
        indented.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
        out += QStringLiteral("%1  %2: %3\n").arg(m.time.toString(kTimeFormat), senderOf(m), indented);
    }
    return out;
}

QString ArchiveExport::messagesHtml(const QList<Archive::Message> &messages, const QString &title)
{
    // The title fills both %1 places (the window title and the heading) and is escaped once for
    // both.
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>%1</title>"
                                  "<style>%2</style></head><body>\n<h1>%1</h1>\n")
                       .arg(title.toHtmlEscaped(), QLatin1String(kStyle));
    QDate day;
    for (const Archive::Message &m : messages) {
        if (m.day != day) {
            day = m.day;
            html += QStringLiteral("<h2>%1</h2>\n").arg(day.toString(kDayFormat));
        }
        QString body;
        if (m.isAttachment()) {
            // Only the attachment line needs escaping here; contentHtml and pictureHtml already
            // return HTML.
            body = attachmentLine(m).toHtmlEscaped();
            if (m.type == QLatin1String("Image"))
                body += pictureHtml(m);
        } else {
            body = contentHtml(m.content);
        }
        // The sender name is escaped because it comes from the stored history; the body is already
        // HTML.
        html += QStringLiteral("<p class=\"msg\"><span class=\"time\">%1</span> <span class=\"from\">%2:</span> %3</p>\n")
                    .arg(m.time.toString(kTimeFormat), senderOf(m).toHtmlEscaped(), body);
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

QString ArchiveExport::ticketNumber(qlonglong ticketId)
{
    // Zero is the only value read as no number.
    return ticketId != 0 ? QString::number(ticketId) : tr("(number not received)");
}

namespace {
QString unconfirmedNote()
{
    return ArchiveExport::tr("No number came back for this ticket: the server may have filed it.");
}
} // namespace

QString ArchiveExport::ticketText(const Archive::Ticket &ticket, const QString &destination)
{
    QString out = tr("Ticket %1").arg(ticketNumber(ticket.ticketId)) + QLatin1Char('\n');
    // The note stands right under the heading, and only for a ticket without a number.
    if (ticket.ticketId == 0)
        out += unconfirmedNote() + QLatin1Char('\n');
    out += tr("Sent: %1").arg(ticket.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))) + QLatin1Char('\n');
    out += tr("Title: %1").arg(ticket.title) + QLatin1Char('\n');
    out += tr("Category: %1").arg(ticket.category) + QLatin1Char('\n');
    if (!destination.isEmpty())
        out += tr("Sent to: %1").arg(destination) + QLatin1Char('\n');
    out += tr("Files sent with it: %1").arg(ticket.files.size()) + QLatin1Char('\n');
    for (const Archive::TicketFile &f : ticket.files) {
        // One line per sent file: its name, its size in bytes, and its hash or a placeholder when
        // none was recorded.
        out += QStringLiteral("  %1  %2 bytes  SHA-256 %3\n")
                   .arg(f.name)
                   .arg(f.size)
                   .arg(f.sha256.isEmpty() ? tr("(not recorded)") : f.sha256);
    }
    return out;
}

QString ArchiveExport::ticketHtml(const Archive::Ticket &ticket, const QString &destination)
{
    const QString heading = tr("Ticket %1").arg(ticketNumber(ticket.ticketId));
    QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"/><title>%1</title>"
                                  "<style>%2</style></head><body>\n<h1>%1</h1>\n<p>")
                       .arg(heading.toHtmlEscaped(), QLatin1String(kStyle));
    QStringList lines;
    if (ticket.ticketId == 0)
        lines << unconfirmedNote();
    lines += QStringList{
        tr("Sent: %1").arg(ticket.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
        tr("Title: %1").arg(ticket.title),
        tr("Category: %1").arg(ticket.category),
    };
    if (!destination.isEmpty())
        lines << tr("Sent to: %1").arg(destination);
    // Every line is escaped after it is assembled, so titles, categories and destinations cannot
    // add markup; the <br/> joins are added afterwards.
    for (QString &line : lines)
        line = line.toHtmlEscaped();
    html += lines.join(QStringLiteral("<br/>")) + QStringLiteral("</p>\n");
    html += QStringLiteral("<h2>%1</h2>\n").arg(tr("Files sent with it: %1").arg(ticket.files.size()));
    // The file table is written only when there are files, but the heading with the count always
    // is.
    if (!ticket.files.isEmpty()) {
        html += QStringLiteral("<table class=\"files\"><tr><th>%1</th><th>%2</th><th>SHA-256</th></tr>\n")
                    .arg(tr("Name"), tr("Size (bytes)"));
        for (const Archive::TicketFile &f : ticket.files) {
            html += QStringLiteral("<tr><td>%1</td><td>%2</td><td><code>%3</code></td></tr>\n")
                        .arg(f.name.toHtmlEscaped())
                        .arg(f.size)
                        .arg(f.sha256.isEmpty() ? tr("(not recorded)") : f.sha256);
        }
        html += QStringLiteral("</table>\n");
    }
    html += QStringLiteral("</body></html>\n");
    return html;
}

bool ArchiveExport::writePdf(const QString &html, const QString &path)
{
    // A4 at 300 dpi, with 15 mm margins on every side.
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
    writer.setResolution(300);
    writer.setCreator(QCoreApplication::applicationName());
    // The document takes pictures from its resources, not from data URLs.
    QTextDocument document;
    // Each embedded picture's data URL is cut out, and its bytes are decoded into an image
    // resource of the document.
    static const QRegularExpression dataUrl(QStringLiteral("src\\s*=\\s*\"data:image/[a-z+.-]+;base64,([^\"]*)\""));
    QString laidOut;
    int at = 0;
    int n = 0;
    for (auto it = dataUrl.globalMatch(html); it.hasNext(); ++n) {
        const QRegularExpressionMatch m = it.next();
        // Numbered names keep the resources apart: the first picture is "archive-picture-0", the
        // second "archive-picture-1", and the img tags are rewritten to point at them.
        const QString name = QStringLiteral("archive-picture-%1").arg(n);
        document.addResource(QTextDocument::ImageResource, QUrl(name),
                             QImage::fromData(QByteArray::fromBase64(m.captured(1).toLatin1())));
        // The HTML is copied piece by piece, with only the src attribute of each match replaced.
        laidOut += html.midRef(at, m.capturedStart() - at);
        laidOut += QStringLiteral("src=\"%1\"").arg(name);
        at = m.capturedEnd();
    }
    laidOut += html.midRef(at);
    document.setHtml(laidOut);
    document.print(&writer);
    // Success is judged by the written file not being empty, since print reports no result.
    return QFileInfo(path).size() > 0;
}

bool ArchiveExport::writeFile(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any old file in place; commit also fails after an earlier write error.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(data);
    return file.commit();
}
