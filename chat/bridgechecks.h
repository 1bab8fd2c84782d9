// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

// What the chat page asks of the program is checked before it is acted on:
// the page shows text that came from the server, so its requests are input
// from outside, not the program's own wishes.
namespace BridgeChecks {

constexpr int kMaxQuestionLength = 1000;
constexpr int kMaxContentLength = 64 * 1024;
constexpr int kMaxCopyLength = 1024 * 1024;
constexpr int kMaxScreenCoordinate = 1 << 15;

// An http or https address with a host and no user information, else an
// invalid URL.
QUrl browsableUrl(const QString &text);

// The clean absolute path of a local path or file URL, else empty.
QString normalisedLocalPath(const QString &pathOrUrl);

// The local files named by the image and file records in one script call
// ("recvMessage({...})", "conversationData({...})", "historyData({...})").
QStringList localFilesOfCall(const QString &script);

// A context-menu request ({"screenX", "screenY", "flag", "content",
// "copyTxt"}) with its numbers clamped to the screen range and its texts
// capped; a "file" request must name a file from allowedFiles. *ok is false
// for a request that is not a JSON object or names another file.
QByteArray checkedMenuRequest(const QByteArray &request, const QSet<QString> &allowedFiles, bool *ok);

} // namespace BridgeChecks
