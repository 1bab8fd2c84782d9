// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the API client's reply handler: a finished reply of
// any route ("agents", "getDeviceTree", "createticker", "turn_agent", ...,
// or a name no route has) with any body, as a server could send it.  The
// first byte picks the route and whether the reply failed on the network;
// the rest is the body.  The reply is handed to the client exactly as its
// network manager would hand it over.
#include "server/fuzz/fuzzclient.h"

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkReply>
#include <QUrl>

#include <cstdint>
#include <cstring>

namespace {

const char *const kRoutes[] = {
    "/api/getDeviceTree", "/api/agents",       "/api/serviceUrl",      "/api/agentinfo",
    "/api/createuser",    "/api/createticker", "/im/v1/uploadfile",    "/im/v1/urobot_session",
    "/im/v1/turn_agent",  "/im/v1/session",    "/im/v1/answer_appraise", "/static/avatar/user.png",
    "/api/%67etDeviceTree", "/api/agents/",    "/",                    "/im/v1/dl/k/x.png",
};

// A finished reply holding a fixed body, as the network manager delivers one.
class CannedReply : public QNetworkReply
{
public:
    CannedReply(const QUrl &url, const QByteArray &body, bool failed)
        : m_body(body)
    {
        setUrl(url);
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        if (failed)
            setError(QNetworkReply::ContentNotFoundError, QStringLiteral("Not Found"));
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, failed ? 404 : 200);
        setFinished(true);
    }

    void abort() override {}
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return m_body.size() - m_pos + QNetworkReply::bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_body.size()) - m_pos);
        if (n <= 0)
            return -1;
        std::memcpy(data, m_body.constData() + m_pos, size_t(n));
        m_pos += n;
        return n;
    }

private:
    QByteArray m_body;
    qint64 m_pos = 0;
};

DSocketClient *client = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    client = fuzzClient(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray body(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QUrl url(QStringLiteral("http://127.0.0.1:9") + QLatin1String(kRoutes[selector % std::size(kRoutes)])
                   + QStringLiteral("?uname=&timestamp=4294967295&sign=0"));

    auto *reply = new CannedReply(url, body, (selector & 0x80) != 0);
    QMetaObject::invokeMethod(client, "requestFinished", Qt::DirectConnection, Q_ARG(QNetworkReply *, reply));
    // The handler releases the reply with deferred deletion; queued signals
    // to nobody cost nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    return 0;
}
