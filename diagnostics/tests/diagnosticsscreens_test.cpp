// SPDX-License-Identifier: GPL-3.0-or-later
// The connectivity line for every cause, as the user sees it, and the capture
// preview; light and dark. Each state is reached for real (fake network
// service, reference server, journal files) and saved as a picture in
// build/diagnostics/tests/screenshots/ for review.
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "htk/guiapplicationhelper.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/fakeservices.h"
#include "testing/support/journalfixture.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using Verdict = ConnectivityCheck::Verdict;

namespace {
// The same name serves as the bus name and as the interface name when the property is set below.
const QString kNm = QStringLiteral("org.freedesktop.NetworkManager");

// Sets the fake service's Connectivity property first, then its state; because of &&, the state is
// not set when setting the property fails, and false is returned.
bool setNetwork(uint state, uint connectivity)
{
    return TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), kNm,
                                              QStringLiteral("/org/freedesktop/NetworkManager"), kNm,
                                              QStringLiteral("Connectivity"), QVariant::fromValue(connectivity))
        && TssTest::FakeServices::setNetworkState(state);
}

QString shotDir()
{
    // This is under the build folder; mkpath succeeds when the folder already exists, so every row
    // can call it.
    const QString dir = TssTest::binaryDir() + QStringLiteral("/diagnostics/tests/screenshots");
    QDir().mkpath(dir);
    return dir;
}
} // namespace

