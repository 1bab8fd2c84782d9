// SPDX-License-Identifier: GPL-3.0-or-later
// History files (scrambling, index, replay) and the emoticon conversion.

#include "chat/chatchannel.h"
#include "chat/emoticons.h"
#include "testing/support/scopedtempdir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using TssTest::ScopedTempDir;

namespace {

ChatRecord record(const QString &content, const QString &datetime)
{
    // Every field is filled, so the round-trip comparison checks them all. The fixed messageId is
    // checked again in the replay test.
    ChatRecord r;
    r.name = QStringLiteral("Li Na");
    r.icon = QStringLiteral("data:image/png;base64,AAAA");
    r.datetime = datetime;
    r.type = QStringLiteral("Message");
    r.direct = QStringLiteral("Send");
    r.messageId = QStringLiteral("2f0c3b7e-8d1a-4c55-9b36-2f4a1d2e9f00");
    r.content = content;
    r.evaluate = true;
    r.msgList = QJsonArray{QStringLiteral("How do I print?"), QStringLiteral("Wi-Fi")};
    return r;
}

// One history line as the program writes it.
QByteArray lineFor(const ChatRecord &r)
{
    // The record is made into simplified JSON, scrambled and ended with a line feed. Files written
    // by hand here therefore hold the same lines as those saveRecord writes.
    return ChatChannel::scramble(ChatJson::simplified(ChatChannel::recordToHistoryJson(r))) + '\n';
}

QString tagOf(int image)
{
    // The expected emoticon tag for a numbered picture, used to spell out the conversion results
    // below.
    return Emoticons::imageTag(QString::number(image) + QStringLiteral(".png"));
}

} // namespace

class ChatChannelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
        // The emoticon table is loaded once for all tests, before the conversion and table tests
        // use it.
        Emoticons::loadEmoticonTable();
    }

    void scrambledLinesReadBack()
    {
        ScopedTempDir dir;
        ChatChannel channel(dir.path(), nullptr);
        ChatRecord sent = record(QStringLiteral("two  blanks, \"quotes\", 中文 and /::)"),
                                 QStringLiteral("2024.03.15 10:11:12"));
        // saveRecord changes the record it is given, turning "/::)" into an image tag, so a copy
        // is handed over and checked afterwards.
        ChatRecord caller = sent;
        channel.saveRecord(caller);
        // The caller's record carries the converted content.
        QVERIFY(caller.content.contains(QLatin1String("expression-icon")));

        // The day file is named after today's date, not the record's 2024.03.15 stamp.
        const QString file = dir.filePath(QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) + ".msg");
        const QByteArray bytes = dir.readFile(file.mid(dir.path().size() + 1));
        QVERIFY(bytes.endsWith('\n'));
        // A single line feed proves the scrambled text holds none of its own, and the JSON key
        // never shows in plain text.
        QCOMPARE(bytes.count('\n'), 1); // no line feed inside the scrambled text
        QVERIFY(!bytes.contains("message_id"));

        const QJsonArray read = ChatChannel::readDayFile(file);
        QCOMPARE(read.size(), 1);
        // The record read back is compared with the converted caller copy, not with the original
        // text.
        ChatRecord back = ChatChannel::recordFromHistoryJson(read.at(0).toObject());
        // Whitespace-simplified JSON: runs of blanks in values become one.
        caller.content.replace(QLatin1String("two  blanks"), QLatin1String("two blanks"));
        QCOMPARE(back, caller);
    }

    void unreadableLinesAreSkipped()
    {
        ScopedTempDir dir;
        const ChatRecord a = record(QStringLiteral("first"), QStringLiteral("2024.03.15 10:00:00"));
        const ChatRecord b = record(QStringLiteral("second"), QStringLiteral("2024.03.15 10:00:01"));
        // The file holds a good line, a scrambled line that is not JSON, an empty line and a
        // second good line. Only the two good ones come back.
        QVERIFY(dir.writeFile(QStringLiteral("2024.03.15.msg"),
                              lineFor(a) + ChatChannel::scramble("{not json") + "\n" + "\n" + lineFor(b)));
        // ignoreMessage fails the test if the warning is not emitted, so both warnings are
        // required here.
        QTest::ignoreMessage(QtWarningMsg, "json error!");
        // Beside it, which file and what was wrong.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
            "^Damaged data in .*/2024\\.03\\.15\\.msg: a line passed over, not valid JSON: .* at byte \\d+$")));
        const QJsonArray read = ChatChannel::readDayFile(dir.filePath(QStringLiteral("2024.03.15.msg")));
        QCOMPARE(read.size(), 2);
        QCOMPARE(read.at(1)[QLatin1String("content")].toString(), QStringLiteral("second"));
        // A missing file gives an empty array and no warning.
        QVERIFY(ChatChannel::readDayFile(dir.filePath(QStringLiteral("missing.msg"))).isEmpty());
    }

    // A damaged day file is repaired before the first new line goes in: the
    // readable lines stay, the damaged file is kept beside it, and the user
    // learns how many records were recovered and lost.
    void damagedDayIsRepairedBeforeAppending_data()
    {
        QTest::addColumn<QByteArray>("garbage");
        QTest::addColumn<int>("lost");
        QTest::addColumn<bool>("keptAside");
        // The rows are a torn last line without a line feed, a whole garbage line, and only the
        // final line feed missing. The last loses nothing, keeps no copy and emits no signal.
        QTest::newRow("torn last line") << ChatChannel::scramble("{\"content\":\"cut off") << 1 << true;
        QTest::newRow("garbage line") << ChatChannel::scramble("\x01\x02 not json") + "\n" << 1 << true;
        QTest::newRow("line end missing only") << QByteArray() << 0 << false;
    }
    void damagedDayIsRepairedBeforeAppending()
    {
        QFETCH(QByteArray, garbage);
        QFETCH(int, lost);
        QFETCH(bool, keptAside);
        ScopedTempDir dir;
        const QString day = QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".msg");
        const ChatRecord a = record(QStringLiteral("first"), QStringLiteral("2024.03.15 10:00:00"));
        const ChatRecord b = record(QStringLiteral("second"), QStringLiteral("2024.03.15 10:00:01"));
        QByteArray before = lineFor(a) + lineFor(b);
        if (garbage.isEmpty())
            before.chop(1); // the last line end is gone
        else
            before += garbage;
        QVERIFY(dir.writeFile(day, before));

        ChatChannel channel(dir.path(), nullptr);
        // The signal carries the number of records recovered and the number lost.
        QSignalSpy salvaged(&channel, &ChatChannel::historySalvaged);
        ChatRecord c = record(QStringLiteral("third"), QStringLiteral("2024.03.15 10:00:02"));
        // The repair happens inside this save, before the third record is appended.
        channel.saveRecord(c);

        const QJsonArray read = ChatChannel::readDayFile(dir.filePath(day));
        // a, b and c remain; the garbage is no longer in the day file.
        QCOMPARE(read.size(), 3);
        QCOMPARE(read.at(2)[QLatin1String("content")].toString(), QStringLiteral("third"));
        const QStringList aside = QDir(dir.path()).entryList({day + QStringLiteral(".damaged-*")}, QDir::Files);
        QCOMPARE(aside.size(), keptAside ? 1 : 0);
        if (keptAside) {
            // The copy kept aside holds the bytes exactly as they were before the repair.
            QCOMPARE(dir.readFile(aside.first()), before);
            QCOMPARE(salvaged.size(), 1);
            // Two recovered: a and b.
            QCOMPARE(salvaged.at(0).at(0).toInt(), 2);
            QCOMPARE(salvaged.at(0).at(1).toInt(), lost);
        } else {
            QCOMPARE(salvaged.size(), 0);
        }
        // The copy aside is not listed as a day of its own.
        ChatChannel again(dir.path(), nullptr);
        QCOMPARE(again.dayList().size(), 1);
    }

    // The history is the user's alone: the folder 0700, each day 0600,
    // whatever the umask, also when the folder existed before.
    void historyIsPrivate()
    {
        ScopedTempDir dir;
        const QString history = dir.filePath(QStringLiteral("chat"));
        QVERIFY(QDir().mkpath(history));
        // Qt permission flags use one hex digit each for owner, user, group and other. 0x7755
        // leaves the folder open to group and others, so the test sees an existing folder being
        // tightened.
        QVERIFY(QFile::setPermissions(history, QFile::Permissions(0x7755)));
        // With umask 022, newly created files would be readable by group and others unless the
        // channel sets modes itself.
        const mode_t previous = ::umask(022);
        ChatChannel channel(history, nullptr);
        ChatRecord r = record(QStringLiteral("x"), QStringLiteral("2024.03.15 10:00:00"));
        channel.saveRecord(r);
        ::umask(previous);
        const QString day = history + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd"))
            + QStringLiteral(".msg");
        // The mask 0x0777 keeps the user, group and other digits and drops the owner digit.
        QCOMPARE(QFileInfo(history).permissions() & 0x0777, QFile::Permissions(0x0700));
        QCOMPARE(QFileInfo(day).permissions() & 0x0777, QFile::Permissions(0x0600));
    }

    void indexListsDaysNewestFirst()
    {
        ScopedTempDir dir;
        // One line serves every day, since the stamp inside plays no part in the listing.
        const QByteArray line = lineFor(record(QStringLiteral("x"), QStringLiteral("2023.12.31 23:59:59")));
        QVERIFY(dir.writeFile(QStringLiteral("2023.12.31.msg"), line));
        QVERIFY(dir.writeFile(QStringLiteral("2024.03.15.msg"), line));
        QVERIFY(dir.writeFile(QStringLiteral("2024.01.02.msg"), line));
        QVERIFY(dir.writeFile(QStringLiteral("2024.02.01.msg"), QByteArray())); // empty: not listed
        QVERIFY(dir.writeFile(QStringLiteral("2024.02.02.txt"), line));        // other suffix
        QVERIFY(dir.writeFile(QStringLiteral("notes.msg"), line));             // not a date: last
        ChatChannel channel(dir.path(), nullptr);
        // Dated names come newest first, then names that are no date. The empty file and the .txt
        // file are left out.
        QCOMPARE(channel.dayList(), (QStringList{"2024.03.15", "2024.01.02", "2023.12.31", "notes"}));
        QVERIFY(channel.hasHistory());
    }

    void noHistory()
    {
        ScopedTempDir dir;
        QVERIFY(dir.writeFile(QStringLiteral("2024.02.01.msg"), QByteArray()));
        // The chat folder does not exist yet; the empty .msg file lies in its parent, which is not
        // scanned.
        ChatChannel channel(dir.path() + QStringLiteral("/chat"), nullptr);
        QVERIFY(!channel.hasHistory());
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("chat"))).isDir()); // created by the scan
        const QJsonObject page = channel.nextHistoryPage();
        // An empty page has this exact shape.
        QCOMPARE(page, (QJsonObject{{"data", QJsonArray()}, {"hasHistory", false}}));
    }

    // Days newest first; today's records show their time of day only; a day
    // without readable records and a name that is no date are passed over
    // instead of blocking the older days.
    void replayWalksBackThroughTheDays()
    {
        ScopedTempDir dir;
        const QDate today = QDate::currentDate();
        const QString todayName = today.toString(QStringLiteral("yyyy.MM.dd"));
        const QString todayStamp = todayName + QStringLiteral(" 08:30:05");
        QVERIFY(dir.writeFile(todayName + ".msg",
                              lineFor(record(QStringLiteral("today 1"), todayStamp))
                                  + lineFor(record(QStringLiteral("today 2"), todayStamp))));
        // This day's only line is unreadable, so the day must be passed over with a warning.
        QVERIFY(dir.writeFile(QStringLiteral("2024.03.15.msg"), ChatChannel::scramble("garbage") + "\n"));
        QVERIFY(dir.writeFile(QStringLiteral("2024.03.14.msg"),
                              lineFor(record(QStringLiteral("older"), QStringLiteral("2024.03.14 17:00:00")))));
        QVERIFY(dir.writeFile(QStringLiteral("notes.msg"), "plain text\n"));

        ChatChannel channel(dir.path(), nullptr);
        QVERIFY(channel.hasHistory());

        // Each call returns one day, starting with the newest. Passing today in fixes what counts
        // as today's date.
        QJsonObject page = channel.nextHistoryPage(today);
        QJsonArray data = page.value(QLatin1String("data")).toArray();
        QCOMPARE(data.size(), 2);
        QCOMPARE(data.at(0)[QLatin1String("content")].toString(), QStringLiteral("today 1"));
        // Today's records show only the time of day.
        QCOMPARE(data.at(0)[QLatin1String("datetime")].toString(), QStringLiteral("08:30:05"));
        QCOMPARE(data.at(0)[QLatin1String("messageId")].toString(), record({}, {}).messageId);
        QCOMPARE(data.at(0)[QLatin1String("msgList")].toArray().size(), 2);
        QVERIFY(page.value(QLatin1String("hasHistory")).toBool());

        QTest::ignoreMessage(QtWarningMsg, "json error!");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("history day without records.*2024.03.15"));
        // The second call skips the unreadable 2024.03.15 and returns 2024.03.14 in the same call.
        page = channel.nextHistoryPage(today);
        data = page.value(QLatin1String("data")).toArray();
        QCOMPARE(data.size(), 1);
        QCOMPARE(data.at(0)[QLatin1String("content")].toString(), QStringLiteral("older"));
        // Older days keep the full stamp.
        QCOMPARE(data.at(0)[QLatin1String("datetime")].toString(), QStringLiteral("2024.03.14 17:00:00"));
        QVERIFY(page.value(QLatin1String("hasHistory")).toBool()); // notes.msg still listed

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not a date.*notes"));
        // The third call passes over notes with a warning and finds nothing left.
        page = channel.nextHistoryPage(today);
        // Nothing older: no day is sent twice.
        QCOMPARE(page, (QJsonObject{{"data", QJsonArray()}, {"hasHistory", false}}));
        QVERIFY(!channel.hasHistory());
    }

    void unwritableHistoryKeepsNothing()
    {
        ScopedTempDir dir;
        // A file named chat stands where the folder should be. Opening the day file fails, and the
        // file must stay as it was.
        QVERIFY(dir.writeFile(QStringLiteral("chat"), "a file where the folder should be"));
        ChatChannel channel(dir.filePath(QStringLiteral("chat")), nullptr);
        ChatRecord r = record(QStringLiteral("lost"), QStringLiteral("2024.03.15 10:00:00"));
        QTest::ignoreMessage(QtWarningMsg, "historyFile open failed");
        channel.saveRecord(r);
        QCOMPARE(dir.readFile(QStringLiteral("chat")), QByteArray("a file where the folder should be"));
    }

    void emoticonTable()
    {
        const auto &table = Emoticons::emoticonTable();
        // 103 entries. Two pictures, 15.png and 50.png, share "/::(", and the reverse lookup gives
        // the first one.
        QCOMPARE(table.size(), 103);
        const QStringList first{"/::)", "/::~", "/::B", "/::|", "/:8-)", "/::<"};
        for (int i = 0; i < first.size(); ++i)
            QCOMPARE(table.value(QString::number(i) + ".png"), first.at(i));
        QCOMPARE(table.value("15.png"), QStringLiteral("/::("));
        QCOMPARE(table.value("50.png"), QStringLiteral("/::("));
        QCOMPARE(Emoticons::reverseTable().value("/::("), QStringLiteral("15.png"));
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            // Every code is 3 to 10 characters long, and every tag is an expression-icon img with
            // inline PNG data.
            QVERIFY2(it.value().size() >= 3 && it.value().size() <= 10, qPrintable(it.value()));
            QVERIFY(Emoticons::imageTag(it.key()).startsWith(
                QLatin1String("<img class=\"expression-icon\" src = \"data:image/png;base64,iVBOR")));
        }
    }

    void convertEmoticons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "no codes here" << "no codes here";
        // "/::" is a code of its own (16.png), but the longer "/::)" wins. "/::b" does not match
        // "/::B", so only "/::" is converted there.
        QTest::newRow("longest wins") << "ab/::)" << "ab" + tagOf(0);
        QTest::newRow("short code alone") << "/::" << tagOf(16);
        QTest::newRow("short code before text") << "/::x" << tagOf(16) + "x";
        QTest::newRow("duplicate code: first image") << "/::(" << tagOf(15);
        QTest::newRow("line feeds kept") << "a\n/::B\n\nb" << "a\n" + tagOf(2) + "\n\nb";
        QTest::newRow("adjacent codes") << "/::)/::)" << tagOf(0) + tagOf(0);
        QTest::newRow("case matters") << "/::b" << tagOf(16) + "b";
        QTest::newRow("unknown code") << "/:zzz" << "/:zzz";
        QTest::newRow("web address untouched") << "see https://example.org/a" << "see https://example.org/a";
        QTest::newRow("empty") << "" << "";
    }

    void convertEmoticons()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(Emoticons::convertEmoticons(text), expected);
    }
};

// The test runs with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(ChatChannelTest)
#include "chatchannel_test.moc"
