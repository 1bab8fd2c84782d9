// SPDX-License-Identifier: GPL-3.0-or-later
// A stuck agent never freezes the window: the main window's three agent
// calls return at once, and the window handles events while the agent
// keeps every call waiting.
#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/contract.h"
#include "common/tests/messagecapture.h"
#include "supportdata/devicetree.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QtTest>

// Owns the agent's name on its own connection and takes every call without
// ever answering it.
class StuckAgent : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.halvin.serviceandsupport.agent")

public:
    int calls = 0;

public Q_SLOTS:
    void updateDeviceTreeFile(const QByteArray &) { hold(); }
    void updateCustomFile(const QByteArray &) { hold(); }
    void downloadQRCode(const QString &, const QString &, const QByteArray &, bool) { hold(); }

private:
    void hold()
    {
        ++calls;
        setDelayedReply(true);   // and no reply follows
    }
};

class HungAgentTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void agentCalls_returnAtOnce();

private:
    StuckAgent m_agent;
};

void HungAgentTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    Startup::initIconTheme();
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, QStringLiteral("stuck-agent"));
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerObject(QString::fromLatin1(Contract::kAgentBusPath), &m_agent, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(QString::fromLatin1(Contract::kAgentBusName)));
}

void HungAgentTest::agentCalls_returnAtOnce()
{
    MainWindow window{QString(), QString()};
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QElapsedTimer clock;
    clock.start();
    window.slotWriteDeviceJsonFile(R"({"max_categories": []})");
    window.slotCustomerInfo("[]");
    Q_EMIT Devicetree::instance()->saveFileQRCode(QStringLiteral("a-b-c"), QStringLiteral("1-x.png"), "png", true);
    QVERIFY2(clock.elapsed() < 2000, "an agent call waited for the agent's answer");

    // All three reached the agent, which is still sitting on them, and the
    // window goes on handling its events meanwhile.
    QTRY_COMPARE(m_agent.calls, 3);
    bool ticked = false;
    QTimer::singleShot(50, &window, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(window.isVisible());
}

QTEST_MAIN(HungAgentTest)
#include "hungagent_test.moc"
