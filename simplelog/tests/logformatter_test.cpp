// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/logformatter.h"

#include <QCoreApplication>
#include <QTest>

#include <sys/syscall.h>
#include <unistd.h>

using simplelog::LogFormatter;

namespace {

// Type is left-aligned to 7 characters and the file base name to 20, followed by the line number.
const char kConventionFormat[] = "%{time}{yyyy-MM-dd, HH:mm:ss.zzz} [%{type:-7}] [%{file:-20} %{line}] %{message}\n";

QDateTime fixedTime()
{
    // A fixed local time with 45 ms makes the output independent of the clock; ".zzz" prints it as
    // "045".
    return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 45), Qt::LocalTime);
}

} // namespace

class LogFormatterTest : public QObject
{
    Q_OBJECT

private slots:
    void format_data();
    void format();
    void processAndThread_matchCaller();
};

void LogFormatterTest::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("type");
    // An empty value means the context's file pointer is null.
    QTest::addColumn<QByteArray>("file"); // empty: no file in the context
    QTest::addColumn<QString>("expected");

    const QString conv = QString::fromLatin1(kConventionFormat);
    const QByteArray src = "/build/src/app/main.cpp";

    QTest::newRow("debug padded to 7") << conv << int(QtDebugMsg) << src
                                       << "2024-03-05, 07:08:09.045 [debug  ] [main.cpp             12] hello\n";
    QTest::newRow("info") << conv << int(QtInfoMsg) << src
                          << "2024-03-05, 07:08:09.045 [info   ] [main.cpp             12] hello\n";
    QTest::newRow("warning fills 7") << conv << int(QtWarningMsg) << src
                                     << "2024-03-05, 07:08:09.045 [warning] [main.cpp             12] hello\n";
    // "critical" is 8 characters, longer than the width of 7, so it is printed whole and the
    // bracket shifts right.
    QTest::newRow("critical kept whole") << conv << int(QtCriticalMsg) << src
                                         << "2024-03-05, 07:08:09.045 [critical] [main.cpp             12] hello\n";
    QTest::newRow("fatal") << conv << int(QtFatalMsg) << src
                           << "2024-03-05, 07:08:09.045 [fatal  ] [main.cpp             12] hello\n";
    // A base name of exactly 20 characters fills the column with no padding, leaving only the
    // pattern's single space before the line.
    QTest::newRow("file of exactly 20") << conv << int(QtDebugMsg) << QByteArray("x/onlineservicechat.h")
                                        << "2024-03-05, 07:08:09.045 [debug  ] [onlineservicechat.h  12] hello\n";
    // A name longer than 20 is not cut; the line-number column moves instead.
    QTest::newRow("long file name not cut")
        << conv << int(QtDebugMsg) << QByteArray("/a/b/onlineservicecustomerchat.cpp")
        << "2024-03-05, 07:08:09.045 [debug  ] [onlineservicecustomerchat.cpp 12] hello\n";
    QTest::newRow("bare file name") << conv << int(QtDebugMsg) << QByteArray("agent.cpp")
                                    << "2024-03-05, 07:08:09.045 [debug  ] [agent.cpp            12] hello\n";
    // A null file in the context prints "unknown", padded like any other name.
    QTest::newRow("no file in context") << conv << int(QtDebugMsg) << QByteArray()
                                        << "2024-03-05, 07:08:09.045 [debug  ] [unknown              12] hello\n";
    // Positive widths right-align: "info" grows to 8 and "12" to 4 characters.
    QTest::newRow("positive width right-aligns") << "%{type:8}|%{line:4}|" << int(QtInfoMsg) << src
                                                 << "    info|  12|";
    QTest::newRow("category and function") << "%{category} %{function}" << int(QtInfoMsg) << src
                                           << "tss.test void Widget::run()";
    // Names missing from the placeholder table, including Qt-style conditionals, are copied
    // literally.
    QTest::newRow("unknown placeholder literal") << "%{appname} %{if-debug}%{message}" << int(QtDebugMsg) << src
                                                 << "%{appname} %{if-debug}hello";
    // A width that is not a number turns the whole placeholder into literal text.
    QTest::newRow("bad width literal") << "%{type:wide} %{message}" << int(QtDebugMsg) << src
                                       << "%{type:wide} hello";
    // A "%{" without a closing brace is kept as text to the end of the pattern.
    QTest::newRow("unterminated placeholder") << "%{message} %{line" << int(QtDebugMsg) << src
                                              << "hello %{line";
    // Percent signs and braces that do not form "%{" pass through unchanged.
    QTest::newRow("plain percent signs") << "100% {done} %{message}%" << int(QtDebugMsg) << src
                                         << "100% {done} hello%";
    // Without a format, time is ISO 8601 with milliseconds and a "T" separator.
    QTest::newRow("time without format is ISO") << "%{time} %{message}" << int(QtDebugMsg) << src
                                                 << "2024-03-05T07:08:09.045 hello";
    QTest::newRow("time format inside braces") << "%{time HH:mm}|" << int(QtDebugMsg) << src << "07:08|";
    // The "{" has no closing brace, so no format is taken; the time prints as ISO and "{HH:mm"
    // follows as text.
    QTest::newRow("unclosed time format is literal") << "%{time}{HH:mm" << int(QtDebugMsg) << src
                                                     << "2024-03-05T07:08:09.045{HH:mm";
    // An empty pattern has no tokens and formats to an empty string.
    QTest::newRow("empty pattern") << QString() << int(QtDebugMsg) << src << QString();
}

void LogFormatterTest::format()
{
    QFETCH(QString, pattern);
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);

    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), 12, "void Widget::run()",
                                     "tss.test");
    const LogFormatter formatter(pattern);
    // The time is passed in rather than read from the clock, so the expected strings can be exact.
    QCOMPARE(formatter.format(QtMsgType(type), context, QStringLiteral("hello"), fixedTime()), expected);
}

void LogFormatterTest::processAndThread_matchCaller()
{
    // A default context has null file, function and category, which this pattern never reads.
    const QMessageLogContext context;
    const LogFormatter formatter(QStringLiteral("%{pid}/%{threadid}"));
    // The expected ids are computed on the same thread that calls format(), so the gettid values
    // agree.
    const QString expected = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/')
        + QString::number(static_cast<qlonglong>(::syscall(SYS_gettid)));
    QCOMPARE(formatter.format(QtDebugMsg, context, QString(), fixedTime()), expected);
}

QTEST_GUILESS_MAIN(LogFormatterTest)
#include "logformatter_test.moc"
