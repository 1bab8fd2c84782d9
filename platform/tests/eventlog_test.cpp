// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventlog.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

// Tests EventLog against the recording library, which appends one line per call it receives to the
// file named by TSS_EVENTLOG_RECORD; recorded() reads that file back.
class EventLogTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void absentLibrary_writesNothing();
    void presentLibrary_initialisedAndGetsCompactJson();

private:
    QStringList recorded() const;
    QTemporaryDir m_dir;
    QString m_record;
};

void EventLogTest::init()
{
    QVERIFY(m_dir.isValid());
    m_record = m_dir.filePath(QStringLiteral("record.txt"));
    // The library appends and never truncates, so the file is removed before each test to keep an
    // earlier test's lines from being counted.
    QFile::remove(m_record);
    // Set before any EventLog exists; the library reads the variable again on each call.
    qputenv("TSS_EVENTLOG_RECORD", QFile::encodeName(m_record));
}

QStringList EventLogTest::recorded() const
{
    QFile file(m_record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file that cannot be opened reads as no lines, and SkipEmptyParts drops the empty piece
    // after the final line feed.
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void EventLogTest::absentLibrary_writesNothing()
{
    // No loader can find this name, so the log must report itself unavailable and writeEvent must
    // then do nothing rather than fail.
    EventLog log(QStringLiteral("libhalvin-event-log-not-installed.so"));
    QVERIFY(!log.isAvailable());
    log.writeEvent(QJsonObject{{QStringLiteral("tid"), 1}});
    QVERIFY(recorded().isEmpty());
}

void EventLogTest::presentLibrary_initialisedAndGetsCompactJson()
{
    // Found by file name through the library search path, as installed.
    EventLog log(QString::fromLatin1(EventLog::kLibraryName));
    QVERIFY2(log.isAvailable(), "the test library is on LD_LIBRARY_PATH");
    log.writeEvent(QJsonObject{{QStringLiteral("tid"), 1000000003},
                               {QStringLiteral("version"), QStringLiteral("2.4.21")},
                               {QStringLiteral("mode"), 1}});
    // Initialisation must come first and only once. The JSON is compact, with keys in sorted order
    // as QJsonObject keeps them.
    QCOMPARE(recorded(),
             (QStringList{QStringLiteral("Initialize tarvo-service-support true"),
                          QStringLiteral("WriteEventLog {\"mode\":1,\"tid\":1000000003,\"version\":\"2.4.21\"}")}));
}

QTEST_GUILESS_MAIN(EventLogTest)
#include "eventlog_test.moc"
