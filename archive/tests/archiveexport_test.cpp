// SPDX-License-Identifier: GPL-3.0-or-later
// Export of conversations and tickets: text, HTML with pictures, PDF.

#include "archive/archiveexport.h"
#include "archive/archiveindex.h"
#include "archivefixture.h"
#include "chat/emoticons.h"
#include "testing/support/scopedtempdir.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTextDocument>

using TssTest::ScopedTempDir;
using namespace ArchiveFixture;

// Each test gets a fresh temporary folder holding the fixture's history and ticket record, with an
// index opened over them. The export functions are fed messages and tickets read back from that
// index, so what they print is what the index made of the day files.
class ArchiveExportTest : public QObject
{
    Q_OBJECT

private:
    // Deleted in cleanup after m_index, whose files all lie below this folder.
    ScopedTempDir *m_dir = nullptr;
    ArchiveIndex *m_index = nullptr;

    // Passing the same day as both ends of the range returns only the fixture's first day: both of
    // its conversations, seven messages in all, as the expected transcript lists them.
    QList<Archive::Message> firstDay() const
    {
        return m_index->messagesBetween(QDate(2026, 3, 14), QDate(2026, 3, 14));
    }

private Q_SLOTS:
    void init()
    {
        m_dir = new ScopedTempDir;
        // The history folder, the ticket record and the index file are all placed below the
        // temporary folder, so no test reads or writes the user's data.
        const ArchivePaths paths = ArchivePaths::below(m_dir->path());
        QVERIFY(writeHistory(paths.historyDir));
        QVERIFY(writeTickets(paths.ticketRecord));
        // Opening builds the index from the files just written; a test fails here, in init, if the
        // build cannot run.
        m_index = new ArchiveIndex(paths);
        QVERIFY(m_index->open());
    }

    void cleanup()
    {
        delete m_index;
        delete m_dir;
    }

    // The expected string fixes the whole plain format: the title, then for each day a blank line
    // and a "-- day --" heading, then one line per message made of the time with seconds, two
    // spaces, the sender, a colon and the text. A file message prints as "[File]", its name and
    // its size, the fixture's 2048 bytes showing as "2.0 kB". Both conversations of the day sit
    // under one heading.
    void text_isTheTranscript()
    {
        const QString text = ArchiveExport::messagesText(firstDay(), QStringLiteral("Support history"));
        const QString expected = QStringLiteral(
            "Support history\n"
            "\n-- 2026-03-14 --\n"
            "09:00:00  Tia: Hello, I am Tia.\n"
            "09:01:10  alice: My PRINTER stopped working after the update\n"
            "09:02:00  Tia: Have you tried restarting the print service?\n"
            "09:04:00  李娜: 您好，我是李娜，请问打印机的型号是什么？\n"
            "09:05:00  alice: [File] printer-report.pdf (2.0 kB)\n"
            "11:30:00  alice: Is the Wi-Fi driver 50% done?\n"
            "11:31:00  Tia: Yes.\n");
        // An exact comparison, so any change of spacing or order fails.
        QCOMPARE(text, expected);
    }

    void text_rangeOverDaysWithLineBreaks()
    {
        // The range covers the fixture's second and third days, two messages each, which gives
        // four.
        const QList<Archive::Message> messages = m_index->messagesBetween(QDate(2026, 3, 15), QDate(2026, 3, 16));
        QCOMPARE(messages.size(), 4);
        const QString text = ArchiveExport::messagesText(messages, QStringLiteral("t"));
        // Each day in the range gets its own heading, placed before that day's first message.
        QVERIFY(text.contains(QStringLiteral("\n-- 2026-03-15 --\n14:00:00  alice: 我的电脑无法连接网络，怎么办？\n")));
        // A line break inside a message is indented under it.
        QVERIFY(text.contains(QStringLiteral("14:00:30  李娜: 请检查网络设置。\n    然后重启电脑。\n")));
        QVERIFY(text.contains(QStringLiteral("\n-- 2026-03-16 --\n")));
    }

