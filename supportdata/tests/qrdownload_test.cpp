// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetree.h"

#include "common/tests/messagecapture.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

namespace {

// Image bytes with everything a text-minded transfer would mangle: NULs,
// CR LF, high bytes; large enough to arrive in several reads.
QByteArray imageBytes()
{
    QByteArray data("\x89PNG\r\n\x1a\n", 8);
    for (int i = 0; i < 200000; ++i)
        data.append(char((i * 7919) % 256));
    return data;
}

// Just enough HTTP/1.1 for the download: answers by path, one request per
// connection, in the test's own thread (runDownload's waiting runs it).
//   /img.png      200 with imageBytes()
//   /empty.png    200 with no body
//   /moved.png    302 to /img.png
//   /missing.png  404
//   /hang.png     reads the request, never answers
//   /trickle.png  promises 1000 bytes, sends one every 50 ms
//   /bound.png    200 with exactly the image bound
//   /large.png    200 announcing one byte over the image bound
//   /endless.png  200 without a length, 64 KiB every 10 ms until closed
//   /tofile.png   302 to a file: address (fileTarget)
//   /tohttp.png   302 to an http: address (for https clients)
class TinyHttpServer : public QTcpServer
{
public:
    TinyHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                // Takes a trickle's timer along, so nothing writes to a closed socket later.
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    m_buffers.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }

    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path));
    }

    QStringList requestedPaths;
    QString fileTarget;

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QByteArray path = buffer.split(' ').value(1);
        buffer.clear();   // requests carry no body
        requestedPaths << QString::fromLatin1(path);
        if (path == "/img.png") {
            reply(socket, "200 OK", imageBytes());
        } else if (path == "/empty.png") {
            reply(socket, "200 OK", QByteArray());
        } else if (path == "/moved.png") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: /img.png\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (path == "/missing.png") {
            reply(socket, "404 Not Found", "no such image");
        } else if (path == "/bound.png") {
            reply(socket, "200 OK", QByteArray(int(Devicetree::kMaxImageBytes), 'b'));
        } else if (path == "/large.png") {
            reply(socket, "200 OK", QByteArray(int(Devicetree::kMaxImageBytes) + 1, 'l'));
        } else if (path == "/endless.png") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(64 << 10, 'e')); });
            timer->start(10);
        } else if (path == "/tofile.png") {
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + QUrl::fromLocalFile(fileTarget).toEncoded()
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (path == "/trickle.png") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 1000\r\n\r\n");
            auto *timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [socket] { socket->write("x"); });
            timer->start(50);
        }
        // "/hang.png" and anything else: silence.
    }

    static void reply(QTcpSocket *socket, const QByteArray &status, const QByteArray &body)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: image/png\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// A port nothing listens on.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Starts one download and waits for its end; the download itself returns at
// once.  Gives whether the image arrived (false also when it never ended).
bool runDownload(Devicetree &tree, const QString &url, const QString &qrCodeType, const QString &saveName,
                 bool delCacheFile)
{
    bool finished = false;
    bool result = false;
    tree.downloadQRCode(url, qrCodeType, saveName, delCacheFile, &tree, [&](bool ok) {
        finished = true;
        result = ok;
    });
    QElapsedTimer clock;
    clock.start();
    while (!finished && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return finished && result;
}

// A failed download hands nothing on and says so once in the log.
void verifyDownloadFails(Devicetree &tree, const QString &url)
{
    QSignalSpy saved(&tree, &Devicetree::saveFileQRCode);
    MessageCapture capture;
    QVERIFY(!runDownload(tree, url, "A-B-C", "1-x.png", true));
    QCOMPARE(saved.count(), 0);
    QCOMPARE(capture.warnings(), QStringList{"download QRcode fail"});
}

} // namespace

class QrDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void download_success_emitsExactBytes_data();
    void download_success_emitsExactBytes();
    void download_threeArgumentSignalReceivesToo();
    void download_failure_logsAndEmitsNothing_data();
    void download_failure_logsAndEmitsNothing();
    void download_notFromTheWeb_refused_data();
    void download_notFromTheWeb_refused();
    void download_sizeBound_data();
    void download_sizeBound();
    void download_neverFinishing_endsByTimeout_data();
    void download_neverFinishing_endsByTimeout();
    void download_returnsAtOnce();
    void download_storeGone_nothingFollows();
    void download_tlsCheckSkippedOnlyForExplicitServer();

private:
    TinyHttpServer m_server;
};

void QrDownloadTest::initTestCase()
{
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
}

