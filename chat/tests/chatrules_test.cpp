// SPDX-License-Identifier: GPL-3.0-or-later
// The chat's display-free rules: which files may be sent and how they are
// named, where received files may land, the outbox on disk, the reconnection
// back-off and the machine-identity sources.
#include "chat/attachmentrules.h"
#include "chat/browsergate.h"
#include "chat/chatoutbox.h"
#include "chat/chatsession.h"
#include "chat/machineidentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using AttachmentRules::Verdict;
// Registers Verdict so it can be a QTest column type.
Q_DECLARE_METATYPE(Verdict)

namespace {

// Creates or truncates the file, then resize() extends it with zero bytes; size 0 skips resize
// because truncation already left the file empty.
bool writeFile(const QString &path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return size == 0 || file.resize(size);
}

// Builds a minimal outgoing ChatRecord with a fixed direction and timestamp; type and content
// default to a plain text message.
ChatRecord record(const QString &id, const QString &type = QStringLiteral("Message"),
                  const QString &content = QStringLiteral("hello"))
{
    ChatRecord r;
    r.messageId = id;
    r.type = type;
    r.content = content;
    r.direct = QStringLiteral("Send");
    r.datetime = QStringLiteral("2026.12.13 03:00:00");
    return r;
}

} // namespace

class ChatRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Ten MiB is 10 × 1024 × 1024 = 10485760 bytes and passes, while one byte more is TooLarge.
    void attachmentCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("recordType");

        QTest::newRow("exactly 10 MiB") << "big.bin" << qint64(10485760) << Verdict::Accepted << "File";
        QTest::newRow("one byte more") << "big.bin" << qint64(10485761) << Verdict::TooLarge << "File";
        QTest::newRow("0 bytes") << "empty.txt" << qint64(0) << Verdict::Empty << "File";
        // Size is judged before the name: a too-large or empty .svg gets TooLarge or Empty, not
        // Svg.
        QTest::newRow("too large wins over svg") << "a.svg" << qint64(10485761) << Verdict::TooLarge << "File";
        QTest::newRow("empty wins over svg") << "a.svg" << qint64(0) << Verdict::Empty << "File";
        QTest::newRow("svg suffix") << "picture.svg" << qint64(10) << Verdict::Svg << "File";
        // The svg rule is case-sensitive: the lower-case suffix, or a name that is exactly svg, is
        // refused, but SVG in capitals passes.
        QTest::newRow("svg without dot") << "svg" << qint64(10) << Verdict::Svg << "File";
        QTest::newRow("SVG upper case") << "SVG" << qint64(10) << Verdict::Accepted << "File";
        QTest::newRow("picture.SVG") << "picture.SVG" << qint64(10) << Verdict::Accepted << "File";
        QTest::newRow("svg.txt") << "svg.txt" << qint64(10) << Verdict::Accepted << "File";
        // recordType gives Image for lower-case png and jpeg names; JPG in capitals, and
        // archive.tar.png, give File.
        QTest::newRow("png") << "shot.png" << qint64(10) << Verdict::Accepted << "Image";
        QTest::newRow("jpeg") << "shot.jpeg" << qint64(10) << Verdict::Accepted << "Image";
        QTest::newRow("photo.JPG") << "photo.JPG" << qint64(10) << Verdict::Accepted << "File";
        QTest::newRow("archive.tar.png") << "archive.tar.png" << qint64(10) << Verdict::Accepted << "File";
    }
    void attachmentCheck()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(Verdict, verdict);
        QFETCH(QString, recordType);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, size));
        QCOMPARE(AttachmentRules::check(QFileInfo(path)), verdict);
        QCOMPARE(AttachmentRules::recordType(name), recordType);
        // refusalText is empty exactly for Accepted, so every refusal has a message to show.
        QCOMPARE(AttachmentRules::refusalText(verdict).isEmpty(), verdict == Verdict::Accepted);
    }

    void attachmentCheck_foldersAndMissingFiles()
    {
        QTemporaryDir dir;
        // A folder and a path that does not exist both give NotAFile.
        QCOMPARE(AttachmentRules::check(QFileInfo(dir.path())), Verdict::NotAFile);
        QCOMPARE(AttachmentRules::check(QFileInfo(dir.filePath(QStringLiteral("gone.txt")))), Verdict::NotAFile);
        QCOMPARE(AttachmentRules::refusalText(Verdict::TooLarge), QStringLiteral("No more than 10 MB please"));
        QCOMPARE(AttachmentRules::refusalText(Verdict::Empty),
                 QStringLiteral("Attachments cannot be files with 0 bytes"));
        QCOMPARE(AttachmentRules::refusalText(Verdict::Svg), QStringLiteral(".svg files are not supported"));
    }

    void uploadMessageType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        // uploadMessageType answers image when png appears anywhere in the name, as in
        // pngcrush-notes.txt, and is case-sensitive, so photo.JPG is a file.
        QTest::newRow("archive.tar.png") << "archive.tar.png" << "image";
        QTest::newRow("photo.JPG") << "photo.JPG" << "file";
        QTest::newRow("png inside") << "pngcrush-notes.txt" << "image";
        QTest::newRow("plain") << "report.pdf" << "file";
    }
    void uploadMessageType()
    {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(AttachmentRules::uploadMessageType(name), type);
    }

    // Units step by 1024 only above 1024, so 1024 stays bytes; 1234567 / 1024 / 1024 ≈ 1.1773748
    // is shown with six significant digits as 1.17737Mb.
    void sizeText_data()
    {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000") << 1000.0 << "1000B";
        QTest::newRow("1024 stays bytes") << 1024.0 << "1024B";
        QTest::newRow("1536") << 1536.0 << "1.5Kb";
        QTest::newRow("2048") << 2048.0 << "2Kb";
        QTest::newRow("10 MiB") << 10485760.0 << "10Mb";
        QTest::newRow("3 GiB") << 3221225472.0 << "3Gb";
        QTest::newRow("6 digits") << 1234567.0 << "1.17737Mb";
    }
    void sizeText()
    {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(AttachmentRules::sizeText(bytes), text);
    }

    void drops()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.txt"));
        const QString b = dir.filePath(QStringLiteral("b.png"));
        const QString c = dir.filePath(QStringLiteral("c.pdf"));
        for (const QString &p : {a, b, c})
            QVERIFY(writeFile(p, 3));
        const QList<QUrl> three{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b), QUrl::fromLocalFile(c)};
        // A drag of several regular files is accepted, and the drop uses the first URL only.
        QVERIFY(AttachmentRules::dragAcceptable(three));
        QCOMPARE(AttachmentRules::dropPath(three), a);

        // One folder in the list refuses the whole drag.
        QVERIFY(!AttachmentRules::dragAcceptable({QUrl::fromLocalFile(a), QUrl::fromLocalFile(dir.path())}));
        // x.svg and x.SVG are never written, so the refusal of the first comes from its name
        // alone, and a missing file by itself is not refused.
        QVERIFY(!AttachmentRules::dragAcceptable({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.svg")))}));
        QVERIFY(AttachmentRules::dragAcceptable({QUrl::fromLocalFile(dir.filePath(QStringLiteral("x.SVG")))}));
        // An empty URL list gives an empty path.
        QCOMPARE(AttachmentRules::dropPath({}), QString());
    }

    // The name is the last segment after percent-decoding, so encoded slashes split it; the query
    // is ignored, leading dots are stripped, a name of only dots or nothing becomes download, and
    // control characters and backslashes become underscores.
    void safeDownloadName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "http://h/im/v1/dl/k/guide.txt" << "guide.txt";
        QTest::newRow("encoded slash") << "http://h/dl/..%2F..%2Fetc%2Fpasswd" << "passwd";
        QTest::newRow("dot dot") << "http://h/dl/.." << "download";
        QTest::newRow("encoded dot dot") << "http://h/dl/%2E%2E" << "download";
        QTest::newRow("hidden") << "http://h/dl/.bashrc" << "bashrc";
        QTest::newRow("many dots") << "http://h/dl/...profile" << "profile";
        QTest::newRow("no name") << "http://h/dl/" << "download";
        QTest::newRow("control chars") << "http://h/dl/a%0Ab%00c.txt" << "a_b_c.txt";
        QTest::newRow("backslash") << "http://h/dl/a%5C..%5Cb.txt" << "a_.._b.txt";
        QTest::newRow("query ignored") << "http://h/dl/x.png?name=../../y" << "x.png";
    }
    void safeDownloadName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        const QString got = AttachmentRules::safeDownloadName(QUrl(url));
        QCOMPARE(got, name);
        // Every row must end with no slash and no leading dot, so the result cannot leave the
        // target folder or create a hidden file.
        QVERIFY(!got.contains(QLatin1Char('/')));
        QVERIFY(!got.startsWith(QLatin1Char('.')));
    }

    // Four hundred a's plus .pdf exceed 255 UTF-8 bytes; the name is shortened but keeps its .pdf
    // suffix.
    void safeDownloadName_longNameKeepsSuffix()
    {
        const QString got = AttachmentRules::safeDownloadName(
            QUrl(QStringLiteral("http://h/dl/") + QString(400, QLatin1Char('a')) + QStringLiteral(".pdf")));
        QVERIFY(got.toUtf8().size() <= 255);
        QVERIFY(got.endsWith(QLatin1String(".pdf")));
    }

    // The counter goes before the part from the first dot: a.tar.gz becomes a (1).tar.gz, then a
    // (2).tar.gz once that is taken too.
    void freeTargetPath_neverOverwrites()
    {
        QTemporaryDir dir;
        QCOMPARE(AttachmentRules::freeTargetPath(dir.path(), QStringLiteral("a.tar.gz")),
                 dir.filePath(QStringLiteral("a.tar.gz")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a.tar.gz")), 1));
        QCOMPARE(AttachmentRules::freeTargetPath(dir.path(), QStringLiteral("a.tar.gz")),
                 dir.filePath(QStringLiteral("a (1).tar.gz")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("a (1).tar.gz")), 1));
        QCOMPARE(AttachmentRules::freeTargetPath(dir.path(), QStringLiteral("a.tar.gz")),
                 dir.filePath(QStringLiteral("a (2).tar.gz")));
    }

    // What was queued or under way goes again at the next start (queued);
    // what had failed stays failed, for the user's retry.
    void outbox_survivesRestart()
    {
        // The outbox file sits in a sub folder that does not exist yet; load() still succeeds on
        // the missing file.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sub/outbox.json"));
        {
            ChatOutbox outbox(path);
            QVERIFY(outbox.load());
            // Before the restart only Queued counts as queued; m2, added as Sent, joins the queue
            // only after reloading.
            outbox.add(record(QStringLiteral("m1")), ChatOutbox::State::Queued);
            outbox.add(record(QStringLiteral("m2"), QStringLiteral("File"), QStringLiteral("/tmp/x.pdf")),
                       ChatOutbox::State::Sent);
            outbox.add(record(QStringLiteral("m3")), ChatOutbox::State::Sent);
            QVERIFY(outbox.remove(QStringLiteral("m3")));
            outbox.add(record(QStringLiteral("m4")), ChatOutbox::State::Failed);
            QCOMPARE(outbox.queuedIds(), QStringList{QStringLiteral("m1")});
        }
        // The user's own: neither the file nor its folder open to others.
        QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFile::Permissions(0x0600));
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & 0x0777, QFile::Permissions(0x0700));
        // The first outbox was destroyed at the end of its block, so this instance reads only what
        // reached the file.
        ChatOutbox again(path);
        QVERIFY(again.load());
        QCOMPARE(again.entries().size(), 3);
        // Queued ids follow insertion order: m1, then m2 which had been Sent; removed m3 is gone,
        // and failed m4 stays Failed.
        QCOMPARE(again.queuedIds(), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
        QCOMPARE(again.find(QStringLiteral("m4"))->state, ChatOutbox::State::Failed);
        QCOMPARE(again.find(QStringLiteral("m2"))->record.content, QStringLiteral("/tmp/x.pdf"));
        QCOMPARE(again.find(QStringLiteral("m2"))->record.type, QStringLiteral("File"));
        QVERIFY(!again.find(QStringLiteral("m3")));
    }

    // A damaged outbox keeps what can be read, moves the damaged file aside
    // (nothing overwrites it) and reports what was recovered and lost.
    void outbox_damagedFileIsSalvaged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("recovered");
        QTest::addColumn<int>("lost");
        // The strings hold brackets, braces and escaped quotes, so salvage must follow JSON
        // strings and escapes rather than count brackets.
        const QByteArray m1 = "{\"state\":\"queued\",\"message_id\":\"m1\",\"type\":\"Message\",\"content\":\"first [x] {y}\"}";
        const QByteArray m2 = "{\"state\":\"sent\",\"message_id\":\"m2\",\"type\":\"Message\",\"content\":\"second \\\"q\\\"\"}";
        // The third element is cut off mid-field: the two complete entries are recovered and one
        // is lost.
        QTest::newRow("truncated after two") << "[" + m1 + "," + m2 + ",{\"state\":\"queued\",\"message_id\":\"m3\",\"con"
                                             << QStringList{"m1", "m2"} << 1;
        // A garbled middle element is lost, but the intact entry after it is still recovered.
        QTest::newRow("garbled middle") << "[" + m1 + ",{\"message_id\":\"m9\",,,}," + m2 + "]"
                                        << QStringList{"m1", "m2"} << 1;
        // Text with no array at all recovers nothing and counts nothing as lost, yet still reports
        // damage.
        QTest::newRow("not json at all") << QByteArray("{not json") << QStringList{} << 0;
        // The cut lies inside a string containing a closing brace, which must not be taken as the
        // end of the element.
        QTest::newRow("cut inside a string") << "[" + m1 + ",{\"message_id\":\"m2\",\"content\":\"a } b"
                                             << QStringList{"m1"} << 1;
    }
    void outbox_damagedFileIsSalvaged()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, recovered);
        QFETCH(int, lost);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("outbox.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        {
            ChatOutbox outbox(path);
            // load() returns false on a damaged file even when it recovered entries.
            QVERIFY(!outbox.load());
            QStringList ids;
            for (const ChatOutbox::Entry &e : outbox.entries())
                ids.append(e.record.messageId);
            QCOMPARE(ids, recovered);
            QVERIFY(outbox.salvageReport().damaged);
            QCOMPARE(outbox.salvageReport().recovered, recovered.size());
            QCOMPARE(outbox.salvageReport().lost, lost);
            // The damaged file is kept, byte for byte, beside the outbox.
            const QString aside = outbox.salvageReport().keptAs;
            QVERIFY(aside.startsWith(path + QStringLiteral(".damaged-")));
            QFile kept(aside);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
            // A new message is saved beside what was recovered.
            outbox.add(record(QStringLiteral("m4")), ChatOutbox::State::Queued);
        }
        // After m4 was added, the file reads back cleanly: load() succeeds, reports no damage, and
        // holds the recovered entries plus m4.
        ChatOutbox again(path);
        QVERIFY(again.load());
        QCOMPARE(again.entries().size(), recovered.size() + 1);
        for (const QString &id : recovered)
            QVERIFY(again.find(id));
        QVERIFY(!again.salvageReport().damaged);
    }

    // A link opens only right after the user's own input, once per input,
    // and at most once a second. Each step: "input T" or "open T -> yes|no".
    void browserGate_data()
    {
        // An open is allowed when it comes 0 to 1000 ms after an unused input and at least 1000 ms
        // after the last allowed open; 1100 − 100 = 1000 passes, 1101 fails.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("no input") << QStringList{"open 0 no", "open 5000 no"};
        QTest::newRow("click then open") << QStringList{"input 100", "open 150 yes"};
        QTest::newRow("one click, one link") << QStringList{"input 100", "open 150 yes", "open 160 no", "open 1200 no"};
        QTest::newRow("too late after the click") << QStringList{"input 100", "open 1101 no"};
        QTest::newRow("just in time") << QStringList{"input 100", "open 1100 yes"};
        QTest::newRow("two clicks within a second") << QStringList{"input 0", "open 10 yes", "input 500", "open 510 no"};
        QTest::newRow("two clicks a second apart") << QStringList{"input 0", "open 10 yes", "input 1005", "open 1010 yes"};
        QTest::newRow("clock before the input") << QStringList{"input 500", "open 400 no"};
    }
    void browserGate()
    {
        QFETCH(QStringList, steps);
        BrowserGate gate;
        // Each step is split on spaces: an input step records its time, an open step compares
        // allow() with the expected yes or no.
        for (const QString &step : steps) {
            const QStringList parts = step.split(QLatin1Char(' '));
            if (parts.at(0) == QLatin1String("input"))
                gate.noteUserInput(parts.at(1).toLongLong());
            else
                QVERIFY2(gate.allow(parts.at(1).toLongLong()) == (parts.at(2) == QLatin1String("yes")), qPrintable(step));
        }
    }

    // The delay is 1000 · 2^attempt ms, capped at 30000: attempt 4 gives 16000, attempt 5 would be
    // 32000 and is capped, and a negative attempt counts as 0.
    void reconnectDelay_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("delay");
        QTest::newRow("first") << 0 << 1000;
        QTest::newRow("second") << 1 << 2000;
        QTest::newRow("fifth") << 4 << 16000;
        QTest::newRow("capped") << 5 << 30000;
        QTest::newRow("far") << 60 << 30000;
        QTest::newRow("negative") << -3 << 1000;
    }
    void reconnectDelay()
    {
        QFETCH(int, attempt);
        QFETCH(int, delay);
        QCOMPARE(ChatSession::reconnectDelayMs(attempt), delay);
    }

    void defaultRoute_data()
    {
        QTest::addColumn<QByteArray>("table");
        QTest::addColumn<QString>("interface");
        // Rows follow the Linux /proc/net/route layout with hex fields; a default route has
        // destination 00000000, and flags 0003 mean up and gateway.
        const QByteArray head = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
        QTest::newRow("one default") << head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                            "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                     << "eth0";
        // Of two default routes, the one with the lower metric wins: 100 beats 600.
        QTest::newRow("lowest metric") << head + "wlan0\t00000000\t0102A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                                                 "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                       << "enp3s0";
        // Flags 0002 lack the up bit, so this default route is ignored and the result is empty.
        QTest::newRow("route down") << head + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
                                    << "";
        QTest::newRow("no default") << head + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                    << "";
        QTest::newRow("empty") << QByteArray() << "";
    }
    void defaultRoute()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, interface);
        QCOMPARE(MachineIdentity::defaultRouteInterface(table), interface);
    }

    // The folder mimics a per-interface tree where each interface has an address file.
    void interfaceMac()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("eth0")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dummy0")));
        QFile eth(dir.filePath(QStringLiteral("eth0/address")));
        QVERIFY(eth.open(QIODevice::WriteOnly));
        eth.write("52:54:00:12:34:56\n");
        eth.close();
        QFile dummy(dir.filePath(QStringLiteral("dummy0/address")));
        QVERIFY(dummy.open(QIODevice::WriteOnly));
        dummy.write("00:00:00:00:00:00\n");
        dummy.close();
        QCOMPARE(MachineIdentity::interfaceMac(QStringLiteral("eth0"), dir.path()), QStringLiteral("52:54:00:12:34:56"));
        // An all-zero address, a name containing a path step and an empty name all give an empty
        // string.
        QCOMPARE(MachineIdentity::interfaceMac(QStringLiteral("dummy0"), dir.path()), QString());
        QCOMPARE(MachineIdentity::interfaceMac(QStringLiteral("../eth0"), dir.path()), QString());
        QCOMPARE(MachineIdentity::interfaceMac(QString(), dir.path()), QString());
    }

    // Skipped when /etc/machine-id cannot be read, since the derived id needs it.
    void osId_isApplicationSpecific()
    {
        QFile machineId(QStringLiteral("/etc/machine-id"));
        if (!machineId.open(QIODevice::ReadOnly))
            QSKIP("no machine id on this system");
        const QString raw = QString::fromLatin1(machineId.readAll()).trimmed();
        const QString id = MachineIdentity::applicationOsId();
        // The id is 32 lower-case hex digits, differs from the raw machine id, and is the same on
        // a second call.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch());
        QVERIFY(id != raw);
        QCOMPARE(MachineIdentity::applicationOsId(), id);
    }

    void virtualMachine_followsTheDetector_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("isVm");
        QTest::newRow("hypervisor") << "echo kvm; exit 0" << true;
        QTest::newRow("bare metal") << "echo none; exit 1" << false;
        QTest::newRow("missing") << "" << false;
    }
    void virtualMachine_followsTheDetector()
    {
        QFETCH(QString, script);
        QFETCH(bool, isVm);
        QTemporaryDir dir;
        QString program = dir.filePath(QStringLiteral("no-such-detector"));
        if (!script.isEmpty()) {
            program = dir.filePath(QStringLiteral("detect"));
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The script exits 3 unless its first argument is --vm, so the true result also shows
            // the detector is called with that argument.
            file.write("#!/bin/sh\n[ \"$1\" = --vm ] || exit 3\n" + script.toUtf8() + "\n");
            file.close();
            // The owner execute bit is needed for the detector to be run.
            QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        // An exit status of 0 means a virtual machine; status 1, or a program that does not exist,
        // means not.
        QCOMPARE(MachineIdentity::detectVirtualMachine(program), isVm);
    }
};

QTEST_GUILESS_MAIN(ChatRulesTest)
#include "chatrules_test.moc"