    // A new day is written with a picture message and a received message that mixes markup
    // characters with an emoticon. The index is then updated so that the export sees them.
    void html_escapesTextAndKeepsPictures()
    {
        // A picture the user sent, and an emoticon.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString picture = m_dir->filePath(QStringLiteral("shot.png"));
        QVERIFY(image.save(picture));
        // The table is loaded before convertEmoticons, which replaces the emoticon code in the
        // content with the icon markup checked further down.
        Emoticons::loadEmoticonTable();
        // A picture message's content is the path of the image on disk; filename gives the name
        // that is shown.
        ChatRecord shot = record(QStringLiteral("2026.03.22 10:00:00"), QStringLiteral("Send"), QStringLiteral("alice"),
                                 picture, QStringLiteral("Image"));
        shot.filename = QStringLiteral("shot.png");
        ChatRecord smile = record(QStringLiteral("2026.03.22 10:00:05"), QStringLiteral("Receive"), QStringLiteral("Tia"),
                                  QStringLiteral("a < b & ") + Emoticons::convertEmoticons(QStringLiteral("/::)")));
        QVERIFY(writeDay(m_index->paths().historyDir, QStringLiteral("2026.03.22"), {shot, smile}));
        // update picks up the new day file without reopening the index.
        QVERIFY(m_index->update());

        const QList<Archive::Message> messages = m_index->messagesBetween(QDate(2026, 3, 22), QDate(2026, 3, 22));
        const QString html = ArchiveExport::messagesHtml(messages, QStringLiteral("History & more"));
        QVERIFY(html.contains(QStringLiteral("<title>History &amp; more</title>")));
        // The typed "<" and "&" are escaped, while the emoticon's img tag passes through as
        // markup.
        QVERIFY(html.contains(QStringLiteral("a &lt; b &amp; <img class=\"expression-icon\"")));
        // The picture is embedded as a base64 data URI, so the exported HTML needs no file beside
        // it.
        QVERIFY(html.contains(QStringLiteral("<img src=\"data:image/png;base64,")));

        // What a reader sees of it: time, sender and text of every message.
        QTextDocument document;
        document.setHtml(html);
        // toPlainText gives what a reader sees. In this form the time and the sender are separated
        // by a single space.
        const QString seen = document.toPlainText();
        QVERIFY2(seen.contains(QStringLiteral("10:00:00 alice: [Picture] shot.png")), qPrintable(seen));
        QVERIFY2(seen.contains(QStringLiteral("10:00:05 Tia: a < b &")), qPrintable(seen));

        // The embedded picture is the file's.
        const int start = html.indexOf(QStringLiteral("base64,")) + 7;
        const QByteArray data = QByteArray::fromBase64(html.mid(start, html.indexOf(QLatin1Char('"'), start) - start).toLatin1());
        // The pixel colour proves that the embedded bytes are the red image saved above and not
        // some other picture.
        QCOMPARE(QImage::fromData(data).pixelColor(5, 5), QColor(Qt::red));
    }