class DiagnosticsScreensTest : public QObject
{
    Q_OBJECT

private:
    // One reference server serves every row; it is started once and reset before each row.
    std::unique_ptr<TestSupportServer> m_server;
    // This folder lives as long as the test object, so the journal written by the first capture
    // row is reused by the second.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        QVERIFY(TssTest::FakeServices::available());
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());
    }

    void init()
    {
        // The fake services and the server's faults are both reset, so one row's network state or
        // route fault does not carry into the next row.
        QVERIFY(TssTest::FakeServices::reset());
        QVERIFY(m_server->reset());
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<bool>("dark");
        const QList<QPair<QString, Verdict>> causes = {
            {QStringLiteral("offline"), Verdict::Offline},
            {QStringLiteral("portal"), Verdict::Portal},
            {QStringLiteral("limited"), Verdict::LimitedNetwork},
            {QStringLiteral("unresolvable"), Verdict::NameNotResolved},
            {QStringLiteral("refused"), Verdict::ConnectionRefused},
            {QStringLiteral("silent"), Verdict::ServerSilent},
            {QStringLiteral("503"), Verdict::ServerError},
            {QStringLiteral("no-agent"), Verdict::NoAgentFree},
            {QStringLiteral("reachable"), Verdict::Reachable},
        };
        // Each cause gives two rows, light and dark, named like "portal-dark": 18 rows from the
        // nine causes.
        for (const auto &c : causes) {
            QTest::addRow("%s-light", qPrintable(c.first)) << c.first << c.second << false;
            QTest::addRow("%s-dark", qPrintable(c.first)) << c.first << c.second << true;
        }
    }

    void verdicts()
    {
        QFETCH(QString, cause);
        QFETCH(Verdict, verdict);
        QFETCH(bool, dark);
        Htk::GuiApplicationHelper::instance()->setPaletteType(dark ? Htk::GuiApplicationHelper::DarkType
                                                                   : Htk::GuiApplicationHelper::LightType);
        ConnectivityCheck::Target target{m_server->host(), m_server->port(), false};
        // Zero for every cause except no-agent, which sets its own answer below.
        int agent = 0;
        QTcpServer probe;
        if (cause == QLatin1String("offline")) {
            // The offline, portal and limited rows change only what the fake network service
            // reports; the target stays the working reference server.
            QVERIFY(setNetwork(20, 1));
        } else if (cause == QLatin1String("portal")) {
            QVERIFY(setNetwork(60, 2));
        } else if (cause == QLatin1String("limited")) {
            QVERIFY(setNetwork(60, 3));
        } else if (cause == QLatin1String("unresolvable")) {
            // A name under the .invalid top-level domain never resolves, which gives the
            // NameNotResolved verdict.
            target.host = QStringLiteral("support.tss-test.invalid");
        } else if (cause == QLatin1String("refused")) {
            // The system hands out a free port, and closing it straight away leaves nothing
            // listening there, so the connection is refused; a fixed port number could be in use.
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            target.port = probe.serverPort();
            probe.close();
        } else if (cause == QLatin1String("silent")) {
            // With this fault the server accepts the ping but never answers it.
            QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"hang": true}}})").object()));
        } else if (cause == QLatin1String("503")) {
            QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"status": 503}}})").object()));
        } else if (cause == QLatin1String("no-agent")) {
            // This is the agent answer passed to the check through setAgentAnswer below.
            agent = 2001;
        }

        QWidget page;
        // A fixed width gives every picture the same width, so the sentences wrap in the same way
        // and the pictures can be compared.
        page.setFixedWidth(620);
        auto *layout = new QVBoxLayout(&page);
        auto *notice = new ConnectivityNotice(&page);
        notice->setTarget(target);
        notice->setAgentAnswer(agent);
        layout->addWidget(notice);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The spy is made before checkNow, so a result that arrives quickly is still recorded.
        QSignalSpy shown(notice, &ConnectivityNotice::verdictShown);
        notice->checkNow();
        // The silent row passes only if the check gives up and reports within this 5-second bound.
        QVERIFY(shown.wait(5000));
        // The signal's first argument carries the Result whose verdict is compared.
        QCOMPARE(shown.first().first().value<ConnectivityCheck::Result>().verdict, verdict);
        // The page is shown, so isVisible reflects the notice's own choice; only the portal row
        // may offer the sign-in page.
        QCOMPARE(notice->signInButton()->isVisible(), verdict == Verdict::Portal);
        QVERIFY(!notice->checkAgainButton()->accessibleName().isEmpty());
        // The short wait lets pending paint events run before the grab.
        QTest::qWait(50);
        // The file is named after the cause and the palette, e.g. verdict-503-dark.png.
        QVERIFY(page.grab().save(shotDir() + QStringLiteral("/verdict-%1-%2.png").arg(cause, dark ? "dark" : "light")));
    }

    void capturePreview_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void capturePreview()
    {
        QFETCH(bool, dark);
        // The skip happens per row, so a machine without the tool skips both palettes.
        if (!TssTest::JournalFixture::available())
            QSKIP("systemd-journal-remote is missing");
        Htk::GuiApplicationHelper::instance()->setPaletteType(dark ? Htk::GuiApplicationHelper::DarkType
                                                                   : Htk::GuiApplicationHelper::LightType);
        const QString journal = m_dir.filePath(QStringLiteral("journal"));
        // Only the first row writes the journal; the second row finds system.journal there and
        // reuses it.
        if (!QFileInfo::exists(journal + QStringLiteral("/system.journal"))) {
            // The messages mix a user name, addresses, a home path, a failed unit and a mail
            // address, so several kinds of replacement have something to mark.
            QVERIFY(TssTest::JournalFixture::writeJournal(
                TssTest::JournalFixture::fromMessages({
                    "Accepted publickey for jdoe42 from 192.168.1.20 port 51234 ssh2",
                    "wlp2s0: authenticated with 3c:22:fb:a1:0e:9d",
                    "dhcp6 (wlp2s0): new address 2001:db8::7:1",
                    "Failed to open /home/jdoe42/.cache/thumbnails/large/x.png: No such file or directory",
                    "cups.service: Main process exited, code=exited, status=1/FAILURE",
                    "mail from jdoe42@example.org queued",
                }),
                journal));
        }
        CapturePreviewDialog dialog;
        IncidentCapture::Options options;
        options.journalDirectory = journal;
        // These are the same boot and start time as the widgets test's fixture constants.
        options.bootId = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        options.nowUsec = 1700000000000000ull + 100;
        dialog.setCaptureOptions(options);
        Redactor::Identity id;
        id.userNames = {"jdoe42"};
        id.hostNames = {"fixture"};
        dialog.setIdentity(id);
        dialog.setOutputFolder(m_dir.filePath(QStringLiteral("out")));
        // A fixed, single-colour pixmap makes the thumbnail the same on every run.
        QPixmap shot(640, 400);
        shot.fill(QColor(0x2b, 0x6c, 0xb0));
        dialog.setScreenshot(shot);
        // The spy is made before startCapture, so the captureReady signal cannot be missed.
        QSignalSpy ready(&dialog, &CapturePreviewDialog::captureReady);
        dialog.startCapture();
        dialog.show();
        QVERIFY(ready.wait(10000));
        // Host names are switched off and the screenshot is switched on, so the picture shows both
        // a kind that is kept and an attached screenshot.
        dialog.kindBox(Redactor::HostName)->setChecked(false);
        dialog.screenshotBox()->setChecked(true);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100);
        QVERIFY(dialog.grab().save(shotDir() + QStringLiteral("/capture-preview-%1.png").arg(dark ? "dark" : "light")));
        // The box's label carries the number found in parentheses; this is checked after the grab,
        // so the picture is saved even when this fails.
        QVERIFY(dialog.kindBox(Redactor::UserName)->text().contains(QStringLiteral("(1)")));
    }
};

QTEST_MAIN(DiagnosticsScreensTest)
#include "diagnosticsscreens_test.moc"
