// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/logmanager.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>
#include <vector>

using simplelog::LogManager;

namespace {

// "%{type:-7}" and "%{file:-20}" pad the field to that width on the right. The test rows show
// longer values are written in full, and only the file's base name is kept.
const char kConventionFormat[] = "%{time}{yyyy-MM-dd, HH:mm:ss.zzz} [%{type:-7}] [%{file:-20} %{line}] %{message}\n";
const char kCategory[] = "tss.test.routed";
// Capture group 1 is the time stamp. fileLine() parses it back with the same pattern the format
// uses.
const QString kTimePattern = QStringLiteral("(\\d{4}-\\d{2}-\\d{2}, \\d{2}:\\d{2}:\\d{2}\\.\\d{3})");

// Only routedLog is ever registered with an appender. otherLog stays unregistered, so tests can
// check that its messages pass through untouched.
Q_LOGGING_CATEGORY(routedLog, kCategory)
Q_LOGGING_CATEGORY(otherLog, "tss.test.other")

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

QStringList linesOf(const QString &path)
{
    // The split of text ending in '\n' leaves one empty last element, which is dropped here. A
    // missing or empty file therefore yields an empty list rather than one empty line.
    QStringList lines = QString::fromUtf8(readAll(path)).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

void logAs(QtMsgType type, const char *file, int line, const char *category, const QString &text)
{
    // A logger built by hand lets each test choose the file, line and category that the format
    // prints. The function name is fixed because the format never shows it.
    QMessageLogger logger(file, line, "void f()", category);
    switch (type) {
    case QtDebugMsg:
        // Passing the text through "%s" stops any '%' in it from being read as a format directive.
        logger.debug("%s", qUtf8Printable(text));
        break;
    case QtInfoMsg:
        logger.info("%s", qUtf8Printable(text));
        break;
    case QtWarningMsg:
        logger.warning("%s", qUtf8Printable(text));
        break;
    case QtCriticalMsg:
        logger.critical("%s", qUtf8Printable(text));
        break;
    case QtFatalMsg:
        // QFAIL returns from logAs(). A real fatal message would abort the whole test process.
        QFAIL("fatal messages abort the test");
    }
}

} // namespace

class LogManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fileLine_data();
    void fileLine();
    void fileLine_carriesCallSite();
    void unregisteredCategory_goesToPreviousHandler();
    void registerFileAppender_coversUncategorised();
    void fileAppender_appendsAndCreatesFolder();
    void formatWithoutLineEnd_stillOneLinePerMessage();
    void bigFile_rotatedKeepingOneOld();
    void newFilePath_takesEffect();
    void unwritableFile_doesNotBlockLogging();
    void severalThreads_wholeLines();
    void reset_restoresPreviousHandler();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_logPath;
};

void LogManagerTest::init()
{
    // Resetting first means no handler, category, format or path left from an earlier test reaches
    // this one.
    LogManager::reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The path sits two folders below the temporary folder, and neither folder exists yet, so the
    // first write must create them.
    m_logPath = m_dir->filePath(QStringLiteral("var/log/tss/test.log"));
    LogManager::setLogFormat(QString::fromLatin1(kConventionFormat));
    LogManager::setlogFilePath(m_logPath);
}

void LogManagerTest::cleanup()
{
    // Resetting before the folder is deleted means no later message is routed to a path inside a
    // removed folder.
    LogManager::reset();
    m_dir.reset();
}

void LogManagerTest::fileLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("tail"); // everything after the time stamp

    // "contactus.cpp" is 13 characters. It is padded with 7 spaces to 20, and the literal space
    // from the format follows, giving 8 spaces before "321".
    QTest::newRow("debug") << int(QtDebugMsg) << QByteArray("/src/pages/contactus.cpp")
                           << " [debug  ] [contactus.cpp        321] text";
    QTest::newRow("info") << int(QtInfoMsg) << QByteArray("/src/pages/contactus.cpp")
                          << " [info   ] [contactus.cpp        321] text";
    QTest::newRow("warning") << int(QtWarningMsg) << QByteArray("/src/pages/contactus.cpp")
                             << " [warning] [contactus.cpp        321] text";
    // "critical" has 8 characters, one more than the width. It is written whole, and the bracket
    // follows it directly.
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("/src/pages/contactus.cpp")
                              << " [critical] [contactus.cpp        321] text";
    // The base name here has 29 characters, past the width of 20. Only the single literal space
    // separates it from the line number.
    QTest::newRow("long file name") << int(QtWarningMsg) << QByteArray("chat/onlineservicecustomerchat.cpp")
                                    << " [warning] [onlineservicecustomerchat.cpp 321] text";
}

