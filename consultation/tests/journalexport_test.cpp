// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/journalexport.h"

#include "testing/support/journalfixture.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using TssTest::JournalFixture;

namespace {

// Returns the whole file, or an empty array when it cannot be opened, so a missing file reads the
// same as an empty one; the empty-journal test checks existence separately.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A zip program stand-in: a shell script.
QString writeScript(const TssTest::ScopedTempDir &dir, const QString &name, const QByteArray &body)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The shebang line makes the system run the body with /bin/sh when the exporter starts the
    // file as its zip program.
    file.write("#!/bin/sh\n" + body);
    file.close();
    // The owner-execute bit is added to the existing permissions; without it the file could not be
    // started as a process.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// QtTest runs the private slots in declaration order, with init() before and cleanup() after each
// one and initTestCase() once before all.
class JournalExportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void smallJournal_exactLogBytes();
    void archive_holdsExactlyTheLog();
    void staleArchive_neverSurvives_data();
    void staleArchive_neverSurvives();
    void cancel_midExport_stopsAndRemovesFiles();
    void restart_whileRunning_endsWithOneCurrentArchive();
    void emptyJournal_givesEmptyLogAndArchive();
    void unwritableFolder_fails();

private:
    bool runExport(JournalExport &exporter, int timeoutMs = 30000);

    TssTest::ScopedTempDir m_dir;
    // Ends with a slash, so expected paths are formed by plain concatenation, e.g. m_logDir +
    // "user_report.log".
    QString m_logDir;
};

void JournalExportTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    // Skipping here skips every test of the class, since each one reads a journal built by the
    // fixture.
    if (!JournalFixture::available())
        QSKIP("systemd-journal-remote is missing (scripts/install-deps.sh installs it)");
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
}

void JournalExportTest::init()
{
    // Each test starts from an empty journal, so entries installed by one test never reach the
    // next; the empty-journal test installs nothing and relies on this.
    QVERIFY(JournalFixture::clear());
    m_logDir = m_dir.filePath(QStringLiteral("user_collect_log/"));
    // Removes files of any earlier export; the stale-archive test writes its old files only after
    // this.
    QDir(m_logDir).removeRecursively();
}

void JournalExportTest::cleanup()
{
    JournalFixture::clear();
}

bool JournalExportTest::runExport(JournalExport &exporter, int timeoutMs)
{
    // The spy is attached before start(), so no emission of this run escapes the count.
    QSignalSpy finished(&exporter, &JournalExport::finished);
    exporter.start();
    if (!finished.wait(timeoutMs))
        return false;
    // Success needs exactly one finished signal whose first argument is true; the failure tests
    // assert !runExport, which a timeout satisfies too.
    return finished.count() == 1 && finished.at(0).at(0).toBool();
}

void JournalExportTest::smallJournal_exactLogBytes()
{
    // The messages probe the writer: one that itself begins with "MESSAGE=", one holding a line
    // feed, an empty one and non-ASCII UTF-8 bytes.
    QList<JournalFixture::Entry> entries = JournalFixture::fromMessages(
        {"first", "MESSAGE=inside a message", "two\nlines", "", "\xe4\xb8\xad\xe6\x96\x87 UTF-8"});
    // Inserted at index 2, between the second and third message, so six entries reach the journal
    // while the count and the log below show five.
    entries.insert(2, JournalFixture::Entry{QByteArray(), false}); // no MESSAGE field: skipped
    QVERIFY(JournalFixture::install(entries));

    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    QVERIFY(runExport(exporter));
    QCOMPARE(exporter.status(), JournalExport::Finished);
    // Five entries but six log lines, since the message with an embedded line feed is written
    // unescaped.
    QCOMPARE(exporter.entryCount(), 5);
    // One line feed after each message; a message that itself reads
    // "MESSAGE=..." no longer runs into the one before it.
    QCOMPARE(readAll(exporter.logFilePath()), QByteArray("MESSAGE=first\n"
                                                         "MESSAGE=MESSAGE=inside a message\n"
                                                         "MESSAGE=two\nlines\n"
                                                         "MESSAGE=\n"
                                                         "MESSAGE=\xe4\xb8\xad\xe6\x96\x87 UTF-8\n"));
    QCOMPARE(exporter.logFilePath(), m_logDir + QStringLiteral("user_report.log"));
    QCOMPARE(exporter.archivePath(), m_logDir + QStringLiteral("user_report_log.zip"));
    // The user's journal: nobody else may read the export or its folder.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;
    // Any group or other bit at all fails the check, on the folder as well as on both files.
    for (const QString &path : {m_logDir, exporter.logFilePath(), exporter.archivePath()})
        QVERIFY2(!(QFileInfo(path).permissions() & others), qPrintable(path));
}