void QrDownloadTest::download_success_emitsExactBytes_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("delCacheFile");
    QTest::newRow("image, first of a set") << "/img.png" << imageBytes() << true;
    QTest::newRow("image, later of a set") << "/img.png" << imageBytes() << false;
    QTest::newRow("redirect followed") << "/moved.png" << imageBytes() << true;
    QTest::newRow("empty body") << "/empty.png" << QByteArray() << false;
}

void QrDownloadTest::download_success_emitsExactBytes()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, delCacheFile);
    Devicetree tree;
    QSignalSpy saved(&tree, &Devicetree::saveFileQRCode);
    MessageCapture capture;

    QVERIFY(runDownload(tree, m_server.url(path.toLatin1().constData()), "System-Desktop-Install", "1-Leaf.png",
                        delCacheFile));

    QCOMPARE(saved.count(), 1);
    const QList<QVariant> args = saved.takeFirst();
    QCOMPARE(args.at(0).toString(), QStringLiteral("System-Desktop-Install"));
    QCOMPARE(args.at(1).toString(), QStringLiteral("1-Leaf.png"));
    QCOMPARE(args.at(2).toByteArray(), bytes);
    QCOMPARE(args.at(3).toBool(), delCacheFile);
    QCOMPARE(capture.warnings(), QStringList{});
}

void QrDownloadTest::download_threeArgumentSignalReceivesToo()
{
    Devicetree tree;
    QSignalSpy saved(&tree, SIGNAL(saveFileQRCode(QString, QString, QByteArray)));
    QVERIFY(saved.isValid());
    QVERIFY(runDownload(tree, m_server.url("/img.png"), "A-B-C", "2-x.png", false));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().at(2).toByteArray(), imageBytes());
}

void QrDownloadTest::download_failure_logsAndEmitsNothing_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("HTTP 404") << m_server.url("/missing.png");
    QTest::newRow("connection refused") << QStringLiteral("http://127.0.0.1:%1/img.png").arg(closedPort());
    QTest::newRow("empty url") << QString();
    QTest::newRow("not a url") << QStringLiteral("::not a url::");
    QTest::newRow("unknown scheme") << QStringLiteral("gopher://127.0.0.1/img.png");
}

void QrDownloadTest::download_failure_logsAndEmitsNothing()
{
    QFETCH(QString, url);
    Devicetree tree;
    verifyDownloadFails(tree, url);
}

void QrDownloadTest::download_notFromTheWeb_refused_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("asked");   // whether the test server sees a request
    QTest::newRow("file address") << QStringLiteral("file://%1") << false;
    QTest::newRow("file address, upper-case scheme") << QStringLiteral("FILE://%1") << false;
    QTest::newRow("data address") << QStringLiteral("data:image/png;base64,iVBORw0KGgo=") << false;
    QTest::newRow("resource address") << QStringLiteral("qrc:/tss/qr.png") << false;
    QTest::newRow("redirect to a file address") << m_server.url("/tofile.png") << true;
}

// A file only the user may read must never reach the agent, which would
// store it where everyone can read it.
void QrDownloadTest::download_notFromTheWeb_refused()
{
    QFETCH(QString, url);
    QFETCH(bool, asked);
    TssTest::ScopedTempDir dir;
    QVERIFY(dir.isValid());
    const QString secret = dir.filePath("secret");
    {
        QFile file(secret);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("only for the user");
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    m_server.fileTarget = secret;
    m_server.requestedPaths.clear();
    Devicetree tree;

    verifyDownloadFails(tree, url.contains(QLatin1String("%1")) ? url.arg(secret) : url);

    QCOMPARE(!m_server.requestedPaths.isEmpty(), asked);
}

void QrDownloadTest::download_sizeBound_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stored");
    QTest::newRow("image at the bound") << "/bound.png" << true;
    QTest::newRow("announced one byte over") << "/large.png" << false;
    QTest::newRow("endless body without a length") << "/endless.png" << false;
}

void QrDownloadTest::download_sizeBound()
{
    QFETCH(QString, path);
    QFETCH(bool, stored);
    Devicetree tree;
    QSignalSpy saved(&tree, &Devicetree::saveFileQRCode);
    MessageCapture capture;
    QElapsedTimer clock;
    clock.start();

    QCOMPARE(runDownload(tree, m_server.url(path.toLatin1().constData()), "A-B-C", "1-x.png", true), stored);

    if (stored) {
        QCOMPARE(saved.count(), 1);
        QCOMPARE(saved.first().at(2).toByteArray().size(), int(Devicetree::kMaxImageBytes));
        QCOMPARE(capture.warnings(), QStringList{});
    } else {
        QCOMPARE(saved.count(), 0);
        QCOMPARE(capture.warnings(), QStringList{"download QRcode fail"});
        // Ended by the bound, not by the time-out.
        QVERIFY2(clock.elapsed() < Devicetree::kDefaultDownloadTimeoutMs - 2000,
                 qPrintable(QString::number(clock.elapsed())));
    }
}