void LogManagerTest::fileLine()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QString, tail);

    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    // The window is widened by a second on each side. This keeps a stamp cut to milliseconds,
    // taken between the two clock reads, inside the window.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    logAs(QtMsgType(type), file.constData(), 321, kCategory, QStringLiteral("text"));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QString content = QString::fromUtf8(readAll(m_logPath));
    // The '^' anchor plus the trailing "\\n$" demand that the file holds exactly this one line.
    // escape() makes the brackets in the tail literal.
    const QRegularExpression re(QLatin1Char('^') + kTimePattern + QRegularExpression::escape(tail)
                                + QStringLiteral("\\n$"));
    const QRegularExpressionMatch match = re.match(content);
    QVERIFY2(match.hasMatch(), qPrintable(content));

    // Local time, not UTC.
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd, HH:mm:ss.zzz"));
    QVERIFY2(stamp >= before && stamp <= after, qPrintable(match.captured(1)));
}

void LogManagerTest::fileLine_carriesCallSite()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    // This is the line number of the qCWarning below it, which is the call site the macro records.
    const int line = __LINE__ + 1;
    qCWarning(routedLog) << "from the call site";

    // "logmanager_test.cpp" has 19 characters, so it gets one padding space plus the literal one.
    const QString expected = QStringLiteral(" [warning] [logmanager_test.cpp  %1] from the call site").arg(line);
    const QStringList lines = linesOf(m_logPath);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().endsWith(expected), qPrintable(lines.first()));
}

void LogManagerTest::unregisteredCategory_goesToPreviousHandler()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    // Qt Test's own handler sees the message only if it was passed on.
    QTest::ignoreMessage(QtWarningMsg, "not ours");
    qCWarning(otherLog, "not ours");
    qCInfo(routedLog, "ours");

    const QStringList lines = linesOf(m_logPath);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("ours")));
}

void LogManagerTest::registerFileAppender_coversUncategorised()
{
    // Without a category argument, the appender also takes messages from Qt's default category,
    // such as plain qWarning().
    LogManager::registerFileAppender();
    qWarning("plain warning");

    const QStringList lines = linesOf(m_logPath);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().endsWith(QLatin1String("plain warning")));
}

void LogManagerTest::fileAppender_appendsAndCreatesFolder()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    LogManager::setLogFormat(QStringLiteral("%{message}\n"));

    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("first"));
    // A second process run appends to what the first left.
    LogManager::setlogFilePath(QString());
    LogManager::setlogFilePath(m_logPath);
    // The format does not split text containing '\n'. It is written as is, followed by the
    // format's own line end.
    logAs(QtInfoMsg, "a.cpp", 2, kCategory, QStringLiteral("second\nwith two lines"));

    QCOMPARE(readAll(m_logPath), QByteArray("first\nsecond\nwith two lines\n"));
}

void LogManagerTest::formatWithoutLineEnd_stillOneLinePerMessage()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    // The format has no '\n', yet the expected bytes show one appended after each message.
    LogManager::setLogFormat(QStringLiteral("<%{message}>"));
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("one"));
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("two"));
    QCOMPARE(readAll(m_logPath), QByteArray("<one>\n<two>\n"));
}

void LogManagerTest::bigFile_rotatedKeepingOneOld()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    LogManager::setLogFormat(QStringLiteral("%{message}\n"));
    // Each message below is "line NN " (8 bytes) plus 20 'x' and '\n', which makes 29 bytes. Three
    // lines (87 bytes) fit in 100, but four (116) do not.
    LogManager::setMaxFileSize(100);

    QStringList written;
    for (int i = 0; i < 20; ++i) {
        const QString text = QStringLiteral("line %1 ").arg(i, 2, 10, QLatin1Char('0')) + QString(20, QLatin1Char('x'));
        written.append(text);
        logAs(QtInfoMsg, "a.cpp", 1, kCategory, text);
    }

    const QString old = m_logPath + QStringLiteral(".1");
    QVERIFY(QFile::exists(old));
    // Rotation keeps a single old generation, the ".1" file.
    QVERIFY(!QFile::exists(m_logPath + QStringLiteral(".2")));
    QVERIFY(QFileInfo(m_logPath).size() <= 100);
    QVERIFY(QFileInfo(old).size() <= 100);

    // Together the two files hold the newest lines, whole and in order.
    const QStringList kept = linesOf(old) + linesOf(m_logPath);
    // With 29-byte lines, each file holds at most three. At least three lines survive in total.
    QVERIFY(kept.size() >= 3);
    // The kept lines must equal the last kept.size() lines written. This means none were split,
    // lost or reordered across the rotation.
    QCOMPARE(kept, written.mid(written.size() - kept.size()));
}

