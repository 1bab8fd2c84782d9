// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/httpparts.h"

#include <QFile>
#include <QNetworkReply>
#include <QPointer>

namespace HttpParts {

namespace {

// Hands on the body of a request, and refuses to start over once any of it
// was read: Qt's HTTP layer rewinds the body before it sends a request again,
// and a body that cannot be rewound ends the request with ContentReSendError.
class SendOnceDevice : public QIODevice
{
public:
    SendOnceDevice(QIODevice *body, QObject *parent)
        : QIODevice(parent)
        , m_body(body)
    {
        // Unbuffered, so every read reaches readData() directly and m_started turns true only once
        // bytes have really been taken from the body.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_body ? m_body->size() : 0; }

    bool seek(qint64 pos) override
    {
        // Before the first byte is read, any seek is passed on to the body. Afterwards, only a
        // seek to the current position succeeds, so a rewind to 0 for a resend fails.
        if (m_started && pos != QIODevice::pos())
            return false;
        if (!m_body || !m_body->seek(pos))
            return false;
        return QIODevice::seek(pos);
    }

    bool reset() override
    {
        if (m_started)
            return false;
        return seek(0);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (!m_body)
            return -1;
        const qint64 n = m_body->read(data, maxSize);
        if (n > 0)
            m_started = true;
        return n;
    }

    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // Becomes null if the body device is destroyed; size() then gives 0 and reads fail.
    QPointer<QIODevice> m_body;
    bool m_started = false;
};

} // namespace

QNetworkReply *CappedNetworkAccessManager::createRequest(Operation op, const QNetworkRequest &request,
                                                         QIODevice *outgoingData)
{
    QIODevice *body = outgoingData;
    // The wrapper is parented to outgoingData, so it is deleted together with the body it reads.
    if (outgoingData && request.attribute(kSendOnceAttribute).toBool())
        body = new SendOnceDevice(outgoingData, outgoingData);
    QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, body);
    const auto refuse = [reply] {
        // The property is set before abort(), so a reply refused for its size can be told apart
        // from other aborted replies.
        reply->setProperty(kBodyTooLarge, true);
        reply->abort();
    };
    // An announced Content-Length over 33554432 bytes refuses the reply at once; for example, 40
    // MiB is aborted before any body is read. Without a length, the running count in
    // downloadProgress refuses it once it passes the cap.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes)
            refuse();
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [refuse](qint64 received, qint64) {
        if (received > kMaxReplyBytes)
            refuse();
    });
    return reply;
}

QByteArray quotedParameter(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // For example, a"b followed by a line feed becomes "a%22b%0A", quotes included.
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QHttpPart formField(const QString &name, const QByteArray &body)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
    part.setBody(body);
    return part;
}

QHttpPart fileField(const QString &name, const QString &fileName, QFile *file)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=" + quotedParameter(name) + "; filename=" + quotedParameter(fileName));
    part.setBodyDevice(file);
    return part;
}

QString baseName(const QString &path)
{
    // lastIndexOf() gives -1 when there is no slash, so the whole path is kept. A trailing slash
    // leaves an empty name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace HttpParts
