// SPDX-License-Identifier: GPL-3.0-or-later
// The capture preview (what its switches attach) and the connectivity line
// (what it says and offers), against journal files in a temporary folder,
// the fake network service and the fake service manager.
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "testing/support/fakeservices.h"
#include "testing/support/journalfixture.h"
#include "testing/support/testutils.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {
// The fixture's entries: boot and times of TssTest::JournalFixture.
const QByteArray kFixtureBoot("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
// In microseconds, as Options::nowUsec takes it.
constexpr quint64 kFixtureStart = 1700000000000000ull;
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
} // namespace

class DiagnosticsWidgetsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // This stays empty when initTestCase skips for a missing tool.
    QString m_journalDir;

    // A QVERIFY failure inside this helper only returns from the helper; the caller carries on,
    // which is why toggles checks isReady itself.
    void prepare(CapturePreviewDialog &dialog, const QString &out)
    {
        IncidentCapture::Options options;
        options.journalDirectory = m_journalDir;
        options.bootId = kFixtureBoot;
        // Ten microseconds after the fixture's start time.
        options.nowUsec = kFixtureStart + 10;
        dialog.setCaptureOptions(options);
        Redactor::Identity id;
        id.userNames = {"jdoe42"};
        // Only a user name is given; no host names are set.
        dialog.setIdentity(id);
        dialog.setOutputFolder(out);
        // The spy is made before startCapture, so the captureReady signal cannot be missed.
        QSignalSpy ready(&dialog, &CapturePreviewDialog::captureReady);
        dialog.startCapture();
        QVERIFY(ready.wait(10000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        // A skip in initTestCase skips every test in the class.
        if (!TssTest::JournalFixture::available())
            QSKIP("systemd-journal-remote is missing");
        m_journalDir = m_dir.filePath(QStringLiteral("journal"));
        // The address appears in two messages and the MAC address in one; these are the counts the
        // toggles test expects.
        QVERIFY(TssTest::JournalFixture::writeJournal(
            TssTest::JournalFixture::fromMessages({"login of jdoe42 from 192.0.2.9",
                                                   "dhcp lease 192.0.2.9 for 3c:22:fb:a1:0e:9d",
                                                   "mail to jdoe42@example.org failed"}),
            m_journalDir));
    }

    // Each test starts from a freshly reset fake network service and service manager.
    void init() { QVERIFY(TssTest::FakeServices::reset()); }

    void toggles_data()
    {
        // The value is a Redactor::Kind cast to int, so a row can name the kind to switch off.
        QTest::addColumn<int>("off"); // the kind switched off, -1 none
        QTest::addColumn<QByteArray>("present");
        QTest::addColumn<QByteArray>("absent");
        // With every kind on, the user name and the address become numbered markers, and the raw
        // address must not appear anywhere.
        QTest::newRow("all replaced") << -1 << QByteArray("login of [user-1] from [ipv4-1]") << QByteArray("192.0.2.9");
        // With IPv4 off, the raw address stays while the MAC address is still replaced, and no
        // [ipv4-1] marker appears.
        QTest::newRow("IPv4 kept") << int(Redactor::IPv4) << QByteArray("dhcp lease 192.0.2.9 for [mac-1]")
                                   << QByteArray("[ipv4-1]");
        QTest::newRow("e-mail kept") << int(Redactor::Email) << QByteArray("mail to jdoe42@example.org failed")
                                     << QByteArray("[email-1]");
        QTest::newRow("user names kept") << int(Redactor::UserName) << QByteArray("login of jdoe42 from [ipv4-1]")
                                         << QByteArray("[user-1]");
    }

    void toggles()
    {
        QFETCH(int, off);
        QFETCH(QByteArray, present);
        QFETCH(QByteArray, absent);
        QTemporaryDir out;
        CapturePreviewDialog dialog;
        // An empty pixmap gives no screenshot to attach.
        dialog.setScreenshot(QPixmap());
        prepare(dialog, out.path());
        QVERIFY(dialog.isReady());
        // Every occurrence is counted: the same address appears in two messages, and both become
        // the same [ipv4-1] marker.
        QVERIFY(dialog.kindBox(Redactor::IPv4)->text().contains(QStringLiteral("(2)")));
        QVERIFY(dialog.kindBox(Redactor::Mac)->text().contains(QStringLiteral("(1)")));
        if (off >= 0)
            dialog.kindBox(Redactor::Kind(off))->setChecked(false);

        QString error;
        const QStringList files = dialog.writeConfirmed(&error);
        // Only the text file is written, since the screenshot was never chosen.
        QCOMPARE(files.size(), 1);
        QFile file(files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray attached = file.readAll();
        // On failure, the attached text is printed to show what was written instead.
        QVERIFY2(attached.contains(present), attached.constData());
        QVERIFY2(!attached.contains(absent), attached.constData());
        // The failed unit comes from the fake service manager, not from the journal.
        QVERIFY(attached.contains("Failed units: 1\n  cups.service"));
        // The preview shows what is attached.
        const QString shown = dialog.previewView()->toPlainText();
        // The preview must agree with the file: same present text, same absent text.
        QVERIFY(shown.contains(QString::fromUtf8(present)));
        QVERIFY(!shown.contains(QString::fromUtf8(absent)));
    }

    void screenshotOnlyWhenChosen()
    {
        QTemporaryDir out;
        CapturePreviewDialog dialog;
        QPixmap shot(320, 200);
        shot.fill(Qt::darkCyan);
        dialog.setScreenshot(shot);
        prepare(dialog, out.path());
        QString error;
        // A screenshot was set but its box starts unchecked, so only the text file is written.
        QCOMPARE(dialog.writeConfirmed(&error).size(), 1);
        dialog.screenshotBox()->setChecked(true);
        // A second write into the same folder succeeds, and now also writes the picture.
        const QStringList files = dialog.writeConfirmed(&error);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.last().endsWith(QStringLiteral("-screen.png")));
        // The picture keeps the size it was given; it is not scaled to the thumbnail.
        QCOMPARE(QImage(files.last()).size(), QSize(320, 200));
    }

    void unwritableFolder_saysWhy()
    {
        CapturePreviewDialog dialog;
        // The capture itself still succeeds, because only the output folder cannot be created.
        prepare(dialog, QStringLiteral("/proc/no-such/folder"));
        QString error;
        QVERIFY(dialog.writeConfirmed(&error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void notice_data()
    {
        QTest::addColumn<uint>("connectivity");
        // When true, the probe port is closed before the check, so the connection is refused.
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("signIn");
        QTest::addColumn<QString>("reachableSentence");
        // This is a portal with an open port: only here is the sign-in button expected.
        QTest::newRow("portal") << 2u << false << QStringLiteral("sign in") << true << QString();
        QTest::newRow("refused") << 4u << true << QStringLiteral("refuses") << false << QString();
        QTest::newRow("no network") << 1u << false << QStringLiteral("not connected") << false << QString();
        QTest::newRow("reachable") << 4u << false << QStringLiteral("works now") << false << QString();
        QTest::newRow("reachable, the place's own words")
            << 4u << false << QStringLiteral("chat's connection") << false
            << QStringLiteral("The server answers, but the chat's connection is not back yet.");
        // With the port closed, the refusal sentence wins even though the place's own sentence is
        // set.
        QTest::newRow("the place's words only when reachable")
            << 4u << true << QStringLiteral("refuses") << false
            << QStringLiteral("The server answers, but the chat's connection is not back yet.");
    }

    void notice()
    {
        QFETCH(uint, connectivity);
        QFETCH(bool, closedPort);
        QFETCH(QString, words);
        QFETCH(bool, signIn);
        QFETCH(QString, reachableSentence);
        QVERIFY(TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), kNetworkManager,
                                                   QStringLiteral("/org/freedesktop/NetworkManager"), kNetworkManager,
                                                   QStringLiteral("Connectivity"), QVariant::fromValue(connectivity)));
        QTcpServer probe;
        // Listening first yields a free port; when closedPort is set, closing it leaves nothing
        // there to answer.
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        if (closedPort)
            probe.close();
        // An open port answers the ping as the support server does.
        connect(&probe, &QTcpServer::newConnection, &probe, [&probe] {
            // The loop drains every pending connection, including the one the "Check again" click
            // makes.
            while (QTcpSocket *client = probe.nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [client] {
                    // The request is read and thrown away; any request gets the same reply.
                    client->readAll();
                    // Content-Length 2 matches the "{}" body, and Connection: close matches the
                    // disconnect that follows.
                    client->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                  "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
                    client->disconnectFromHost();
                });
            }
        });
        ConnectivityNotice notice;
        notice.setReachableSentence(reachableSentence);
        notice.setTarget({QStringLiteral("127.0.0.1"), port, false});
        QSignalSpy shown(&notice, &ConnectivityNotice::verdictShown);
        notice.checkNow();
        // The button is disabled at once, before the check finishes.
        QVERIFY(!notice.checkAgainButton()->isEnabled());
        QVERIFY(shown.wait(5000));
        QVERIFY2(notice.text().contains(words), qPrintable(notice.text()));
        // The notice is never shown, so isVisibleTo(&notice) tests the button's own hidden flag
        // where isVisible would always be false.
        QCOMPARE(notice.signInButton()->isVisibleTo(&notice), signIn);
        QVERIFY(notice.checkAgainButton()->isEnabled());
        QSignalSpy acted(&notice, &ConnectivityNotice::userActed);
        // The click emits userActed and starts a second check; the second wait confirms that a
        // second verdict arrives.
        notice.checkAgainButton()->click();
        QCOMPARE(acted.count(), 1);
        QVERIFY(shown.wait(5000));
    }
};

QTEST_MAIN(DiagnosticsWidgetsTest)
#include "diagnosticswidgets_test.moc"
