// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/journalappender.h"

#include <QByteArray>
#include <QVarLengthArray>

// The location fields must name the code that logged, not this file.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

#include <sys/uio.h>

namespace simplelog {

// Qt message types map onto syslog levels: debug 7, info 6, warning 4, critical 3 and fatal 2, so
// level 5 is never produced here.
int JournalAppender::priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    // Reached only for a value outside the QtMsgType enum; such a message is sent at info level.
    return 6;
}

bool JournalAppender::send(QtMsgType type, const QMessageLogContext &context, const QString &message,
                           const QString &identifier)
{
    // Each entry is one "NAME=value" byte string. Seven fields at most are built below, so the
    // inline capacity of 8 keeps both arrays off the heap.
    QVarLengthArray<QByteArray, 8> fields;
    fields.append(QByteArrayLiteral("MESSAGE=") + message.toUtf8());
    fields.append(QByteArrayLiteral("PRIORITY=") + QByteArray::number(priority(type)));
    // CODE_FILE and CODE_LINE are added together, so a context without a file sends no line number
    // either.
    if (context.file) {
        fields.append(QByteArrayLiteral("CODE_FILE=") + QByteArray(context.file));
        fields.append(QByteArrayLiteral("CODE_LINE=") + QByteArray::number(context.line));
    }
    if (context.function)
        fields.append(QByteArrayLiteral("CODE_FUNC=") + QByteArray(context.function));
    if (context.category)
        fields.append(QByteArrayLiteral("QT_CATEGORY=") + QByteArray(context.category));
    if (!identifier.isEmpty())
        fields.append(QByteArrayLiteral("SYSLOG_IDENTIFIER=") + identifier.toUtf8());

    QVarLengthArray<iovec, 8> iov;
    // The iovecs point into the QByteArrays held by fields, which stay alive until
    // sd_journal_sendv returns; no terminating NUL is needed because each length is given.
    for (QByteArray &field : fields)
        iov.append({field.data(), static_cast<size_t>(field.size())});
    // sd_journal_sendv returns a negative errno on failure, so any result of zero or more counts
    // as sent.
    return sd_journal_sendv(iov.data(), iov.size()) >= 0;
}

} // namespace simplelog
