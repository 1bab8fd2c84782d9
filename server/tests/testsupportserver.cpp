// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tests/testsupportserver.h"

#include "testing/support/testutils.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

// Owns the network manager it creates here and deletes in the destructor; copying is deleted in
// the class, so one object owns it.
TestSupportServer::TestSupportServer(const QStringList &extraArgs, bool tls)
    : m_extraArgs(extraArgs)
    , m_tls(tls)
    , m_manager(new QNetworkAccessManager)
{
    // Merging stderr into stdout lets start() print everything the server said through one
    // readAll() when no port ever appears.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

TestSupportServer::~TestSupportServer()
{
    delete m_manager;
    // Shutdown is gentle first: terminate() asks the server to end, and only if it still runs
    // after 5 s is it killed, with a further bounded wait so the destructor cannot hang forever.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
}

QString TestSupportServer::dataDir() const
{
    // m_dir lives as long as the object, so this path stays the same across stop() and start() and
    // the stored data survives a restart.
    return m_dir.filePath(QStringLiteral("data"));
}

bool TestSupportServer::start()
{
    const QString portFile = m_dir.filePath(QStringLiteral("port"));
    // Removing the previous run's port file is needed: otherwise a restart would read the old port
    // at once and report success before the new server listens.
    QFile::remove(portFile);
    // Started again after stop(): the same port, as a restarted server has.
    const QString port = m_port ? QString::number(m_port) : QStringLiteral("0");
    QStringList args{QStringLiteral("--port"), port, QStringLiteral("--port-file"), portFile,
                     QStringLiteral("--data-dir"), dataDir(), QStringLiteral("--request-log"),
                     m_dir.filePath(QStringLiteral("requests.jsonl"))};
    args << m_extraArgs;
    m_process.start(TssTest::sourceDir() + QStringLiteral("/supportserver/tarvo-support-server"), args);
    // This only proves the executable launched; listening is proven by the port file below.
    if (!m_process.waitForStarted(10000)) {
        qWarning("tarvo-support-server did not start: %s", qPrintable(m_process.errorString()));
        return false;
    }
    QDeadlineTimer deadline(20000);
    // Polls every 50 ms for up to 20 s; a missing file, an empty one or text that is not a number
    // gives 0 and keeps the loop going.
    while (!deadline.hasExpired()) {
        QFile file(portFile);
        if (file.open(QIODevice::ReadOnly)) {
            m_port = quint16(file.readAll().trimmed().toUInt());
            if (m_port != 0)
                return true;
        }
        // A server that has exited will never write the file, so stop waiting and report its
        // output.
        if (m_process.state() == QProcess::NotRunning)
            break;
        // qWait processes events while waiting, so objects in the test thread keep running.
        QTest::qWait(50);
    }
    qWarning("tarvo-support-server is not listening:\n%s", m_process.readAll().constData());
    return false;
}

void TestSupportServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // kill() rather than terminate() gives the server no chance to shut down cleanly; m_port is
    // kept for the next start().
    m_process.kill();
    m_process.waitForFinished(5000);
}

