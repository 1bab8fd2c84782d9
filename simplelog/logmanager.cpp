// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/logmanager.h"

#include "simplelog/fileappender.h"
#include "simplelog/journalappender.h"
#include "simplelog/logformatter.h"

#include <QAtomicPointer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>

namespace simplelog {

namespace {

// Used as the category of messages whose context carries none, and registered by
// registerJournalAppender() and registerFileAppender().
const char kDefaultCategory[] = "default";

// Every field is read and written only under mutex; the messageHandler's previous-handler pointer
// lives outside this struct for that reason.
struct State
{
    std::mutex mutex;
    LogFormatter formatter{LogManager::defaultLogFormat()};
    QString filePath;
    qint64 maxFileSize = FileAppender::kDefaultMaxSize;
    // Stays null until the first message routed to the file, and is dropped whenever the path or
    // size limit changes so the next message rebuilds it.
    std::unique_ptr<FileAppender> file;
    // Keys are UTF-8 bytes so dispatch() can look up the raw category string from the message
    // context without converting it.
    QSet<QByteArray> journalCategories;
    QSet<QByteArray> fileCategories;
    bool installed = false;
};

// Never destroyed: threads and static destructors may still log while the
// process winds down.
State &state()
{
    // Initialising a function-local static is thread-safe, so concurrent first messages create
    // exactly one State.
    static State *s = new State;
    return *s;
}

// Read by the handler without the mutex, so that messages of categories we do
// not own never contend for it.
QAtomicPointer<void(QtMsgType, const QMessageLogContext &, const QString &)> previousHandler;

QString applicationIdentifier()
{
    const QString name = QCoreApplication::applicationName();
    // When no application name is set, this falls back to glibc's program_invocation_short_name,
    // the executable's base name.
    return name.isEmpty() ? QString::fromLocal8Bit(program_invocation_short_name) : name;
}

QString lineOf(const LogFormatter &formatter, QtMsgType type, const QMessageLogContext &context,
               const QString &message)
{
    return formatter.format(type, context, message, QDateTime::currentDateTime());
}

// Returns false when the message is not ours to write.
bool dispatch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    // fromRawData wraps the context's string without copying it; the wrapper is used only within
    // this call, while the string is still valid.
    const char *name = context.category ? context.category : kDefaultCategory;
    const QByteArray category = QByteArray::fromRawData(name, int(qstrlen(name)));
    // The lock covers formatting and both writes, so lines from different threads never
    // interleave, and the FileAppender is only ever touched under it.
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool toJournal = s.journalCategories.contains(category);
    const bool toFile = s.fileCategories.contains(category);
    if (!toJournal && !toFile)
        return false;

    QString line = lineOf(s.formatter, type, context, message);
    const bool hasLineEnd = line.endsWith(QLatin1Char('\n'));

    if (toFile) {
        // With no path set, the appender's ensureOpen() reports once on stderr and each write
        // returns false, but the message still counts as handled.
        if (!s.file)
            s.file = std::make_unique<FileAppender>(s.filePath, s.maxFileSize);
        // Without a line end in the format, records would run into each other.
        s.file->write(hasLineEnd ? line.toUtf8() : line.toUtf8() + '\n');
    }
    if (toJournal) {
        // The journal gets the line without its trailing line end. Only one '\n' is removed, so
        // line breaks inside the message are kept.
        if (hasLineEnd)
            line.chop(1);
        JournalAppender::send(type, context, line, applicationIdentifier());
    }
    // Returns true even if a write failed, so a routed message is never also passed to the
    // previous handler.
    return true;
}

void forward(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // With no previous handler, qFormatLogMessage applies Qt's own message pattern and the result
    // goes straight to stderr.
    if (const auto previous = previousHandler.loadAcquire()) {
        previous(type, context, message);
        return;
    }
    const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
    std::fprintf(stderr, "%s\n", text.constData());
    std::fflush(stderr);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A message raised while we are writing one (say, by QFile) must not
    // deadlock on the mutex or recurse without end.
    static thread_local bool busy = false;
    // The flag is per thread: a message raised on this thread during dispatch() skips the mutex
    // and is forwarded, while other threads simply wait for the lock.
    if (!busy) {
        busy = true;
        const bool handled = dispatch(type, context, message);
        busy = false;
        if (handled)
            return;
    }
    forward(type, context, message);
}

// Called with the mutex held.
void installLocked(State &s)
{
    if (s.installed)
        return;
    // If our handler was already installed, previous would be messageHandler itself; storing null
    // instead keeps forward() from calling back into it endlessly.
    const QtMessageHandler previous = qInstallMessageHandler(messageHandler);
    previousHandler.storeRelease(previous == messageHandler ? nullptr : previous);
    s.installed = true;
}

// The member pointer selects which set to fill, and every registration also makes sure the handler
// is installed.
void registerCategory(QSet<QByteArray> State::*set, const QString &category)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    (s.*set).insert(category.toUtf8());
    installLocked(s);
}

// QSet iteration order is unspecified, so the names are sorted to give callers a stable list.
QStringList sortedNames(const QSet<QByteArray> &set)
{
    QStringList names;
    for (const QByteArray &name : set)
        names.append(QString::fromUtf8(name));
    names.sort();
    return names;
}

} // namespace

QString LogManager::defaultLogFormat()
{
    return QStringLiteral("%{time}{yyyy-MM-dd HH:mm:ss.zzz} [%{type}] %{message}\n");
}

void LogManager::setLogFormat(const QString &format)
{
    // The pattern is parsed before taking the lock, so only the move happens under the mutex.
    LogFormatter formatter(format);
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.formatter = std::move(formatter);
}

QString LogManager::logFormat()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.formatter.pattern();
}

void LogManager::setlogFilePath(const QString &path)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Setting the same path again keeps the open file and its handle.
    if (path == s.filePath)
        return;
    s.filePath = path;
    s.file.reset(); // opened again, at the new place, by the next message
}

QString LogManager::logFilePath()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.filePath;
}

void LogManager::registerCategoryJournalAppender(const QString &category)
{
    registerCategory(&State::journalCategories, category);
}

void LogManager::registerJournalAppender()
{
    registerCategory(&State::journalCategories, QString::fromLatin1(kDefaultCategory));
}

void LogManager::registerCategoryFileAppender(const QString &category)
{
    registerCategory(&State::fileCategories, category);
}

void LogManager::registerFileAppender()
{
    registerCategory(&State::fileCategories, QString::fromLatin1(kDefaultCategory));
}

QStringList LogManager::journalCategories()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return sortedNames(s.journalCategories);
}

QStringList LogManager::fileCategories()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return sortedNames(s.fileCategories);
}

void LogManager::setMaxFileSize(qint64 bytes)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.maxFileSize = bytes;
    // The next file message recreates the appender with the new limit.
    s.file.reset();
}

QString LogManager::formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // This uses the same formatter and the current time as dispatch(), under the same lock, so the
    // result matches what an appender would receive.
    return lineOf(s.formatter, type, context, message);
}

void LogManager::reset()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.installed) {
        // A null previous handler makes qInstallMessageHandler restore Qt's default handler.
        qInstallMessageHandler(previousHandler.loadAcquire());
        previousHandler.storeRelease(nullptr);
        s.installed = false;
    }
    s.journalCategories.clear();
    s.fileCategories.clear();
    s.file.reset();
    s.filePath.clear();
    s.maxFileSize = FileAppender::kDefaultMaxSize;
    s.formatter = LogFormatter(defaultLogFormat());
}

} // namespace simplelog
