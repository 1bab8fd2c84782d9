// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's index: building from day files and the ticket record,
// search in several languages, damage, updates, forgetting, the ledger.

#include "archive/archiveindex.h"
#include "archive/dayfile.h"
#include "archivefixture.h"
#include "testing/support/scopedtempdir.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using TssTest::ScopedTempDir;
using namespace ArchiveFixture;

namespace {

// Turns hits into strings that can be compared in hit order: a message gives its text, and a
// ticket gives "ticket " followed by its title.
QStringList texts(const ArchiveIndex &index, const QList<Archive::Hit> &hits)
{
    QStringList result;
    for (const Archive::Hit &hit : hits) {
        if (hit.kind == Archive::Hit::Kind::Message)
            result << index.message(hit.id).text;
        else
            result << QStringLiteral("ticket ") + index.ticket(hit.id).title;
    }
    return result;
}

// Each range holds a start and a length within the snippet. For example, a range of 2 and 6 over
// "a needle b" gives "needle".
QStringList highlighted(const Archive::Hit &hit)
{
    QStringList parts;
    for (const Archive::Range &r : hit.ranges)
        parts << hit.snippet.mid(r.first, r.second);
    return parts;
}

// A sent-file record whose name and size come from the file on disk, so the size in the message
// matches the file and the ledger takes its checksum.
ChatRecord record_(const QString &time, const QString &path)
{
    ChatRecord r = record(time, QStringLiteral("Send"), QStringLiteral("alice"), path, QStringLiteral("File"));
    r.filename = QFileInfo(path).fileName();
    r.filesize = QString::number(QFileInfo(path).size());
    return r;
}

} // namespace

// Each test writes the fixture into a fresh temporary folder. Its ArchiveIndex objects open over
// that folder, and several tests open a second one over the same files to see what was kept.
class ArchiveIndexTest : public QObject
{
    Q_OBJECT

private:
    ScopedTempDir *m_dir = nullptr;
    // Taken from below() in init. Tests write day files through historyDir and change or delete
    // the index file at index.
    ArchivePaths m_paths;

private Q_SLOTS:
    void init()
    {
        m_dir = new ScopedTempDir;
        m_paths = ArchivePaths::below(m_dir->path());
        QVERIFY(writeHistory(m_paths.historyDir));
        QVERIFY(writeTickets(m_paths.ticketRecord));
    }

    void cleanup()
    {
        delete m_dir;
        m_dir = nullptr;
    }

