// SPDX-License-Identifier: GPL-3.0-or-later
// History day files and a record of sent tickets written the way the chat
// and the Consults page write them, for the archive's tests.
#pragma once

#include "chat/chatchannel.h"
#include "chat/chatrecord.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace ArchiveFixture {

// Builds a ChatRecord in the form the chat stores. The message id is built from the time and the
// sender, so two records with the same time and sender would share an id. The ledger tests look up
// entries by this id. The type is "Message" unless another is given.
inline ChatRecord record(const QString &time, const QString &direct, const QString &name, const QString &content,
                         const QString &type = QStringLiteral("Message"))
{
    ChatRecord r;
    r.datetime = time;
    r.direct = direct;
    r.name = name;
    r.icon = QStringLiteral(":/images/Avatar.svg");
    r.type = type;
    r.messageId = QStringLiteral("id-") + time + QLatin1Char('-') + name;
    r.content = content;
    return r;
}

// Encodes one record the same way a day line is written: history JSON, simplified, scrambled, then
// a newline, which makes one record per line.
inline QByteArray lineFor(const ChatRecord &r)
{
    return ChatChannel::scramble(ChatJson::simplified(ChatChannel::recordToHistoryJson(r))) + '\n';
}

// Creates the history folder when needed and appends to the day file named after the day plus
// ".msg", so calling it again on a known day adds lines. It returns true only when every byte was
// written.
inline bool appendLines(const QString &historyDir, const QString &day, const QByteArray &lines)
{
    QDir().mkpath(historyDir);
    QFile file(historyDir + QLatin1Char('/') + day + QStringLiteral(".msg"));
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(lines) == lines.size();
}

// All lines are joined first and written in a single append, so the records keep the given order.
inline bool writeDay(const QString &historyDir, const QString &day, const QList<ChatRecord> &records)
{
    QByteArray all;
    for (const ChatRecord &r : records)
        all += lineFor(r);
    return appendLines(historyDir, day, all);
}

// Three days in three languages; the robot hands over to an agent on the
// first day, and a second conversation follows after a long pause.
inline bool writeHistory(const QString &historyDir)
{
    const QString robot = QStringLiteral("Tia");
    const QString agent = QStringLiteral("李娜");
    const QString user = QStringLiteral("alice");
    const QString send = QStringLiteral("Send");
    const QString receive = QStringLiteral("Receive");
    // The path lies under a home folder that no test creates, so the archive finds no file there
    // when it first sees the message. The size is kept as a string, as the history keeps it.
    ChatRecord file = record(QStringLiteral("2026.03.14 09:05:00"), send, user,
                             QStringLiteral("/home/alice/Documents/printer-report.pdf"), QStringLiteral("File"));
    file.filename = QStringLiteral("printer-report.pdf");
    file.filesize = QStringLiteral("2048");
    // The && chain stops at the first day that fails to write. The first day has seven messages,
    // in two conversations split by the pause; the second and third days have two each, which
    // makes the eleven that the index tests count. The second day's agent reply holds a line
    // break, and the third day's reply holds markup characters.
    return writeDay(historyDir, QStringLiteral("2026.03.14"),
                    {
                        record(QStringLiteral("2026.03.14 09:00:00"), receive, robot, QStringLiteral("Hello, I am Tia.")),
                        record(QStringLiteral("2026.03.14 09:01:10"), send, user,
                               QStringLiteral("My PRINTER stopped working after the update")),
                        record(QStringLiteral("2026.03.14 09:02:00"), receive, robot,
                               QStringLiteral("Have you tried restarting the print service?")),
                        record(QStringLiteral("2026.03.14 09:04:00"), receive, agent,
                               QStringLiteral("您好，我是李娜，请问打印机的型号是什么？")),
                        file,
                        // After a pause of two hours: a second conversation.
                        record(QStringLiteral("2026.03.14 11:30:00"), send, user,
                               QStringLiteral("Is the Wi-Fi driver 50% done?")),
                        record(QStringLiteral("2026.03.14 11:31:00"), receive, robot, QStringLiteral("Yes.")),
                    })
           && writeDay(historyDir, QStringLiteral("2026.03.15"),
                       {
                           record(QStringLiteral("2026.03.15 14:00:00"), send, user,
                                  QStringLiteral("我的电脑无法连接网络，怎么办？")),
                           record(QStringLiteral("2026.03.15 14:00:30"), receive, agent,
                                  QStringLiteral("请检查网络设置。\n然后重启电脑。")),
                       })
           && writeDay(historyDir, QStringLiteral("2026.03.16"),
                       {
                           record(QStringLiteral("2026.03.16 08:15:00"), send, user,
                                  QStringLiteral("Der Drucker druckt nur leere Seiten. Bitte überprüfen!")),
                           record(QStringLiteral("2026.03.16 08:16:00"), receive, QStringLiteral("Jonas"),
                                  QStringLiteral("Ich überprüfe das <sofort> & melde mich.")),
                       });
}

