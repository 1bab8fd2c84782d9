// SPDX-License-Identifier: GPL-3.0-or-later
// The journal window (journal files of two boots in a temporary folder), the
// failed units of the fake service manager, and the capture made of both.
#include "capture/capturereview.h"
#include "capture/failedunits.h"
#include "capture/incidentcapture.h"
#include "capture/journalwindow.h"
#include "testing/support/fakeservices.h"
#include "testing/support/journalfixture.h"
#include "testing/support/testutils.h"

#include <QDBusMessage>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {
// Bus name of the fake service manager; the tests wait for it to appear before querying, or to
// vanish after stopping it.
const QString kSystemd = QStringLiteral("org.freedesktop.systemd1");
// A second boot id of the same 32-character form as the running one. It lets the fixture hold
// entries of a boot other than the current one.
const QByteArray kOtherBoot("00112233445566778899aabbccddeeff");
// The journal counts time in microseconds, so one minute is 60 × 1,000,000 = 60,000,000.
constexpr quint64 kMinute = 60ull * 1000000;

// One journal entry to write into the fixture: its boot id, its wall-clock time in microseconds
// and its message bytes.
struct FixtureEntry
{
    QByteArray boot;
    quint64 usec;
    QByteArray message;
};

// Builds journal export text that JournalFixture::convert turns into a journal file. Each entry is
// a block of FIELD=value lines closed by an empty line. The monotonic stamp counts up from
// 1,000,000 so no two entries share one. Host, identifier and PID are the same for every entry,
// which is what lineFormat finds in the output.
QByteArray exportText(const QList<FixtureEntry> &entries)
{
    QByteArray out;
    quint64 monotonic = 1000000;
    for (const FixtureEntry &e : entries) {
        out += "__REALTIME_TIMESTAMP=" + QByteArray::number(e.usec) + '\n';
        out += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(monotonic++) + '\n';
        out += "_BOOT_ID=" + e.boot + "\n_HOSTNAME=jdoe42-laptop\nSYSLOG_IDENTIFIER=fixture\n_PID=42\nPRIORITY=6\n";
        // A newline would end a FIELD=value line, so such a message uses the binary form instead.
        // That form is the bare field name, an 8-byte length, the raw bytes, then a newline. The
        // two-line fixture message is 20 + 1 + 11 = 32 bytes, so its length field holds 32.
        if (e.message.contains('\n')) {
            // The export format wants the length little-endian, so the bytes come out in the same
            // order on any host.
            const quint64 size = qToLittleEndian<quint64>(quint64(e.message.size()));
            out += "MESSAGE\n";
            out += QByteArray(reinterpret_cast<const char *>(&size), sizeof size);
            out += e.message + '\n';
        } else {
            // Only a newline forces the binary form; the message with non-UTF-8 bytes is written
            // here as it is.
            out += "MESSAGE=" + e.message + '\n';
        }
        out += '\n';
    }
    return out;
}
} // namespace