void LogManagerTest::newFilePath_takesEffect()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    LogManager::setLogFormat(QStringLiteral("%{message}\n"));
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("to a"));

    // The new path lies in another folder that does not exist yet.
    const QString other = m_dir->filePath(QStringLiteral("elsewhere/b.log"));
    LogManager::setlogFilePath(other);
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("to b"));

    QCOMPARE(readAll(m_logPath), QByteArray("to a\n"));
    QCOMPARE(readAll(other), QByteArray("to b\n"));
}

void LogManagerTest::unwritableFile_doesNotBlockLogging()
{
    // A regular file where the log folder should be: the folder cannot be made.
    QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    LogManager::setLogFormat(QStringLiteral("%{message}\n"));
    // The folders cannot be created below a regular file, so both messages below are lost without
    // stopping the program.
    LogManager::setlogFilePath(blocker.fileName() + QStringLiteral("/sub/x.log"));
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("lost"));
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("lost too"));

    // A working path set afterwards must be used at once, with nothing from the failed path
    // buffered into it.
    LogManager::setlogFilePath(m_logPath);
    logAs(QtInfoMsg, "a.cpp", 1, kCategory, QStringLiteral("kept"));
    QCOMPARE(readAll(m_logPath), QByteArray("kept\n"));
}

void LogManagerTest::severalThreads_wholeLines()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    // A second category with a different appender makes each message's routing look through
    // several registrations while the threads log.
    LogManager::registerCategoryJournalAppender(QStringLiteral("tss.test.nowhere"));

    constexpr int kThreads = 4;
    constexpr int kPerThread = 250;
    // Plain threads: the thread checker sees through them, unlike QThread.
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kPerThread; ++i)
                qCInfo(routedLog, "thread %d message %d", t, i);
        });
    }
    // Reconfiguring while others log must be safe too.
    for (int i = 0; i < 50; ++i)
        LogManager::setLogFormat(QString::fromLatin1(kConventionFormat));
    for (std::thread &thread : threads)
        thread.join();

    // Every line must match the full format. A line broken up or interleaved by another thread
    // would fail this match.
    const QRegularExpression re(QLatin1Char('^') + kTimePattern
                                + QStringLiteral(" \\[info   \\] \\[logmanager_test.cpp  \\d+\\] "
                                                 "thread (\\d) message (\\d+)$"));
    QSet<QString> seen;
    const QStringList lines = linesOf(m_logPath);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = re.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The key is "thread/message". Together with the count check, 1000 distinct keys (4 × 250)
        // prove that no message was lost or duplicated.
        seen.insert(match.captured(2) + QLatin1Char('/') + match.captured(3));
    }
    QCOMPARE(lines.size(), kThreads * kPerThread);
    QCOMPARE(seen.size(), kThreads * kPerThread);
}

void LogManagerTest::reset_restoresPreviousHandler()
{
    LogManager::registerCategoryFileAppender(QString::fromLatin1(kCategory));
    LogManager::reset();
    // reset() empties the registered categories and restores the default format.
    QCOMPARE(LogManager::fileCategories(), QStringList());
    QCOMPARE(LogManager::logFormat(), LogManager::defaultLogFormat());

    // Qt Test's handler is back in charge of our category.
    QTest::ignoreMessage(QtWarningMsg, "after reset");
    qCWarning(routedLog, "after reset");
    // The file is never created because the manager stopped routing the category before any
    // message was logged.
    QVERIFY(!QFile::exists(m_logPath));
}

// The GUI-less main runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(LogManagerTest)
#include "logmanager_test.moc"