// Opening with WriteOnly replaces any earlier record. Both tickets carry ISO times ending in Z.
// The first has a category and one file with a stored checksum; the second has no category, an
// empty file list and a description. The function returns true when anything was written, not only
// when everything was.
inline bool writeTickets(const QString &path)
{
    const QJsonArray array{
        QJsonObject{{QStringLiteral("ticket_id"), 40211},
                    {QStringLiteral("time"), QStringLiteral("2026-03-15T06:30:00Z")},
                    {QStringLiteral("title"), QStringLiteral("Scanner not detected")},
                    {QStringLiteral("category"), QJsonObject{{QStringLiteral("system"), QStringLiteral("Desktop")},
                                                             {QStringLiteral("block"), QStringLiteral("Hardware")},
                                                             {QStringLiteral("item"), QStringLiteral("Scanner")}}},
                    {QStringLiteral("files"),
                     QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("scan-log.txt")},
                                            {QStringLiteral("size"), 12},
                                            {QStringLiteral("sha256"), QStringLiteral("ab12")}}}}},
        // An entry of an earlier version: no category, no checksums.
        QJsonObject{{QStringLiteral("ticket_id"), 40199},
                    {QStringLiteral("time"), QStringLiteral("2026-03-01T10:00:00Z")},
                    {QStringLiteral("title"), QStringLiteral("声卡没有声音")},
                    // Kept by later versions of the record only.
                    {QStringLiteral("description"), QStringLiteral("耳机插上以后也听不到任何声音")},
                    {QStringLiteral("files"), QJsonArray{}}},
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(array).toJson()) > 0;
}

// Appends a ticket that left whole and got no number, as the Consults page
// records it, with one file of content; true when written.
inline bool appendUnconfirmedTicket(const QString &path, const QByteArray &content)
{
    // The existing record must be readable, or the function returns false without writing. If the
    // content is not a JSON array, array() yields an empty one, and the new ticket becomes the
    // only entry.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
    file.close();
    // The number 0 and the "unconfirmed" status mark a ticket that got no number. Its size and
    // checksum are computed from the content, so a file on disk with the same bytes matches it.
    array.append(QJsonObject{
        {QStringLiteral("ticket_id"), 0},
        {QStringLiteral("status"), QStringLiteral("unconfirmed")},
        {QStringLiteral("time"), QStringLiteral("2026-03-16T09:00:00Z")},
        {QStringLiteral("title"), QStringLiteral("Touchpad stops after resume")},
        {QStringLiteral("category"), QJsonObject{{QStringLiteral("system"), QStringLiteral("Desktop")},
                                                 {QStringLiteral("block"), QStringLiteral("Hardware")},
                                                 {QStringLiteral("item"), QStringLiteral("Touchpad")}}},
        {QStringLiteral("files"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("touchpad.log")},
             {QStringLiteral("size"), content.size()},
             {QStringLiteral("sha256"),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())}}}}});
    // The same QFile is reopened with Truncate, so the whole array replaces the old record.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(array).toJson()) > 0;
}

} // namespace ArchiveFixture