    // The eleven messages form four conversations, listed with the latest start first: the third
    // day, the second day, then the first day's two. The pause splits the first day at 11:30. The
    // participants list only the other side, robot before agent in the order they spoke. The file
    // message's text is its name, not its path.
    void build_conversationsWithParticipantsNewestFirst()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.notes().isEmpty());
        QCOMPARE(index.messageCount(), 11);

        const QList<Archive::Conversation> list = index.conversations();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.at(0).day, QDate(2026, 3, 16));
        QCOMPARE(list.at(0).participants, QStringList{QStringLiteral("Jonas")});
        QCOMPARE(list.at(2).day, QDate(2026, 3, 14));
        QCOMPARE(list.at(2).first.time(), QTime(11, 30));
        QCOMPARE(list.at(2).messageCount, 2);
        // The first conversation of the 14th: robot, then agent.
        QCOMPARE(list.at(3).participants, (QStringList{QStringLiteral("Tia"), QStringLiteral("李娜")}));
        QCOMPARE(list.at(3).messageCount, 5);
        QCOMPARE(list.at(3).first.time(), QTime(9, 0));
        QCOMPARE(list.at(3).last.time(), QTime(9, 5));

        const QList<Archive::Message> messages = index.messages(list.at(3).id);
        QCOMPARE(messages.size(), 5);
        QCOMPARE(messages.at(1).sender, QStringLiteral("alice"));
        QCOMPARE(messages.at(4).type, QStringLiteral("File"));
        QCOMPARE(messages.at(4).text, QStringLiteral("printer-report.pdf"));

        const QList<Archive::Ticket> tickets = index.tickets();
        QCOMPARE(tickets.size(), 2);
        QCOMPARE(tickets.at(0).ticketId, 40211);
        QCOMPARE(tickets.at(0).category, QStringLiteral("Desktop - Hardware - Scanner"));
        QCOMPARE(tickets.at(0).files.size(), 1);
        QCOMPARE(tickets.at(0).files.at(0).sha256, QStringLiteral("ab12"));
        // A ticket without a category gets an empty string, and its time ending in Z is read as
        // UTC.
        QCOMPARE(tickets.at(1).category, QString());
        QCOMPARE(tickets.at(1).time.toUTC(), QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC));
    }

    // Every row expects the newest hit first. "printer" also finds the file name, which is later
    // than the user's message. "0%" must match the literal "50%". "r_d" must find nothing, though
    // "_" as a wildcard would match the "r d" in "Drucker druckt". A leading quote must break
    // neither the query nor the result. A blank query returns no hits.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected"); // texts, newest first

        const QString printer = QStringLiteral("My PRINTER stopped working after the update");
        QTest::newRow("English, other case") << "printer"
                                              << QStringList{QStringLiteral("printer-report.pdf"), printer};
        QTest::newRow("two words, both needed") << "printer update" << QStringList{printer};
        QTest::newRow("a file name") << "report.pdf" << QStringList{QStringLiteral("printer-report.pdf")};
        QTest::newRow("Chinese, three characters") << "打印机"
                                                   << QStringList{QStringLiteral("您好，我是李娜，请问打印机的型号是什么？")};
        QTest::newRow("Chinese, two characters") << "网络"
                                                 << QStringList{QStringLiteral("请检查网络设置。\n然后重启电脑。"),
                                                                QStringLiteral("我的电脑无法连接网络，怎么办？")};
        QTest::newRow("Chinese, one character and a long word") << "电 无法连接"
                                                                << QStringList{QStringLiteral("我的电脑无法连接网络，怎么办？")};
        QTest::newRow("German with umlaut")
            << "überprüfe"
            << QStringList{QStringLiteral("Ich überprüfe das <sofort> & melde mich."),
                           QStringLiteral("Der Drucker druckt nur leere Seiten. Bitte überprüfen!")};
        QTest::newRow("markup characters are text") << "<sofort>"
                                                    << QStringList{QStringLiteral("Ich überprüfe das <sofort> & melde mich.")};
        QTest::newRow("percent is no wildcard") << "0%" << QStringList{QStringLiteral("Is the Wi-Fi driver 50% done?")};
        QTest::newRow("underscore is no wildcard") << "r_d" << QStringList{};
        QTest::newRow("a quote in the query") << "\"Wi-Fi" << QStringList{};
        QTest::newRow("ticket title") << "scanner"
                                      << QStringList{QStringLiteral("ticket Scanner not detected")};
        QTest::newRow("ticket file name") << "scan-log" << QStringList{QStringLiteral("ticket Scanner not detected")};
        QTest::newRow("Chinese ticket title, two characters") << "声音" << QStringList{QStringLiteral("ticket 声卡没有声音")};
        QTest::newRow("ticket description where the record keeps it")
            << "耳机插上" << QStringList{QStringLiteral("ticket 声卡没有声音")};
        QTest::newRow("nothing") << "toaster" << QStringList{};
        QTest::newRow("blank query") << "   " << QStringList{};
    }

    // Besides the texts, every hit must carry at least one highlighted range, and each highlighted
    // part must appear in the query, ignoring case. This keeps the highlight on query words only.
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const QList<Archive::Hit> hits = index.search(query);
        QCOMPARE(texts(index, hits), expected);
        for (const Archive::Hit &hit : hits) {
            QVERIFY2(!hit.ranges.isEmpty(), qPrintable(hit.snippet));
            for (const QString &part : highlighted(hit))
                QVERIFY2(query.contains(part, Qt::CaseInsensitive), qPrintable(part));
        }
    }

    void search_hitJumpsToItsMessage()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const QList<Archive::Hit> hits = index.search(QStringLiteral("型号"));
        QCOMPARE(hits.size(), 1);
        const Archive::Hit hit = hits.first();
        QCOMPARE(highlighted(hit), QStringList{QStringLiteral("型号")});
        QCOMPARE(hit.sender, QStringLiteral("李娜"));
        QCOMPARE(hit.day, QDate(2026, 3, 14));
        QCOMPARE(hit.time, QTime(9, 4));

        // The conversation it belongs to holds it at its fourth place, and
        // the day file's fourth line is that message.
        const QList<Archive::Message> messages = index.messages(hit.conversation);
        QCOMPARE(messages.size(), 5);
        QCOMPARE(messages.at(3).id, hit.id);
        QCOMPARE(messages.at(3).line, 3);
        const DayFile::Contents day = DayFile::read(m_paths.historyDir + QStringLiteral("2026.03.14.msg"));
        QCOMPARE(day.lines.at(3).record.content, messages.at(3).content);
    }

    // The index reads day lines its own quicker way; on every kind of line
    // it must see what the chat's reading sees.
    void dayFile_recordsReadAsTheChatReadsThem_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("damaged");
        const QByteArray plain = R"({"content":"Hello  there","datetime":"2026.03.20 10:00:00","direct":"Send",)"
                                 R"("filename":"","filesize":"","icon":"data:x","message_id":"m1","name":"alice",)"
                                 R"("type":"Message","msgList":[{"a":1}],"evaluate":true})";
        QTest::newRow("plain") << plain << 0;
        QTest::newRow("escapes and Chinese")
            << QByteArray(R"({"content":"a \"quoted\" \\ \u00e9 \ud83d\ude00 打印机\tline","name":"李娜","direct":"Receive"})")
            << 0;
        QTest::newRow("field twice") << QByteArray(R"({"content":"first","content":"second","direct":"Send"})") << 0;
        QTest::newRow("field not a string") << QByteArray(R"({"content":"x","filesize":1234,"name":null})") << 0;
        QTest::newRow("lone surrogate") << QByteArray(R"({"content":"half \ud800 of it","direct":"Send"})") << 0;
        QTest::newRow("fields missing") << QByteArray(R"({"other":1})") << 0;
        QTest::newRow("not an object") << QByteArray(R"(["content","x"])") << 1;
        QTest::newRow("cut short") << QByteArray(R"({"content": "cut)") << 1;
        QTest::newRow("garbage at the end") << QByteArray(R"({"content":"x"} tail)") << 1;
        QTest::newRow("bad UTF-8") << QByteArray("{\"content\":\"\xff\xfe\"}") << 1;
    }
    // Good lines on both sides of the tested line check that the line numbers after a rejected
    // line also agree.
    void dayFile_recordsReadAsTheChatReadsThem()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, damaged);
        const QByteArray good = lineFor(record(QStringLiteral("2026.03.20 09:00:00"), QStringLiteral("Send"),
                                               QStringLiteral("alice"), QStringLiteral("before")));
        // The middle line is scrambled like any written line, so both readers must unscramble it
        // before parsing.
        QVERIFY(appendLines(m_paths.historyDir, QStringLiteral("2026.03.20"),
                            good + ChatChannel::scramble(json) + '\n' + good));
        const QString path = m_paths.historyDir + QStringLiteral("2026.03.20.msg");

        const DayFile::Contents chat = DayFile::read(path);
        QList<DayFile::Line> quick;
        int quickDamaged = 0;
        QVERIFY(DayFile::forEachRecord(
            path,
            [&quick](const DayFile::RecordLine &line) {
                quick.append(DayFile::Line{line.number, line.record});
                // The file's bytes, where handed over, say what the record says.
                const QString *fields[] = {&line.record.name,      &line.record.datetime, &line.record.type,
                                           &line.record.direct,    &line.record.messageId, &line.record.content,
                                           &line.record.filename,  &line.record.filesize};
                // The byte checks run only when the reader handed over the raw UTF-8. A null
                // pointer must stand for a null field, and the bytes must decode to the field's
                // string.
                for (int f = 0; line.hasUtf8 && f < DayFile::RecordLine::FieldCount; ++f) {
                    QCOMPARE(line.utf8[f] == nullptr, fields[f]->isNull());
                    if (line.utf8[f])
                        QCOMPARE(QString::fromUtf8(line.utf8[f], line.utf8Size[f]), *fields[f]);
                }
            },
            &quickDamaged));
        QCOMPARE(chat.damagedLines, damaged);
        QCOMPARE(quickDamaged, damaged);
        // The quick reader must yield the same lines in the same order, with the same numbers and
        // the same eight fields.
        QCOMPARE(quick.size(), chat.lines.size());
        for (int i = 0; i < quick.size(); ++i) {
            const ChatRecord &a = quick.at(i).record;
            const ChatRecord &b = chat.lines.at(i).record;
            QCOMPARE(quick.at(i).number, chat.lines.at(i).number);
            QCOMPARE(a.name, b.name);
            QCOMPARE(a.datetime, b.datetime);
            QCOMPARE(a.type, b.type);
            QCOMPARE(a.direct, b.direct);
            QCOMPARE(a.messageId, b.messageId);
            QCOMPARE(a.content, b.content);
            QCOMPARE(a.filename, b.filename);
            QCOMPARE(a.filesize, b.filesize);
        }
    }

    // With 300 filler characters on each side, the snippet must stay under 200 characters, start
    // with an ellipsis because the front was cut, and highlight exactly the word searched for.
    void search_longTextIsCutAroundTheMatch()
    {
        const QString filler = QString(300, QLatin1Char('x'));
        QVERIFY(writeDay(m_paths.historyDir, QStringLiteral("2026.03.17"),
                         {record(QStringLiteral("2026.03.17 10:00:00"), QStringLiteral("Send"), QStringLiteral("alice"),
                                 filler + QStringLiteral(" needle ") + filler)}));
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const QList<Archive::Hit> hits = index.search(QStringLiteral("needle"));
        QCOMPARE(hits.size(), 1);
        QVERIFY(hits.first().snippet.size() < 200);
        QVERIFY(hits.first().snippet.startsWith(QStringLiteral("…")));
        QCOMPARE(highlighted(hits.first()), QStringList{QStringLiteral("needle")});
    }

    // plainText turns the stored icon markup back into the code the user typed, and "<br/>" into a
    // newline, so searching matches the typed text.
    void search_emoticonsAreFoundByTheirCode()
    {
        ChatChannel channel(m_paths.historyDir, nullptr);
        const QString text = QStringLiteral("thanks /::)");
        const QString stored = channel.convertEmoticons(text);
        QVERIFY(stored.contains(QLatin1String("expression-icon")));
        QCOMPARE(ArchiveIndex::plainText(stored), text);
        QCOMPARE(ArchiveIndex::plainText(QStringLiteral("a<br/>b")), QStringLiteral("a\nb"));
    }

    // The "half" row is a marker: instead of writing these bytes, the test cuts the real index
    // file to half its size. The other rows replace the file with text or with nothing.
    void damagedIndex_isRebuilt_data()
    {
        QTest::addColumn<QByteArray>("damage");
        QTest::newRow("not a database") << QByteArray("this is not a database at all, only text\n").repeated(200);
        QTest::newRow("cut in half") << QByteArray("half");
        QTest::newRow("empty file") << QByteArray();
    }

    // The first index lives in its own scope, so its file is closed before it is damaged. On
    // opening again, the index is rebuilt to the full eleven messages with owner-only permissions.
    // A note is required only when the damage is not an empty file.
    void damagedIndex_isRebuilt()
    {
        QFETCH(QByteArray, damage);
        {
            ArchiveIndex index(m_paths);
            QVERIFY(index.open());
        }
        QFile file(m_paths.index);
        if (damage == "half") {
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray all = file.readAll();
            QVERIFY(file.resize(all.size() / 2));
            file.close();
        } else {
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damage);
            file.close();
        }
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        if (!damage.isEmpty())
            QVERIFY2(!index.notes().isEmpty(), "the user is told the index was rebuilt");
        QCOMPARE(index.messageCount(), 11);
        QCOMPARE(index.search(QStringLiteral("打印机")).size(), 1);
        QVERIFY(!(QFileInfo(m_paths.index).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    // A separate connection sets an older version and drops the tickets table. Opening must
    // rebuild the index with no note and bring back both tickets.
    void outdatedIndex_isRebuiltQuietly()
    {
        {
            ArchiveIndex index(m_paths);
            QVERIFY(index.open());
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
            db.setDatabaseName(m_paths.index);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version=1"));
            QSqlQuery(db).exec(QStringLiteral("DROP TABLE tickets"));
            db.close();
        }
        // removeDatabase comes after the scope that held the QSqlDatabase handle, so the
        // connection is no longer in use when Qt removes it.
        QSqlDatabase::removeDatabase(QStringLiteral("old"));
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.notes().isEmpty());
        QCOMPARE(index.tickets().size(), 2);
    }

    // The version is written when the first build has finished: an index
    // without it (a build cut short) is built anew, one with it is kept.
    void firstBuild_cutShort_isBuiltAgain_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::newRow("build cut short") << false;
        QTest::newRow("build finished") << true;
    }
    // The probe table shows whether the old file was kept. For a cut build, the version is reset
    // to 0 and the even-numbered messages are deleted. Opening must then build from nothing, so
    // selecting from probe fails and the count is eleven again. After a finished build, the probe
    // survives.
    void firstBuild_cutShort_isBuiltAgain()
    {
        QFETCH(bool, finished);
        {
            ArchiveIndex index(m_paths);
            QVERIFY(index.open());
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cut"));
            db.setDatabaseName(m_paths.index);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
            // A finished first build leaves the current schema version in user_version.
            QCOMPARE(query.value(0).toInt(), ArchiveIndex::kSchemaVersion);
            // What a build cut short leaves: some days and messages, and a
            // table that only a build from nothing would not have.
            QVERIFY(query.exec(QStringLiteral("CREATE TABLE probe(x)")));
            if (!finished) {
                QVERIFY(query.exec(QStringLiteral("DELETE FROM messages WHERE id % 2 = 0")));
                QVERIFY(query.exec(QStringLiteral("PRAGMA user_version=0")));
            }
            // finish releases the statement before the connection closes.
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("cut"));

        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.notes().isEmpty());
        QCOMPARE(index.messageCount(), 11);
        QCOMPARE(index.search(QStringLiteral("打印机")).size(), 1);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            db.setDatabaseName(m_paths.index);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QCOMPARE(query.exec(QStringLiteral("SELECT count(*) FROM probe")), finished);
            QVERIFY(query.exec(QStringLiteral("PRAGMA user_version")) && query.next());
            QCOMPARE(query.value(0).toInt(), ArchiveIndex::kSchemaVersion);
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // The owner can read and write the index; group and others can do neither.
    void indexFile_isForTheOwnerOnly()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const QFile::Permissions p = QFileInfo(m_paths.index).permissions();
        QVERIFY(p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner));
        QVERIFY(!(p & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                       | QFileDevice::WriteOther)));
    }

    // One new day has a garbage line between two good lines. Another has 5000 bytes with no
    // newline and no record. This gives one note per damaged file, and the first note counts one
    // line left out. The two good lines raise eleven to 13.
    void damagedDayFile_isSkippedWithANote()
    {
        // A line of garbage between two good ones, and a day of garbage only.
        QByteArray lines = lineFor(record(QStringLiteral("2026.03.18 10:00:00"), QStringLiteral("Send"),
                                          QStringLiteral("alice"), QStringLiteral("before the damage")));
        lines += QByteArray("\x01\x02garbage that is no JSON\xff") + '\n';
        lines += lineFor(record(QStringLiteral("2026.03.18 10:01:00"), QStringLiteral("Send"), QStringLiteral("alice"),
                                QStringLiteral("after the damage")));
        QVERIFY(appendLines(m_paths.historyDir, QStringLiteral("2026.03.18"), lines));
        QVERIFY(appendLines(m_paths.historyDir, QStringLiteral("2026.03.19"), QByteArray(5000, '\x7f')));

        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        // "damage" finds both good lines of the new day, since each contains the word.
        QCOMPARE(index.search(QStringLiteral("damage")).size(), 2);
        // The message after the damaged line keeps its own line number.
        QCOMPARE(index.message(index.search(QStringLiteral("after")).first().id).line, 2);
        QCOMPARE(index.notes().size(), 2);
        QVERIFY(index.notes().join(QLatin1Char('\n')).contains(QLatin1String("left out (1)")));
        // Everything else is still there.
        QCOMPARE(index.messageCount(), 13);
    }

    // The cut JSON yields no tickets and one note, while the messages are still indexed.
    void damagedTicketRecord_givesANote()
    {
        QFile file(m_paths.ticketRecord);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[{\"ticket_id\": 1, ");
        file.close();
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.tickets().isEmpty());
        QCOMPARE(index.notes().size(), 1);
        QCOMPARE(index.messageCount(), 11);
    }

    // The unconfirmed ticket has the latest time, so it sorts first. Its hit's sender, read as a
    // number, is 0. checkTicketFile matches a file on disk to the recorded entry by its content,
    // as it does for numbered tickets.
    void unconfirmedTicket_listedSearchedAndChecked()
    {
        const QByteArray content("touchpad: no events after resume\n");
        QVERIFY(appendUnconfirmedTicket(m_paths.ticketRecord, content));
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.notes().isEmpty());
        const QList<Archive::Ticket> tickets = index.tickets();
        QCOMPARE(tickets.size(), 3);
        // Newest first, without a number.
        const Archive::Ticket &ticket = tickets.at(0);
        QCOMPARE(ticket.ticketId, 0);
        QCOMPARE(ticket.title, QStringLiteral("Touchpad stops after resume"));
        QCOMPARE(ticket.category, QStringLiteral("Desktop - Hardware - Touchpad"));
        QCOMPARE(tickets.at(1).ticketId, 40211);

        const QList<Archive::Hit> hits = index.search(QStringLiteral("touchpad"));
        QCOMPARE(hits.size(), 1);
        QCOMPARE(hits.at(0).kind, Archive::Hit::Kind::Ticket);
        QCOMPARE(hits.at(0).id, ticket.id);
        QCOMPARE(hits.at(0).sender.toLongLong(), 0);

        // What left with it can be checked like any other ticket's.
        QVERIFY(m_dir->writeFile(QStringLiteral("touchpad.log"), content));
        const Archive::FileCheck check = index.checkTicketFile(ticket.id, m_dir->filePath(QStringLiteral("touchpad.log")));
        QVERIFY(check.readable);
        QCOMPARE(check.matchedName, QStringLiteral("touchpad.log"));
    }

    // An update with nothing new returns true and emits no signal. Two changed files handled by
    // one update emit changed once. The appended 08:17 message continues the third day's
    // conversation, which now comes second, after the new day, with three messages. A removed day
    // file takes its messages out of the index.
    void update_followsTheFiles()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QSignalSpy changed(&index, &ArchiveIndex::changed);

        QVERIFY(index.update());
        QCOMPARE(changed.count(), 0);

        // A message arrives on a known day, another starts a new day.
        QVERIFY(appendLines(m_paths.historyDir, QStringLiteral("2026.03.16"),
                            lineFor(record(QStringLiteral("2026.03.16 08:17:00"), QStringLiteral("Receive"),
                                           QStringLiteral("Jonas"), QStringLiteral("Neuer Treiber installiert")))));
        QVERIFY(writeDay(m_paths.historyDir, QStringLiteral("2026.03.20"),
                         {record(QStringLiteral("2026.03.20 07:00:00"), QStringLiteral("Send"), QStringLiteral("alice"),
                                 QStringLiteral("keyboard layout question"))}));
        QVERIFY(index.update());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(index.search(QStringLiteral("Treiber")).size(), 1);
        QCOMPARE(index.search(QStringLiteral("keyboard")).size(), 1);
        // The new message joined the conversation it continues.
        QCOMPARE(index.conversations().at(1).messageCount, 3);

        // A day file gone: its messages go.
        QVERIFY(QFile::remove(m_paths.historyDir + QStringLiteral("2026.03.15.msg")));
        QVERIFY(index.update());
        QCOMPARE(index.search(QStringLiteral("网络")).size(), 0);

        // A ticket recorded.
        QVERIFY(writeTickets(m_paths.ticketRecord + QStringLiteral(".new")));
        QFile record(m_paths.ticketRecord);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QJsonArray array = QJsonDocument::fromJson(record.readAll()).array();
        record.close();
        // The added ticket gets the current time, so it is newest and comes first after the
        // update.
        array.append(QJsonObject{{QStringLiteral("ticket_id"), 40300},
                                 {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                                 {QStringLiteral("title"), QStringLiteral("Bluetooth mouse lags")}});
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(QJsonDocument(array).toJson());
        record.close();
        QVERIFY(index.update());
        QCOMPARE(index.tickets().size(), 3);
        QCOMPARE(index.tickets().first().ticketId, 40300);
        QCOMPARE(index.search(QStringLiteral("bluetooth")).size(), 1);
    }

    // After watch, the chat's own channel saves a record into today's file. changed must follow
    // within five seconds without a call to update. The second save changes the message id so the
    // two records stay distinct.
    void watch_updatesWhenAMessageArrives()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        index.watch(50);
        QSignalSpy changed(&index, &ArchiveIndex::changed);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"));
        ChatChannel channel(m_paths.historyDir, nullptr);
        ChatRecord r = record(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss")),
                              QStringLiteral("Receive"), QStringLiteral("Tia"), QStringLiteral("freshly arrived"));
        channel.saveRecord(r);
        QVERIFY(changed.wait(5000));
        QCOMPARE(index.search(QStringLiteral("freshly")).size(), 1);
        // And the next one, on the same file.
        r.content = QStringLiteral("arrived again");
        r.messageId += QLatin1Char('2');
        channel.saveRecord(r);
        QTRY_COMPARE_WITH_TIMEOUT(index.search(QStringLiteral("again")).size(), 1, 5000);
        Q_UNUSED(today);
    }

    // The first conversation of the first day is fourth in the list. Forgetting it must leave the
    // day file equal to its old lines without the first five, byte for byte. The split keeps the
    // empty piece after the last newline, so the file still ends with one. The chat then reads two
    // messages.
    void forgetConversation_removesFromFileAndIndex()
    {
        const QString path = m_paths.historyDir + QStringLiteral("2026.03.14.msg");
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QList<QByteArray> oldLines = before.readAll().split('\n');
        before.close();

        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const qint64 first = index.conversations().at(3).id; // 09:00, five messages
        QVERIFY(index.forgetConversation(first));

        QCOMPARE(index.search(QStringLiteral("printer")).size(), 0);
        QCOMPARE(index.search(QStringLiteral("Wi-Fi")).size(), 1);
        QCOMPARE(index.conversations().size(), 3);

        // The rest of the file is kept byte for byte.
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QList<QByteArray> newLines = after.readAll().split('\n');
        QCOMPARE(newLines, oldLines.mid(5));
        // And the chat reads it as before.
        QCOMPARE(ChatChannel::readDayFile(path).size(), 2);
    }

    // Forgetting a day deletes its file, so eleven becomes nine. forgetEverything also removes
    // every day file and the ticket record. A missing record counts as no tickets, not as damage,
    // so a fresh index opens without notes.
    void forgetDay_andEverything()
    {
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QVERIFY(index.forgetDay(QDate(2026, 3, 15)));
        QVERIFY(!QFileInfo::exists(m_paths.historyDir + QStringLiteral("2026.03.15.msg")));
        QCOMPARE(index.search(QStringLiteral("网络")).size(), 0);
        QCOMPARE(index.messageCount(), 9);

        QVERIFY(index.forgetEverything());
        QCOMPARE(index.messageCount(), 0);
        QVERIFY(index.tickets().isEmpty());
        QVERIFY(index.search(QStringLiteral("printer")).isEmpty());
        QVERIFY(QDir(m_paths.historyDir).entryList({QStringLiteral("*.msg")}).isEmpty());
        QVERIFY(!QFileInfo::exists(m_paths.ticketRecord));
        // A fresh index opens empty without notes.
        ArchiveIndex again(m_paths);
        QVERIFY(again.open());
        QCOMPARE(again.messageCount(), 0);
        QVERIFY(again.notes().isEmpty());
    }

    // The ticket record stores the checksum in upper case, while the check reports it in lower
    // case and still matches, so case does not matter. The same file also matches the chat message
    // that sent it. After a one-byte change the file is still readable but matches nothing; a
    // missing file is not readable.
    void checkFile_againstWhatWasSent()
    {
        // A ticket whose file is on disk, and the same file sent in a chat.
        const QByteArray content("journal of the day\n");
        QVERIFY(m_dir->writeFile(QStringLiteral("out/user_report.log"), content));
        const QString path = m_dir->filePath(QStringLiteral("out/user_report.log"));
        const QString sha = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        QFile record(m_paths.ticketRecord);
        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write(QJsonDocument(QJsonArray{QJsonObject{
                                       {QStringLiteral("ticket_id"), 7},
                                       {QStringLiteral("time"), QStringLiteral("2026-03-20T08:00:00Z")},
                                       {QStringLiteral("title"), QStringLiteral("Log")},
                                       {QStringLiteral("files"),
                                        QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("user_report.log")},
                                                               {QStringLiteral("size"), content.size()},
                                                               {QStringLiteral("sha256"), sha.toUpper()}}}}}})
                         .toJson());
        record.close();
        ChatRecord sent = record_(QStringLiteral("2026.03.22 09:00:00"), path);
        QVERIFY(writeDay(m_paths.historyDir, QStringLiteral("2026.03.22"), {sent}));

        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        const qint64 ticket = index.tickets().first().id;
        const qint64 conversation = index.conversations().first().id;

        Archive::FileCheck check = index.checkTicketFile(ticket, path);
        QVERIFY(check.readable);
        QCOMPARE(check.sha256, sha);
        QCOMPARE(check.matchedName, QStringLiteral("user_report.log"));
        QCOMPARE(index.checkConversationFile(conversation, path).matchedName, QStringLiteral("user_report.log"));
        QCOMPARE(index.sentNames(ticket, 0), QStringList{QStringLiteral("user_report.log")});

        // One byte changed: no longer what was sent.
        QVERIFY(m_dir->writeFile(QStringLiteral("out/user_report.log"), "journal of the dax\n"));
        check = index.checkTicketFile(ticket, path);
        QVERIFY(check.readable);
        QVERIFY(check.matchedName.isEmpty());
        QVERIFY(index.checkConversationFile(conversation, path).matchedName.isEmpty());
        // A file that is not there.
        QVERIFY(!index.checkTicketFile(ticket, m_dir->filePath(QStringLiteral("missing"))).readable);
    }

    // The destination is set before open, so entries recorded during the build carry it. The
    // image's size on disk differs from the 99 its message gives, so it gets no checksum. The
    // three entries are the two sent here and the fixture's file.
    void ledger_keepsTheChecksumOfSentFiles()
    {
        const QByteArray content("the log the user sent\n");
        QVERIFY(m_dir->writeFile(QStringLiteral("sent/journal.txt"), content));
        ChatRecord sent = record(QStringLiteral("2026.03.21 10:00:00"), QStringLiteral("Send"), QStringLiteral("alice"),
                                 m_dir->filePath(QStringLiteral("sent/journal.txt")), QStringLiteral("File"));
        sent.filename = QStringLiteral("journal.txt");
        sent.filesize = QString::number(content.size());
        // A file that had changed size before the archive saw it gets no checksum.
        QVERIFY(m_dir->writeFile(QStringLiteral("sent/changed.png"), "1234"));
        ChatRecord changedFile = record(QStringLiteral("2026.03.21 10:01:00"), QStringLiteral("Send"),
                                        QStringLiteral("alice"), m_dir->filePath(QStringLiteral("sent/changed.png")),
                                        QStringLiteral("Image"));
        changedFile.filename = QStringLiteral("changed.png");
        changedFile.filesize = QStringLiteral("99");
        QVERIFY(writeDay(m_paths.historyDir, QStringLiteral("2026.03.21"), {sent, changedFile}));

        {
            ArchiveIndex index(m_paths);
            index.setChatDestination(QStringLiteral("support.example:443"));
            QVERIFY(index.open());
            const SentFileLedger::Entry entry = index.sentFile(sent.messageId);
            QCOMPARE(entry.name, QStringLiteral("journal.txt"));
            QCOMPARE(entry.size, qint64(content.size()));
            QCOMPARE(entry.sha256,
                     QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
            QCOMPARE(entry.destination, QStringLiteral("support.example:443"));
            // sentAt is the message's time, read as local time.
            QCOMPARE(entry.sentAt, QDateTime(QDate(2026, 3, 21), QTime(10, 0)));
            QVERIFY(index.sentFile(changedFile.messageId).sha256.isEmpty());
            // With the fixture's file, which was gone before the archive saw it.
            QCOMPARE(index.sentFiles().size(), 3);
        }

        // The checksum was taken once: a later change of the file and a
        // rebuilt index leave it as it was.
        QVERIFY(m_dir->writeFile(QStringLiteral("sent/journal.txt"), "changed later"));
        // Deleting the index forces a rebuild, but the ledger is kept apart from it. The checksum
        // therefore stays the one taken first, which no longer matches the changed file.
        QVERIFY(QFile::remove(m_paths.index));
        ArchiveIndex index(m_paths);
        QVERIFY(index.open());
        QCOMPARE(index.sentFile(sent.messageId).sha256,
                 QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
        QVERIFY(SentFileLedger::sha256OfFile(m_dir->filePath(QStringLiteral("sent/journal.txt")))
                != index.sentFile(sent.messageId).sha256);

        // Forgetting the day forgets its files too.
        QVERIFY(index.forgetDay(QDate(2026, 3, 21)));
        QCOMPARE(index.sentFiles().size(), 1);
    }
};

// The GUI-less main is enough here, since these tests only read and write files and the index.
QTEST_GUILESS_MAIN(ArchiveIndexTest)
#include "archiveindex_test.moc"