void QrDownloadTest::download_neverFinishing_endsByTimeout_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("never answers") << "/hang.png";
    QTest::newRow("trickles for ever") << "/trickle.png";
}

void QrDownloadTest::download_neverFinishing_endsByTimeout()
{
    QFETCH(QString, path);
    Devicetree tree;
    tree.setDownloadTimeout(400);
    QElapsedTimer clock;
    clock.start();

    verifyDownloadFails(tree, m_server.url(path.toLatin1().constData()));

    // Only that it returns at all matters; the bound is far from the limit.
    QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(m_server.requestedPaths.contains(path));
}

// The page must never wait on the network: the call returns before the
// server has even been asked, and the image follows from the event loop.
void QrDownloadTest::download_returnsAtOnce()
{
    Devicetree tree;
    QSignalSpy saved(&tree, &Devicetree::saveFileQRCode);
    m_server.requestedPaths.clear();
    tree.downloadQRCode(m_server.url("/img.png"), "A-B-C", "1-x.png", false);
    QCOMPARE(saved.count(), 0);
    QVERIFY(m_server.requestedPaths.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 30000);
    QCOMPARE(saved.first().at(2).toByteArray(), imageBytes());
}

// A store that goes away with a download in flight takes it along: nothing
// is emitted or called back afterwards.
void QrDownloadTest::download_storeGone_nothingFollows()
{
    bool called = false;
    {
        Devicetree tree;
        tree.downloadQRCode(m_server.url("/hang.png"), "A-B-C", "1-x.png", false, nullptr,
                            [&called](bool) { called = true; });
        QTest::qWait(50);
    }
    QTest::qWait(100);
    QVERIFY(!called);
}

// Against the reference server in TLS mode with a certificate of a throw-away
// CA that nothing trusts: the configured server keeps the check (and fails),
// a server given on the command line skips it.
void QrDownloadTest::download_tlsCheckSkippedOnlyForExplicitServer()
{
    const QString serverProgram = TssTest::sourceDir() + "/supportserver/tarvo-support-server";
    const QString makeCa = TssTest::sourceDir() + "/supportserver/tls/make-test-ca.sh";
    if (!QFile::exists(serverProgram) || !QFile::exists(makeCa))
        QSKIP("reference server not in the checkout");
    TssTest::ScopedTempDir dir;
    QVERIFY(dir.isValid());
    const TssTest::ProcessResult ca = TssTest::runProgram(makeCa, {dir.filePath("tls")});
    QVERIFY2(ca.succeeded(), ca.standardError.constData());

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(serverProgram, {"--tls", "--cert", dir.filePath("tls/server.pem"), "--key",
                                 dir.filePath("tls/server.key"), "--port", "0", "--port-file", dir.filePath("port"),
                                 "--no-control"});
    QVERIFY(server.waitForStarted());
    auto stopServer = qScopeGuard([&server] {
        server.terminate();
        if (!server.waitForFinished(5000))
            server.kill();
    });
    QTRY_VERIFY_WITH_TIMEOUT(!dir.readFile("port").trimmed().isEmpty() || server.state() != QProcess::Running, 20000);
    const QString port = QString::fromLatin1(dir.readFile("port").trimmed());
    QVERIFY2(!port.isEmpty(), "reference server did not start");
    const QString url = "https://127.0.0.1:" + port + "/qrcode/accounts.png";

    {
        Devicetree tree;
        verifyDownloadFails(tree, url);
        if (QTest::currentTestFailed())
            return;
    }
    {
        Devicetree tree;
        tree.setServer("127.0.0.1", port);
        QSignalSpy saved(&tree, &Devicetree::saveFileQRCode);
        QVERIFY(runDownload(tree, url, "A-B-C", "1-x.png", true));
        QCOMPARE(saved.count(), 1);
        QVERIFY(saved.first().at(2).toByteArray().startsWith("\x89PNG\r\n\x1a\n"));
    }
}

QTEST_GUILESS_MAIN(QrDownloadTest)
#include "qrdownload_test.moc"
