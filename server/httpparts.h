// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHttpPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QString>

class QFile;

/*
 * What every HTTP request of the API client is made of: the network access
 * manager that caps replies, and the parts of multipart form posts.
 */
namespace HttpParts {

// Largest reply body taken in.  Real replies are well below 1 MiB; the
// largest, the device tree, may grow several times and still fit, while a
// hostile or broken server can no longer fill the memory or hand the agent
// more than it stores.  A reply over it ends as a network error.
inline constexpr qint64 kMaxReplyBytes = qint64(32) << 20;
// Set on a reply refused for its size.
inline constexpr char kBodyTooLarge[] = "tssBodyTooLarge";

// A request carrying this attribute (true) is sent at most once.  Qt's HTTP
// layer sends a request again by itself when the connection closes before an
// answer begins (a server that stored the request, then went away, would get
// it twice); a request marked so ends with ContentReSendError instead.
inline constexpr QNetworkRequest::Attribute kSendOnceAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 18);

// The manager every request of the client goes through: replies stop taking
// data past kMaxReplyBytes (as soon as the length is announced or, without
// one, while they arrive), and requests marked kSendOnceAttribute are never
// sent a second time.
class CappedNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override;
};

// The value of a Content-Disposition parameter between double quotes. A
// quote or a line break in a file name would end the value or the header
// and let the name inject parameters or headers of its own, so they are
// percent-encoded as browsers do; everything else goes as UTF-8.
QByteArray quotedParameter(const QString &value);

// form-data; name="name" with body.
QHttpPart formField(const QString &name, const QByteArray &body);
// form-data; name="name"; filename="fileName", the body read from file.
QHttpPart fileField(const QString &name, const QString &fileName, QFile *file);

// The path with everything up to and including its last "/" removed.
QString baseName(const QString &path);

} // namespace HttpParts