QJsonValue TestSupportServer::control(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body,
                                      int *status)
{
    const QString scheme = m_tls ? QStringLiteral("https") : QStringLiteral("http");
    // The URL uses m_port, so control calls only reach the server after a successful start().
    QNetworkRequest request(QUrl(scheme + QStringLiteral("://127.0.0.1:") + portText() + pathAndQuery));
    // The control channel is test plumbing: the certificate checks that
    // matter are those of the client under test.
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // Only "GET" goes out without a body; every other method sends the body as compact JSON, "{}"
    // for the default empty object.
    QNetworkReply *reply = method == "GET"
        ? m_manager->get(request)
        : m_manager->sendCustomRequest(request, method, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The nested loop ends on finished or after 30 s, whichever comes first; the timer uses the
    // loop as context, so it is dropped with the loop.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // 0 when no HTTP answer came, since the attribute is then invalid.
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status)
        *status = httpStatus;
    // A body that is not JSON gives a null document, and the call then returns an empty object.
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
    if (!reply->isFinished())
        qWarning("control call %s %s got no answer", method.constData(), qPrintable(pathAndQuery));
    reply->deleteLater();
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

bool TestSupportServer::reset()
{
    int status = 0;
    control("POST", QStringLiteral("/_control/reset"), {}, &status);
    // Any status other than 200, 0 included, is reported as failure.
    return status == 200;
}

bool TestSupportServer::setFaults(const QJsonObject &faults)
{
    int status = 0;
    const QJsonValue answer = control("POST", QStringLiteral("/_control/faults"), faults, &status);
    if (status != 200)
        qWarning("faults refused: %s", QJsonDocument(answer.toObject()).toJson().constData());
    return status == 200;
}

QJsonArray TestSupportServer::requests(const QString &path, int count, int timeoutMs, const QString &kind)
{
    QJsonArray entries;
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("kind"), kind);
        if (!path.isEmpty())
            query.addQueryItem(QStringLiteral("path"), path);
        // Each round lets the server hold the call for at most 1000 ms or the time left; with
        // timeoutMs 5000, rounds wait 1000 ms, a round with 300 ms left sends 300, an expired
        // deadline sends 0.
        const int wait = int(qBound<qint64>(0, deadline.remainingTime(), 1000));
        query.addQueryItem(QStringLiteral("wait_ms"), QString::number(wait));
        entries = control("GET", QStringLiteral("/_control/requests?") + query.toString(QUrl::FullyEncoded))
                      .toArray();
        // Returns whatever the last round got once the deadline passes, possibly fewer than count
        // entries.
        if (entries.size() >= count || deadline.hasExpired())
            return entries;
        QTest::qWait(20);
    }
}

QJsonObject TestSupportServer::request(const QString &path, int timeoutMs)
{
    const QJsonArray entries = requests(path, 1, timeoutMs);
    if (entries.isEmpty()) {
        qWarning("no request for %s reached the server", qPrintable(path));
        return QJsonObject();
    }
    // With several matches, the last entry of the array is taken.
    return entries.last().toObject();
}

QJsonArray TestSupportServer::chatSockets(const QString &customerToken, int waitMs)
{
    QUrlQuery query;
    // Without a token the server is asked for every open socket; wait_ms goes through unchanged,
    // with no client-side retry.
    if (!customerToken.isEmpty())
        query.addQueryItem(QStringLiteral("customer_token"), customerToken);
    query.addQueryItem(QStringLiteral("wait_ms"), QString::number(waitMs));
    return control("GET", QStringLiteral("/_control/chat/sockets?") + query.toString(QUrl::FullyEncoded)).toArray();
}

bool TestSupportServer::push(const QJsonObject &request)
{
    int status = 0;
    control("POST", QStringLiteral("/_control/chat/push"), request, &status);
    return status == 200;
}

bool TestSupportServer::dropSockets(const QString &mode)
{
    int status = 0;
    control("POST", QStringLiteral("/_control/chat/drop"), QJsonObject{{QStringLiteral("mode"), mode}}, &status);
    return status == 200;
}

quint16 TestSupportServer::blackhole()
{
    // 0 when the call fails or the answer has no "port", since toInt() of an absent value is 0.
    return quint16(control("POST", QStringLiteral("/_control/blackhole")).toObject().value(QStringLiteral("port")).toInt());
}

QJsonObject TestSupportServer::ticket(qint64 id)
{
    return control("GET", QStringLiteral("/_control/tickets/") + QString::number(id)).toObject();
}

QList<qint64> TestSupportServer::tickets()
{
    QList<qint64> ids;
    // An answer that is not an array gives an empty list.
    for (const QJsonValue &id : control("GET", QStringLiteral("/_control/tickets")).toArray())
        ids.append(id.toVariant().toLongLong());
    return ids;
}
