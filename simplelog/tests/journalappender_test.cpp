// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/journalappender.h"
#include "simplelog/logmanager.h"
#include "testing/support/journalcapture.h"

#include <QCoreApplication>
#include <QTest>

using simplelog::JournalAppender;
using simplelog::LogManager;
using TssTest::JournalCapture;
using TssTest::JournalEntry;

namespace {

// Only this category is registered in init(); messages of any other category go to the previous
// handler.
const char kCategory[] = "tss.test.journal";

} // namespace

class JournalAppenderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entry_data();
    void entry();
    void fatal_hasPriority2();
    void unregisteredCategory_notSent();

private:
    JournalCapture m_journal;
};

void JournalAppenderTest::initTestCase()
{
    // A QSKIP in initTestCase skips every test function of the class.
    if (!m_journal.listen())
        QSKIP("no private journal socket (run inside tss-sandbox)");
}

void JournalAppenderTest::init()
{
    // init() runs before each test function and each data row: it starts from an empty capture and
    // a reset LogManager. Its format ends in "\n", which the appender strips, so MESSAGE reads
    // "[type] text".
    m_journal.clear();
    LogManager::reset();
    LogManager::setLogFormat(QStringLiteral("[%{type}] %{message}\n"));
    LogManager::registerCategoryJournalAppender(QString::fromLatin1(kCategory));
}

void JournalAppenderTest::cleanup()
{
    // Resetting here uninstalls the handler, so later tests and QTest's own output see the
    // previous handler again.
    LogManager::reset();
}

void JournalAppenderTest::entry_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("priority");

    // MESSAGE is the formatted line without the format's line end.
    QTest::newRow("debug") << int(QtDebugMsg) << "hello" << QByteArray("[debug] hello") << QByteArray("7");
    QTest::newRow("info") << int(QtInfoMsg) << "hello" << QByteArray("[info] hello") << QByteArray("6");
    QTest::newRow("warning") << int(QtWarningMsg) << "hello" << QByteArray("[warning] hello") << QByteArray("4");
    QTest::newRow("critical") << int(QtCriticalMsg) << "hello" << QByteArray("[critical] hello") << QByteArray("3");
    QTest::newRow("line break inside") << int(QtWarningMsg) << "two\nlines"
                                       << QByteArray("[warning] two\nlines") << QByteArray("4");
    // The expected MESSAGE is the UTF-8 encoding of the two-character text, showing that the
    // appender sends UTF-8 bytes.
    QTest::newRow("utf-8") << int(QtInfoMsg) << QStringLiteral("\u670d\u52a1")
                           << QByteArray("[info] \xe6\x9c\x8d\xe5\x8a\xa1") << QByteArray("6");
}

void JournalAppenderTest::entry()
{
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, priority);

    // An explicit QMessageLogger supplies the file, line, function and category that are checked
    // below as the CODE_* fields.
    QMessageLogger logger("/src/agent/agent.cpp", 77, "void Agent::run()", kCategory);
    switch (QtMsgType(type)) {
    case QtDebugMsg:
        logger.debug().noquote() << text;
        break;
    case QtInfoMsg:
        logger.info().noquote() << text;
        break;
    case QtWarningMsg:
        logger.warning().noquote() << text;
        break;
    // Critical is the last row type; fatal is tested separately because a logged fatal message
    // ends the process.
    default:
        logger.critical().noquote() << text;
        break;
    }

    const JournalEntry fields = m_journal.waitForField("MESSAGE", message);
    QCOMPARE(fields.value("MESSAGE"), message);
    QCOMPARE(fields.value("PRIORITY"), priority);
    QCOMPARE(fields.value("CODE_FILE"), QByteArray("/src/agent/agent.cpp"));
    QCOMPARE(fields.value("CODE_LINE"), QByteArray("77"));
    QCOMPARE(fields.value("CODE_FUNC"), QByteArray("void Agent::run()"));
    // No identifier is passed here, so SYSLOG_IDENTIFIER comes from applicationIdentifier(), which
    // is the application name when one is set.
    QCOMPARE(fields.value("SYSLOG_IDENTIFIER"), QCoreApplication::applicationName().toUtf8());
}

void JournalAppenderTest::fatal_hasPriority2()
{
    // A real qFatal() would end the test; the appender is what picks the level.
    const QMessageLogContext context("f.cpp", 1, "void f()", kCategory);
    // This calls send() directly, bypassing LogManager, so MESSAGE is the raw text and the
    // identifier is the one passed in.
    QVERIFY(JournalAppender::send(QtFatalMsg, context, QStringLiteral("gone"), QStringLiteral("tss")));
    const JournalEntry fields = m_journal.waitForField("MESSAGE", "gone");
    QCOMPARE(fields.value("PRIORITY"), QByteArray("2"));
    QCOMPARE(fields.value("SYSLOG_IDENTIFIER"), QByteArray("tss"));
}

void JournalAppenderTest::unregisteredCategory_notSent()
{
    // The uncategorised-by-us warning is forwarded to the previous handler, which is QTest's;
    // ignoreMessage lets it pass without failing the test.
    QTest::ignoreMessage(QtWarningMsg, "elsewhere");
    QMessageLogger(nullptr, 0, nullptr, "tss.test.other").warning("elsewhere");
    QMessageLogger(nullptr, 0, nullptr, kCategory).warning("marker");

    // Entries arrive in order: once the marker is here, nothing came before it.
    QVERIFY(!m_journal.waitForField("MESSAGE", "[warning] marker").isEmpty());
    // Exactly one entry shows that the unregistered warning never reached the journal.
    QCOMPARE(m_journal.entries().size(), 1);
}

QTEST_GUILESS_MAIN(JournalAppenderTest)
#include "journalappender_test.moc"