// Tests the time-window reader, the failed-unit query, the whole capture and the cancel path. All
// of them use one journal that initTestCase builds once for the whole test case.
class IncidentCaptureTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_journalDir;
    QByteArray m_boot;
    // The reference time in microseconds, taken once. Every window and fixture time is an offset
    // from it, so they agree.
    quint64 m_now = 0;

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        if (!TssTest::JournalFixture::available())
            QSKIP("systemd-journal-remote is missing");
        // Entries of the running boot must carry its real id, or a query for the current boot
        // would match none of them. The checks make sure the id has the expected form and differs
        // from kOtherBoot.
        m_boot = JournalWindow::currentBootId();
        QCOMPARE(m_boot.size(), 32);
        QVERIFY(m_boot != kOtherBoot);
        // Milliseconds × 1000 gives microseconds, the journal's unit.
        m_now = quint64(QDateTime::currentMSecsSinceEpoch()) * 1000;

        // The previous boot ends 20 minutes ago, inside the window of the
        // last 30 minutes; the running boot began 50 minutes ago.
        const QList<FixtureEntry> entries = {
            {kOtherBoot, m_now - 45 * kMinute, "previous boot, long ago"},
            {kOtherBoot, m_now - 20 * kMinute, "previous boot, inside the time window"},
            {m_boot, m_now - 50 * kMinute, "this boot, before the window"},
            {m_boot, m_now - 29 * kMinute, "this boot, first in the window from 192.168.7.7"},
            {m_boot, m_now - 10 * kMinute, "this boot, two lines\nsecond line"},
            {m_boot, m_now - 2 * kMinute, QByteArray("this boot, raw \xff\xfe bytes")},
            {m_boot, m_now + 5 * kMinute, "this boot, after the window's end"},
        };
        // The journal file gets a folder of its own because the reader is pointed at a directory,
        // not a file.
        m_journalDir = m_dir.filePath(QStringLiteral("journal"));
        QVERIFY(QDir().mkpath(m_journalDir));
        const QString exportFile = m_dir.filePath(QStringLiteral("entries.export"));
        QFile file(exportFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(exportText(entries));
        file.close();
        QVERIFY(TssTest::JournalFixture::convert(exportFile, m_journalDir + QStringLiteral("/system.journal")));
    }

    // The tests stop the fake manager or change its unit list, so it is reset before each test to
    // keep one test from changing the next.
    void init()
    {
        if (TssTest::FakeServices::available())
            QVERIFY(TssTest::FakeServices::reset());
    }

    // Relative to m_now, the running boot has entries at −29, −10 and −2 minutes inside a
    // 30-minute window. The 5-minute window keeps only the −2 entry. The other boot's −20 entry
    // appears only when that boot is asked for.
    void window_data()
    {
        QTest::addColumn<quint64>("sinceMinutes");
        QTest::addColumn<QByteArray>("boot");
        QTest::addColumn<QList<QByteArray>>("expected");

        QTest::newRow("last 30 minutes of this boot")
            << quint64(30) << QByteArray()
            << QList<QByteArray>{"first in the window", "two lines", "raw \xff\xfe bytes"};
        QTest::newRow("last 5 minutes") << quint64(5) << QByteArray() << QList<QByteArray>{"raw \xff\xfe bytes"};
        QTest::newRow("the previous boot when asked for")
            << quint64(30) << kOtherBoot << QList<QByteArray>{"previous boot, inside the time window"};
        QTest::newRow("nothing in the last second") << quint64(0) << QByteArray() << QList<QByteArray>{};
    }

    void window()
    {
        QFETCH(quint64, sinceMinutes);
        QFETCH(QByteArray, boot);
        QFETCH(QList<QByteArray>, expected);
        JournalWindow::Options options;
        options.directory = m_journalDir;
        options.bootId = boot;
        // Zero minutes would make since equal until, so the window becomes the last second
        // instead. No entry lies there. For 30 minutes, since is m_now − 1,800,000,000.
        options.sinceUsec = sinceMinutes ? m_now - sinceMinutes * kMinute : m_now - 1000000;
        options.untilUsec = m_now;
        QByteArray out;
        const JournalWindow::Result result = JournalWindow::read(options, &out);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.entries, qint64(expected.size()));
        for (const QByteArray &text : expected)
            QVERIFY2(out.contains(text), out.constData());
        // These three substrings come from the entries at −50, −45 and +5 minutes, which lie
        // outside every window.
        for (const char *never : {"long ago", "before the window", "after the window"})
            QVERIFY(!out.contains(never));
        // An empty boot id selects the running boot. The previous boot's −20 entry lies inside the
        // window in time, yet must not appear.
        if (boot.isEmpty())
            QVERIFY(!out.contains("previous boot"));
    }

    // The window from −11 to −9 minutes holds only the two-line message. Its first output line
    // carries host, identifier[pid] and the message. The second line is padded with spaces up to
    // the column where the message began.
    void lineFormat()
    {
        JournalWindow::Options options;
        options.directory = m_journalDir;
        options.sinceUsec = m_now - 11 * kMinute;
        options.untilUsec = m_now - 9 * kMinute;
        QByteArray out;
        QVERIFY(JournalWindow::read(options, &out).ok);
        const QList<QByteArray> lines = out.split('\n');
        // The output ends with a newline, so splitting yields an empty third part.
        QCOMPARE(lines.size(), 3); // two lines and the empty rest
        QVERIFY(lines[0].contains(" jdoe42-laptop fixture[42]: this boot, two lines"));
        const int indent = lines[0].indexOf("this boot");
        QCOMPARE(lines[1], QByteArray(indent, ' ') + "second line");
    }

    // Three entries lie in the window, but only one may be kept. The earliest one (−29 minutes)
    // survives, and truncated reports the loss.
    void maxEntries_keepsTheOldest()
    {
        JournalWindow::Options options;
        options.directory = m_journalDir;
        options.sinceUsec = m_now - 30 * kMinute;
        options.untilUsec = m_now;
        options.maxEntries = 1;
        QByteArray out;
        const JournalWindow::Result result = JournalWindow::read(options, &out);
        QCOMPARE(result.entries, qint64(1));
        QVERIFY(result.truncated);
        QVERIFY(out.contains("first in the window"));
    }

    void missingJournalFolder_saysSo()
    {
        JournalWindow::Options options;
        options.directory = m_dir.filePath(QStringLiteral("no-such-folder"));
        QByteArray out;
        const JournalWindow::Result result = JournalWindow::read(options, &out);
        // sd-journal opens an empty view of a missing folder or refuses it;
        // either way nothing comes out and nothing crashes.
        QCOMPARE(result.entries, qint64(0));
        QVERIFY(out.isEmpty());
    }

    // After reset, the fake manager holds one failed unit. format writes each unit as two spaces,
    // name, load, active and sub state, and description. SetUnits then replaces the list with a
    // single running unit, and the query must come back ok and empty.
    void failedUnits()
    {
        if (!TssTest::FakeServices::available())
            QSKIP("needs the fake services");
        // The fake may still be starting after the reset in init.
        QVERIFY(TssTest::waitForBusName(QDBusConnection::systemBus(), kSystemd));
        FailedUnits::Result result = FailedUnits::query(QDBusConnection::systemBus());
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(result.units.size(), 1);
        QCOMPARE(result.units.first().name, QStringLiteral("cups.service"));
        QCOMPARE(result.units.first().activeState, QStringLiteral("failed"));
        QCOMPARE(FailedUnits::format(result.units),
                 QByteArray("  cups.service  loaded failed failed  CUPS Scheduler\n"));

        // The fake lists what it is told; the filter is the manager's.
        QDBusMessage set = QDBusMessage::createMethodCall(kSystemd, QStringLiteral("/org/freedesktop/systemd1"),
                                                          QStringLiteral("org.freedesktop.DBus.Mock"),
                                                          QStringLiteral("SetUnits"));
        set << QStringLiteral(R"([{"name": "a.service", "load": "loaded", "active": "active", "sub": "running"}])");
        // A reply rather than an error confirms the fake took the new list before the query runs
        // again.
        QCOMPARE(QDBusConnection::systemBus().call(set).type(), QDBusMessage::ReplyMessage);
        result = FailedUnits::query(QDBusConnection::systemBus());
        QVERIFY(result.ok);
        QVERIFY(result.units.isEmpty());
    }

    void failedUnits_managerAbsent()
    {
        if (!TssTest::FakeServices::available())
            QSKIP("needs the fake services");
        // Stopping the manager leaves the query nobody to ask. It must fail with an error text
        // rather than return an empty list.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kSystemd, false));
        QVERIFY(TssTest::waitForBusNameGone(QDBusConnection::systemBus(), kSystemd));
        const FailedUnits::Result result = FailedUnits::query(QDBusConnection::systemBus(), 1000);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
    }

    // The whole capture on its worker thread, then redacted.
    void capture()
    {
        if (!TssTest::FakeServices::available())
            QSKIP("needs the fake services");
        IncidentCapture capture;
        QSignalSpy finished(&capture, &IncidentCapture::finished);
        IncidentCapture::Options options;
        options.minutes = 30;
        options.journalDirectory = m_journalDir;
        options.nowUsec = m_now;
        capture.start(options);
        QVERIFY(finished.wait(10000));
        const auto result = finished.first().first().value<IncidentCapture::Capture>();
        QCOMPARE(result.journalEntries, qint64(3));
        QCOMPARE(result.failedUnits, 1);
        QVERIFY(result.text.contains("Failed units: 1\n  cups.service"));
        QVERIFY(result.text.contains("Journal: 3 entries\n"));
        QVERIFY(result.text.contains("boot " + m_boot));

        Redactor::Identity id;
        id.userNames = {"jdoe42"};
        id.hostNames = {"jdoe42-laptop"};
        CaptureReview review(result.text, id);
        QCOMPARE(review.occurrences(Redactor::HostName), 3);
        QCOMPARE(review.occurrences(Redactor::IPv4), 1);
        const QByteArray attached = review.redactedText();
        QVERIFY(!attached.contains("jdoe42"));
        QVERIFY(!attached.contains("192.168.7.7"));
        QVERIFY(attached.contains("raw \xff\xfe bytes"));
    }

    // With failed units off, this test needs no fake services. Cancelling right after start must
    // suppress finished altogether. The 200 ms wait gives a queued signal time to arrive if one
    // had been sent.
    void cancel_noResult()
    {
        IncidentCapture capture;
        QSignalSpy finished(&capture, &IncidentCapture::finished);
        IncidentCapture::Options options;
        options.journalDirectory = m_journalDir;
        options.failedUnits = false;
        capture.start(options);
        capture.cancel();
        QTest::qWait(200);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!capture.isRunning());
    }
};

// Runs the tests on a QCoreApplication, whose event loop QSignalSpy::wait and qWait need.
QTEST_GUILESS_MAIN(IncidentCaptureTest)
#include "incidentcapture_test.moc"