void JournalExportTest::archive_holdsExactlyTheLog()
{
    QList<QByteArray> messages;
    // The last line, "message number 1999", is checked below to show the archive holds the whole
    // log and not a prefix.
    for (int i = 0; i < 2000; ++i)
        messages << "message number " + QByteArray::number(i);
    QVERIFY(JournalFixture::install(JournalFixture::fromMessages(messages)));
    // Something else in the folder must not travel with the log.
    QVERIFY(QDir().mkpath(m_logDir));
    // Written before the export, so the listing below proves the archive takes the log file alone
    // and not the folder's contents.
    QVERIFY(m_dir.writeFile(QStringLiteral("user_collect_log/private.txt"), "not for the server"));

    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    QVERIFY(runExport(exporter));

    // "-Z1" makes unzip print only member names, one per line, so the expected output is the
    // single name and a line feed.
    const TssTest::ProcessResult listing =
        TssTest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-Z1"), exporter.archivePath()});
    QVERIFY2(listing.succeeded(), listing.standardError.constData());
    QCOMPARE(listing.standardOutput, QByteArray("user_report.log\n"));
    // "-p" extracts every member to standard output, which must equal the log on disk byte for
    // byte.
    const TssTest::ProcessResult content =
        TssTest::runProgram(QStringLiteral("unzip"), {QStringLiteral("-p"), exporter.archivePath()});
    QVERIFY(content.succeeded());
    QCOMPARE(content.standardOutput, readAll(exporter.logFilePath()));
    QVERIFY(content.standardOutput.endsWith("MESSAGE=message number 1999\n"));
}

void JournalExportTest::staleArchive_neverSurvives_data()
{
    QTest::addColumn<QString>("zip");
    QTest::addColumn<bool>("journalOk");
    QTest::addColumn<QString>("error");

    // Each row gives a zip value, whether the journal is readable, and a substring the error must
    // contain; keywords such as "fail" become scripts below, while paths and "zip" pass through
    // unchanged.
    QTest::newRow("zip program missing") << "/nonexistent/zip" << true << "the zip program is missing";
    QTest::newRow("zip fails") << "fail" << true << "failed with status 12";
    // The script writes two bytes into its third argument before exiting with status 2.
    QTest::newRow("zip writes half and fails") << "half" << true << "failed with status 2";
    // The shell sends SIGSEGV to itself, so the process ends by a signal and not by an exit
    // status.
    QTest::newRow("zip crashes") << "crash" << true << "crashed";
    // Exit status 0 with no file written: the program's success alone must not count as an
    // archive.
    QTest::newRow("zip says yes but writes nothing") << "nothing" << true << "no archive was written";
    QTest::newRow("journal unreadable") << "zip" << false << "journal";
}