    // The HTML and the plain export must carry the same lines. The only differences allowed are
    // the ones rewritten below: the form of the day heading, and a single space instead of two.
    void html_sameTextAsThePlainExport()
    {
        const QList<Archive::Message> messages = firstDay();
        QTextDocument document;
        document.setHtml(ArchiveExport::messagesHtml(messages, QStringLiteral("Support history")));
        // Empty lines are dropped and each rendered line is trimmed, so only the visible words are
        // compared.
        QStringList seen = document.toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : seen)
            line = line.trimmed();
        QStringList plain = ArchiveExport::messagesText(messages, QStringLiteral("Support history"))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The headings differ in form only.
        plain.replaceInStrings(QStringLiteral("-- 2026-03-14 --"), QStringLiteral("2026-03-14"));
        // Every double space becomes one, for example the gap between the time and the sender in
        // each plain line.
        plain.replaceInStrings(QStringLiteral("  "), QStringLiteral(" "));
        QCOMPARE(seen, plain);
    }

    void pdf_isWrittenWithPages()
    {
        const QString path = m_dir->filePath(QStringLiteral("history.pdf"));
        // Forty copies of the first day's seven messages make 280 messages.
        QList<Archive::Message> many;
        for (int i = 0; i < 40; ++i)
            many += firstDay();
        // writePdf is given the HTML export, so the PDF shows what the HTML shows.
        QVERIFY(ArchiveExport::writePdf(ArchiveExport::messagesHtml(many, QStringLiteral("Support history")), path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray pdf = file.readAll();
        // In the page check that follows, the first counts match "/Type /Page" followed by a
        // newline, a space or ">", which leaves out "/Type /Pages". The fallback needs more than
        // two raw matches because the pages node matches the raw form too.
        QVERIFY(pdf.startsWith("%PDF-"));
        // 280 messages do not fit one page.
        QVERIFY(pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page>") > 1
                || pdf.count("/Type /Page") > 2);
    }

    // With TSS_ARCHIVE_SCREENSHOTS=<folder>: the PDF of a conversation with
    // a picture, for a look at the page.
    void pdf_sample()
    {
        // This test is skipped unless the variable names a folder. The PDF is then written there,
        // outside the temporary folder, so it survives the test.
        const QByteArray folder = qgetenv("TSS_ARCHIVE_SCREENSHOTS");
        if (folder.isEmpty())
            QSKIP("no folder for the sample");
        QImage image(320, 180, QImage::Format_RGB32);
        image.fill(QColor(0x2d, 0x7d, 0xd2));
        const QString picture = m_dir->filePath(QStringLiteral("screenshot.png"));
        QVERIFY(image.save(picture));
        // Its time lies after the file message of the first conversation of the first day, so the
        // picture lands inside that conversation.
        ChatRecord shot = record(QStringLiteral("2026.03.14 09:05:30"), QStringLiteral("Send"), QStringLiteral("alice"),
                                 picture, QStringLiteral("Image"));
        shot.filename = QStringLiteral("screenshot.png");
        // appendLines adds the line to the existing day file; update then indexes it.
        QVERIFY(appendLines(m_index->paths().historyDir, QStringLiteral("2026.03.14"), lineFor(shot)));
        QVERIFY(m_index->update());
        // The variable's value is bytes in the local encoding, which fromLocal8Bit turns into the
        // path.
        QVERIFY(ArchiveExport::writePdf(ArchiveExport::messagesHtml(firstDay(), QStringLiteral("Support history")),
                                        QString::fromLocal8Bit(folder) + QStringLiteral("/archive-export.pdf")));
    }

    // tickets() lists the newest first, so this is the fixture's numbered ticket with one file.
    // Its category is joined from system, block and item with " - ". The file line is indented by
    // two spaces and gives the name, the size in bytes and the checksum as the record stores it.
    void ticket_withItsManifest()
    {
        const Archive::Ticket ticket = m_index->tickets().first();
        const QString text = ArchiveExport::ticketText(ticket, QStringLiteral("support.example"));
        QVERIFY(text.startsWith(QStringLiteral("Ticket 40211\n")));
        QVERIFY(text.contains(QStringLiteral("Title: Scanner not detected\n")));
        QVERIFY(text.contains(QStringLiteral("Category: Desktop - Hardware - Scanner\n")));
        QVERIFY(text.contains(QStringLiteral("Sent to: support.example\n")));
        QVERIFY(text.contains(QStringLiteral("  scan-log.txt  12 bytes  SHA-256 ab12\n")));

        QTextDocument document;
        // With an empty destination, the HTML has no "Sent to" line.
        document.setHtml(ArchiveExport::ticketHtml(ticket, QString()));
        const QString seen = document.toPlainText();
        QVERIFY(seen.contains(QStringLiteral("scan-log.txt")));
        QVERIFY(seen.contains(QStringLiteral("ab12")));
        QVERIFY(!seen.contains(QStringLiteral("Sent to")));
    }

    // The appended ticket has the latest time, so it comes first. Its number is 0, and the text
    // says that no number came back instead of printing "Ticket 0". The size of 1 byte is the
    // length of the one-character content.
    void ticket_withoutNumberSaysSo()
    {
        QVERIFY(appendUnconfirmedTicket(m_index->paths().ticketRecord, "x"));
        QVERIFY(m_index->update());
        const Archive::Ticket ticket = m_index->tickets().first();
        QCOMPARE(ticket.ticketId, 0);
        const QString text = ArchiveExport::ticketText(ticket, QString());
        QVERIFY2(text.startsWith(QStringLiteral("Ticket (number not received)\nNo number came back for this ticket: "
                                                "the server may have filed it.\n")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("  touchpad.log  1 bytes  SHA-256 2d711642")));
        QTextDocument document;
        document.setHtml(ArchiveExport::ticketHtml(ticket, QString()));
        QVERIFY(document.toPlainText().contains(QStringLiteral("the server may have filed it")));
        // This guards that the 0 never appears as a ticket number in the rendered HTML.
        QVERIFY(!document.toPlainText().contains(QStringLiteral("Ticket 0")));
    }

    // The second, shorter write must leave no tail of the first. A path whose folders do not exist
    // makes writeFile return false; the folders are not created.
    void writeFile_replacesWhole()
    {
        const QString path = m_dir->filePath(QStringLiteral("out.txt"));
        QVERIFY(ArchiveExport::writeFile(path, "long old content"));
        QVERIFY(ArchiveExport::writeFile(path, "new"));
        QCOMPARE(m_dir->readFile(QStringLiteral("out.txt")), QByteArray("new"));
        QVERIFY(!ArchiveExport::writeFile(m_dir->filePath(QStringLiteral("missing/dir/out.txt")), "x"));
    }
};

// QTEST_MAIN, not the GUI-less form, because these tests lay out text documents, images and PDF
// pages.
QTEST_MAIN(ArchiveExportTest)
#include "archiveexport_test.moc"
