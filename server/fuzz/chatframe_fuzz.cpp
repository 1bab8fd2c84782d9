// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the chat socket's frame envelope: every text frame
// the server sends goes through the client's frame handler, which tells
// acknowledgements from pushed messages and keeps the stop-and-wait queue.
// Each input is split at line feeds into several frames, so sequences of
// acknowledgements and messages are tried too.
#include "server/fuzz/fuzzclient.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <cstdint>

namespace {

DSocketClient *client = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    client = fuzzClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QList<QByteArray> frames = input.split('\n');
    for (const QByteArray &frame : frames) {
        // Frames arrive as text; invalid UTF-8 becomes replacement characters.
        QMetaObject::invokeMethod(client, "textReceived", Qt::DirectConnection,
                                  Q_ARG(QString, QString::fromUtf8(frame)));
    }
    QCoreApplication::sendPostedEvents();
    return 0;
}