void JournalExportTest::staleArchive_neverSurvives()
{
    QFETCH(QString, zip);
    QFETCH(bool, journalOk);
    QFETCH(QString, error);

    QVERIFY(JournalFixture::install(JournalFixture::fromMessages({"current"})));
    // What an earlier export left behind.
    QVERIFY(QDir().mkpath(m_logDir));
    // Old files under the very names the exporter uses, so each failure case must remove or
    // replace them.
    QVERIFY(m_dir.writeFile(QStringLiteral("user_collect_log/user_report_log.zip"), "stale archive"));
    QVERIFY(m_dir.writeFile(QStringLiteral("user_collect_log/user_report.log"), "MESSAGE=stale"));

    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    if (zip == QLatin1String("fail"))
        zip = writeScript(m_dir, zip, "exit 12\n");
    else if (zip == QLatin1String("half"))
        zip = writeScript(m_dir, zip, "printf 'PK' > \"$3\"\nexit 2\n");
    else if (zip == QLatin1String("crash"))
        zip = writeScript(m_dir, zip, "kill -SEGV $$\n");
    else if (zip == QLatin1String("nothing"))
        zip = writeScript(m_dir, zip, "exit 0\n");
    exporter.setZipProgram(zip);
    if (!journalOk)
        exporter.setJournalDirectory(m_dir.filePath(QStringLiteral("no-such-journal")));

    QVERIFY(!runExport(exporter));
    QCOMPARE(exporter.status(), JournalExport::Failed);
    QVERIFY2(exporter.errorString().contains(error), qPrintable(exporter.errorString()));
    QVERIFY(!QFileInfo::exists(exporter.archivePath()));
    // The log may be gone or hold the new entry; only the stale bytes must not remain.
    QVERIFY(readAll(exporter.logFilePath()) != "MESSAGE=stale");
}

void JournalExportTest::cancel_midExport_stopsAndRemovesFiles()
{
    // Large enough that the reading is still going when cancel() comes.
    QList<QByteArray> messages;
    // Each message is about 112 bytes ("entry ", up to five digits, a space, 100 x's), so 60000
    // entries make well over 6 MB.
    for (int i = 0; i < 60000; ++i)
        messages << "entry " + QByteArray::number(i) + ' ' + QByteArray(100, 'x');
    QVERIFY(JournalFixture::install(JournalFixture::fromMessages(messages)));

    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    QSignalSpy finished(&exporter, &JournalExport::finished);
    exporter.start();
    QVERIFY(exporter.isRunning());
    // A few milliseconds of event processing let the export get under way before cancel().
    QTest::qWait(5);
    exporter.cancel();
    // At once: no waiting for the rest of the journal.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(exporter.status(), JournalExport::Cancelled);
    QVERIFY(!QFileInfo::exists(exporter.archivePath()));
    QVERIFY(!QFileInfo::exists(exporter.logFilePath()));
    // Nothing of the cancelled run reports later.
    QTest::qWait(300);
    QCOMPARE(finished.count(), 1);
}

void JournalExportTest::restart_whileRunning_endsWithOneCurrentArchive()
{
    QList<QByteArray> messages;
    for (int i = 0; i < 20000; ++i)
        messages << "entry " + QByteArray::number(i);
    QVERIFY(JournalFixture::install(JournalFixture::fromMessages(messages)));

    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    QSignalSpy finished(&exporter, &JournalExport::finished);
    exporter.start();
    // The second start() comes while the first run is still going, with no event processing in
    // between.
    exporter.start();
    QVERIFY(finished.wait(30000));
    QTest::qWait(200);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    // 20000 shows the log was written once by the final run, neither doubled nor cut short.
    QCOMPARE(exporter.entryCount(), 20000);
    QVERIFY(readAll(exporter.logFilePath()).endsWith("MESSAGE=entry 19999\n"));
}

void JournalExportTest::emptyJournal_givesEmptyLogAndArchive()
{
    JournalExport exporter;
    exporter.setLogDirectory(m_logDir);
    QVERIFY(runExport(exporter));
    QCOMPARE(exporter.entryCount(), 0);
    QVERIFY(QFileInfo::exists(exporter.logFilePath()));
    QCOMPARE(QFileInfo(exporter.logFilePath()).size(), 0);
    // Even an archive holding one empty file carries its zip headers, so its size is above zero.
    QVERIFY(QFileInfo(exporter.archivePath()).size() > 0);
}

void JournalExportTest::unwritableFolder_fails()
{
    // A file where the folder should be.
    QVERIFY(m_dir.writeFile(QStringLiteral("blocked"), "x"));
    JournalExport exporter;
    exporter.setLogDirectory(m_dir.filePath(QStringLiteral("blocked/user_collect_log")));
    QVERIFY(!runExport(exporter));
    QCOMPARE(exporter.status(), JournalExport::Failed);
    QVERIFY(!exporter.errorString().isEmpty());
}

QTEST_GUILESS_MAIN(JournalExportTest)
#include "journalexport_test.moc"
