// SPDX-License-Identifier: GPL-3.0-or-later
// The fake desktop services answer the members the programs use, with the
// types the real daemons publish, and every control of FakeServices is seen
// by an ordinary Qt D-Bus client as property change and signal.

#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

using namespace TssTest;

namespace {

// Collects every D-Bus signal it is connected to.
class SignalRecorder : public QObject
{
    Q_OBJECT

public:
    // Argument lists of the received signals, one per signal, in arrival order.
    QList<QVariantList> received;

public Q_SLOTS:
    // Taking the whole QDBusMessage lets one slot record signals of any signature.
    void onSignal(const QDBusMessage &message)
    {
        received << message.arguments();
        // Lets a QSignalSpy wait for the next signal instead of polling received.
        Q_EMIT arrived();
    }

Q_SIGNALS:
    void arrived();
};

// Any name other than "system" selects the session bus.
QDBusConnection bus(const QString &which)
{
    return which == QLatin1String("system") ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

// Unwraps a{sv} received inside a variant or as a raw argument.
QVariantMap toMap(const QVariant &value)
{
    // A Properties.Get reply wraps the value in a QDBusVariant, and a demarshalled a{sv} arrives
    // as a QDBusArgument that needs qdbus_cast; a value already converted goes straight to toMap.
    QVariant v = value;
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    if (v.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
    return v.toMap();
}

QVariantMap userInfo()
{
    // Read through Properties.Get instead of a proxy, so the map comes back in its D-Bus form and
    // toMap unwraps it.
    QDBusInterface props(QStringLiteral("com.halvin.halvinid"), QStringLiteral("/com/halvin/halvinid"),
                         QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    const QDBusMessage reply = props.call(QStringLiteral("Get"), QStringLiteral("com.halvin.halvinid"),
                                          QStringLiteral("UserInfo"));
    // A failed call has no arguments, so value(0) is an invalid variant and the result is an empty
    // map.
    return toMap(reply.arguments().value(0));
}

// Service, interface, application id and the two configuration names shared by the config tests.
const QString configService = QStringLiteral("org.desktopspec.ConfigManager");
const QString configInterface = QStringLiteral("org.desktopspec.ConfigManager.Manager");
const QString appId = QStringLiteral("org.halvin.tarvo-service-support");
const QString guiConfig = QStringLiteral("org.halvin.tarvo-service-support.gui");
const QString agentConfig = QStringLiteral("org.halvin.tarvo-service-support.agent");

// Returns the whole reply so tests can tell an error reply from a normal one.
QDBusMessage acquire(const QString &name)
{
    QDBusInterface manager(configService, QStringLiteral("/"), QStringLiteral("org.desktopspec.ConfigManager"),
                           QDBusConnection::systemBus());
    // The third argument to acquireManager is left empty in every call here.
    return manager.call(QStringLiteral("acquireManager"), appId, name, QString());
}

QString acquirePath(const QString &name)
{
    // An error reply yields an empty path.
    return acquire(name).arguments().value(0).value<QDBusObjectPath>().path();
}

QVariant configValue(const QString &path, const QString &key)
{
    QDBusInterface config(configService, path, configInterface, QDBusConnection::systemBus());
    const QDBusMessage reply = config.call(QStringLiteral("value"), key);
    // The value comes as a QDBusVariant; unwrapping gives the plain QVariant the tests compare, or
    // an invalid one on error.
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

} // namespace

// Test cases for the fake services; each one starts from the state restored by init().
class FakeServicesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void propertiesHaveTheDaemonsTypes_data();
    void propertiesHaveTheDaemonsTypes();
    void networkStateChangeIsSeen();
    void configValuesAndChanges();
    void configOverridesOneConfiguration();
    void configAcquireCanFail();
    void appearanceChangeIsSeen();
    void accountSignInAndOut();
    void accountLoginAndLogoutCalls();
    void developerMode();
    void serviceCanLeaveTheBus();
    void resetRestoresTheStartState();
};

void FakeServicesTest::initTestCase()
{
    // Skips the whole test before any bus is touched when not in the sandbox.
    TSS_REQUIRE_SANDBOX();
    QVERIFY(FakeServices::available());
}

void FakeServicesTest::init()
{
    // Reset before each test function, so changes made by one test do not reach the next.
    QVERIFY(FakeServices::reset());
}

// Each row names the bus, service, path, interface and property, and the expected value with its
// exact type; uint, double, int, qlonglong and qulonglong are chosen to match what the daemons
// publish.
void FakeServicesTest::propertiesHaveTheDaemonsTypes_data()
{
    QTest::addColumn<QString>("busName");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("expected");

    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    QTest::newRow("network state") << "system" << nm << "/org/freedesktop/NetworkManager" << nm
                                   << "State" << QVariant(uint(70));

    const QString appearance = QStringLiteral("com.halvin.daemon.Appearance");
    const QString appearancePath = QStringLiteral("/com/halvin/daemon/Appearance");
    QTest::newRow("font size") << "session" << appearance << appearancePath << appearance
                               << "FontSize" << QVariant(10.5);
    QTest::newRow("standard font") << "session" << appearance << appearancePath << appearance
                                   << "StandardFont" << QVariant(QStringLiteral("DejaVu Sans"));
    QTest::newRow("monospace font") << "session" << appearance << appearancePath << appearance
                                    << "MonospaceFont" << QVariant(QStringLiteral("DejaVu Sans Mono"));
    QTest::newRow("size mode") << "session" << appearance << appearancePath << appearance
                               << "HTKSizeMode" << QVariant(0);

    const QString accounts = QStringLiteral("com.halvin.daemon.Accounts");
    const QString user = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
    const QString userIface = QStringLiteral("com.halvin.daemon.Accounts.User");
    QTest::newRow("user name") << "system" << accounts << user << userIface << "UserName"
                               << QVariant(QStringLiteral("demo"));
    QTest::newRow("user uuid") << "system" << accounts << user << userIface << "UUID"
                               << QVariant(QStringLiteral("6c1e3a52-5f0b-4d47-9a43-0d7b5b0f1a10"));
    QTest::newRow("user icon") << "system" << accounts << user << userIface << "IconFile"
                               << QVariant(QStringLiteral("file://") + qEnvironmentVariable("TSS_FAKES_DIR")
                                           + QStringLiteral("/demo-avatar.png"));

    const QString info = QStringLiteral("com.halvin.daemon.SystemInfo");
    const QString infoPath = QStringLiteral("/com/halvin/daemon/SystemInfo");
    QTest::newRow("system type") << "session" << info << infoPath << info << "SystemType" << QVariant(qlonglong(64));
    QTest::newRow("processor") << "session" << info << infoPath << info << "Processor"
                               << QVariant(QStringLiteral("Virtual CPU @ 2.40GHz x 2"));
    QTest::newRow("memory cap") << "session" << info << infoPath << info << "MemoryCap"
                                << QVariant(qulonglong(8589934592ULL));

    const QString sysInfo = QStringLiteral("com.halvin.system.SystemInfo");
    QTest::newRow("memory size") << "system" << sysInfo << "/com/halvin/system/SystemInfo" << sysInfo
                                 << "MemorySize" << QVariant(qulonglong(8589934592ULL));
}

void FakeServicesTest::propertiesHaveTheDaemonsTypes()
{
    QFETCH(QString, busName);
    QFETCH(QString, service);
    QFETCH(QString, path);
    QFETCH(QString, interface);
    QFETCH(QString, property);
    QFETCH(QVariant, expected);

    // read the way the programs read: a proxy built from introspection
    QDBusInterface proxy(service, path, interface, bus(busName));
    QVERIFY2(proxy.isValid(), qPrintable(proxy.lastError().message()));
    // QDBusInterface reads the property through the introspected interface, as the programs do;
    // property names are Latin-1.
    const QVariant value = proxy.property(property.toLatin1().constData());
    // The type is compared first, so a right value with the wrong D-Bus type still fails.
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
}

void FakeServicesTest::networkStateChangeIsSeen()
{
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    SignalRecorder recorder;
    // Subscribes before changing the state, so the StateChanged signal cannot be missed.
    QVERIFY(QDBusConnection::systemBus().connect(nm, path, nm, QStringLiteral("StateChanged"), &recorder,
                                                 SLOT(onSignal(QDBusMessage))));
    QSignalSpy arrived(&recorder, &SignalRecorder::arrived);

    QVERIFY(FakeServices::setNetworkState(60));
    // Waits at most 5 seconds for the signal; it carries the new state as its only argument, a
    // uint.
    QVERIFY(arrived.wait(5000));
    QCOMPARE(recorder.received.constFirst(), QVariantList { uint(60) });
    QDBusInterface proxy(nm, path, nm, QDBusConnection::systemBus());
    // A proxy read afterwards must give the new value, not only the signal.
    QCOMPARE(proxy.property("State"), QVariant(uint(60)));

    // every change is announced, also one that keeps the same verdict
    QVERIFY(FakeServices::setNetworkState(50));
    // QTRY_COMPARE keeps the event loop running until the second signal arrives or the wait runs
    // out.
    QTRY_COMPARE(recorder.received.size(), 2);
    QCOMPARE(recorder.received.at(1), QVariantList { uint(50) });
}

void FakeServicesTest::configValuesAndChanges()
{
    const QString path = acquirePath(guiConfig);
    // Configuration objects are published under the ConfigManager path prefix.
    QVERIFY(path.startsWith(QLatin1String("/org/desktopspec/ConfigManager/")));
    // the same configuration always gets the same object
    QCOMPARE(acquirePath(guiConfig), path);
    // log_rules starts out as an empty string, not a missing key.
    QCOMPARE(configValue(path, QStringLiteral("log_rules")), QVariant(QString()));

    SignalRecorder recorder;
    QVERIFY(QDBusConnection::systemBus().connect(configService, path, configInterface,
                                                 QStringLiteral("valueChanged"), &recorder,
                                                 SLOT(onSignal(QDBusMessage))));
    QSignalSpy arrived(&recorder, &SignalRecorder::arrived);
    const QString rules = QStringLiteral("*.debug=false;org.halvin.tarvo-service-support.gui.debug=true");
    // Sets the value for every configuration; the valueChanged signal carries only the key name.
    QVERIFY(FakeServices::setConfigValue(QStringLiteral("log_rules"), rules));
    QVERIFY(arrived.wait(5000));
    QCOMPARE(recorder.received.constFirst(), QVariantList { QStringLiteral("log_rules") });
    // The new value is read back through the same configuration object.
    QCOMPARE(configValue(path, QStringLiteral("log_rules")), QVariant(rules));

    // an unknown key is an error, not an empty value
    QDBusInterface config(configService, path, configInterface, QDBusConnection::systemBus());
    const QDBusMessage reply = config.call(QStringLiteral("value"), QStringLiteral("no_such_key"));
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
}

void FakeServicesTest::configOverridesOneConfiguration()
{
    const QString gui = acquirePath(guiConfig);
    const QString agent = acquirePath(agentConfig);
    // The two configurations must get two different non-empty object paths.
    QVERIFY(!gui.isEmpty() && !agent.isEmpty() && gui != agent);

    SignalRecorder guiRecorder;
    SignalRecorder agentRecorder;
    QVERIFY(QDBusConnection::systemBus().connect(configService, gui, configInterface,
                                                 QStringLiteral("valueChanged"), &guiRecorder,
                                                 SLOT(onSignal(QDBusMessage))));
    QVERIFY(QDBusConnection::systemBus().connect(configService, agent, configInterface,
                                                 QStringLiteral("valueChanged"), &agentRecorder,
                                                 SLOT(onSignal(QDBusMessage))));

    // Passing the application id and the agent configuration limits the change to that one object.
    QVERIFY(FakeServices::setConfigValue(QStringLiteral("log_rules"), QStringLiteral("agent.only=true"), appId,
                                         agentConfig));
    QTRY_COMPARE(agentRecorder.received.size(), 1);
    QCOMPARE(configValue(agent, QStringLiteral("log_rules")), QVariant(QStringLiteral("agent.only=true")));
    // The gui configuration keeps its empty start value.
    QCOMPARE(configValue(gui, QStringLiteral("log_rules")), QVariant(QString()));

    // a value for every configuration leaves the agent's own value alone
    QVERIFY(FakeServices::setConfigValue(QStringLiteral("log_rules"), QStringLiteral("all=true")));
    QTRY_COMPARE(guiRecorder.received.size(), 1);
    QCOMPARE(configValue(gui, QStringLiteral("log_rules")), QVariant(QStringLiteral("all=true")));
    QCOMPARE(configValue(agent, QStringLiteral("log_rules")), QVariant(QStringLiteral("agent.only=true")));
    // Gives a stray signal time to arrive before checking that the agent object was not notified
    // again.
    QTest::qWait(50);
    QCOMPARE(agentRecorder.received.size(), 1);
}

void FakeServicesTest::configAcquireCanFail()
{
    // Makes acquireManager return an error, then restores it and checks a normal reply comes back.
    QVERIFY(FakeServices::setConfigAcquireFails(true));
    QCOMPARE(acquire(guiConfig).type(), QDBusMessage::ErrorMessage);
    QVERIFY(FakeServices::setConfigAcquireFails(false));
    QCOMPARE(acquire(guiConfig).type(), QDBusMessage::ReplyMessage);
}

void FakeServicesTest::appearanceChangeIsSeen()
{
    const QString service = QStringLiteral("com.halvin.daemon.Appearance");
    const QString path = QStringLiteral("/com/halvin/daemon/Appearance");
    SignalRecorder changed;
    // Two recorders: the service's own Changed signal and the standard PropertiesChanged.
    SignalRecorder properties;
    QVERIFY(QDBusConnection::sessionBus().connect(service, path, service, QStringLiteral("Changed"), &changed,
                                                  SLOT(onSignal(QDBusMessage))));
    QVERIFY(QDBusConnection::sessionBus().connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("PropertiesChanged"), &properties,
                                                  SLOT(onSignal(QDBusMessage))));

    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    QTRY_COMPARE(properties.received.size(), 1);
    // PropertiesChanged carries the interface name first and a map of changed properties second.
    QCOMPARE(properties.received.constFirst().value(0).toString(), service);
    QCOMPARE(toMap(properties.received.constFirst().value(1)).value(QStringLiteral("HTKSizeMode")), QVariant(1));
    QDBusInterface proxy(service, path, service, QDBusConnection::sessionBus());
    QCOMPARE(proxy.property("HTKSizeMode"), QVariant(1));

    // Changed is sent directly with its two string arguments, without changing a property.
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("12")));
    QTRY_COMPARE(changed.received.size(), 1);
    QCOMPARE(changed.received.constFirst(),
             (QVariantList { QStringLiteral("fontsize"), QStringLiteral("12") }));

    // a wrongly typed value can be put in place, for robustness tests
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), QStringLiteral("compact")));
    QDBusInterface props(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QDBusConnection::sessionBus());
    // Read through Properties.Get because a typed proxy might not pass the mistyped value through
    // unchanged.
    const QVariant raw = props.call(QStringLiteral("Get"), service, QStringLiteral("HTKSizeMode")).arguments().value(0);
    QCOMPARE(raw.value<QDBusVariant>().variant(), QVariant(QStringLiteral("compact")));
}

void FakeServicesTest::accountSignInAndOut()
{
    QVariantMap info = userInfo();
    QCOMPARE(info.value(QStringLiteral("IsLoggedIn")), QVariant(true));
    QCOMPARE(info.value(QStringLiteral("Username")), QVariant(QStringLiteral("demo")));
    QCOMPARE(info.value(QStringLiteral("UserID")), QVariant(1000));
    // The profile image must name a file that exists on disk.
    QVERIFY(QFile::exists(info.value(QStringLiteral("ProfileImage")).toString()));

    SignalRecorder recorder;
    QVERIFY(QDBusConnection::sessionBus().connect(QStringLiteral("com.halvin.halvinid"),
                                                  QStringLiteral("/com/halvin/halvinid"),
                                                  QStringLiteral("org.freedesktop.DBus.Properties"),
                                                  QStringLiteral("PropertiesChanged"), &recorder,
                                                  SLOT(onSignal(QDBusMessage))));
    // Signing out must be announced through PropertiesChanged.
    QVERIFY(FakeServices::setSignedIn(false));
    QTRY_COMPARE(recorder.received.size(), 1);
    const QVariantList args = recorder.received.constFirst();
    QCOMPARE(args.value(0).toString(), QStringLiteral("com.halvin.halvinid"));
    const QVariantMap changed = toMap(args.value(1));
    QVERIFY(changed.contains(QStringLiteral("UserInfo")));
    // The changed entry holds the whole UserInfo map, nested, with IsLoggedIn now false.
    QCOMPARE(toMap(changed.value(QStringLiteral("UserInfo"))).value(QStringLiteral("IsLoggedIn")), QVariant(false));
    QCOMPARE(userInfo().value(QStringLiteral("IsLoggedIn")), QVariant(false));

    // New user fields are set while signed out, then signing in must show them.
    QVERIFY(FakeServices::setUser({ { QStringLiteral("Username"), QStringLiteral("alice") },
                                    { QStringLiteral("Nickname"), QStringLiteral("Al") } }));
    QVERIFY(FakeServices::setSignedIn(true));
    QTRY_COMPARE(recorder.received.size(), 2);
    info = userInfo();
    QCOMPARE(info.value(QStringLiteral("Username")), QVariant(QStringLiteral("alice")));
    QCOMPARE(info.value(QStringLiteral("Nickname")), QVariant(QStringLiteral("Al")));
}

void FakeServicesTest::accountLoginAndLogoutCalls()
{
    QDBusInterface account(QStringLiteral("com.halvin.halvinid"), QStringLiteral("/com/halvin/halvinid"),
                           QStringLiteral("com.halvin.halvinid"), QDBusConnection::sessionBus());
    // The call is answered at once, while the login state changes a moment later, hence
    // QTRY_COMPARE.
    QCOMPARE(account.call(QStringLiteral("Logout")).type(), QDBusMessage::ReplyMessage);
    // the state follows a moment after the call, as after the real dialog
    QTRY_COMPARE(userInfo().value(QStringLiteral("IsLoggedIn")), QVariant(false));
    QCOMPARE(account.call(QStringLiteral("Login")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(userInfo().value(QStringLiteral("IsLoggedIn")), QVariant(true));

    // The fake records each Login call with its arguments; one call with no arguments is expected.
    const QList<QVariantList> logins = FakeServices::methodCalls(
        QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"), QStringLiteral("/com/halvin/halvinid"),
        QStringLiteral("Login"));
    QCOMPARE(logins.size(), 1);
    QVERIFY(logins.constFirst().isEmpty());
    // After clearCalls no Login call is left on record.
    QVERIFY(FakeServices::clearCalls(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                     QStringLiteral("/com/halvin/halvinid")));
    QVERIFY(FakeServices::methodCalls(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                      QStringLiteral("/com/halvin/halvinid"), QStringLiteral("Login"))
                .isEmpty());
}

void FakeServicesTest::developerMode()
{
    QDBusInterface helper(QStringLiteral("com.halvin.sync.Helper"), QStringLiteral("/com/halvin/sync/Helper"),
                          QStringLiteral("com.halvin.sync.Helper"), QDBusConnection::systemBus());
    // IsDeveloperMode is a method returning a bool, false in the start state.
    QCOMPARE(helper.call(QStringLiteral("IsDeveloperMode")).arguments(), QVariantList { false });
    QVERIFY(FakeServices::setDeveloperMode(true));
    QCOMPARE(helper.call(QStringLiteral("IsDeveloperMode")).arguments(), QVariantList { true });
}

void FakeServicesTest::serviceCanLeaveTheBus()
{
    const QString name = QStringLiteral("com.halvin.daemon.Appearance");
    // The proxy is created while the service is still running and reused after it returns.
    QDBusInterface proxy(name, QStringLiteral("/com/halvin/daemon/Appearance"), name,
                         QDBusConnection::sessionBus());
    QVERIFY(FakeServices::setServiceRunning(name, false));
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value());
    // A direct call while the name is gone fails with ServiceUnknown instead of hanging.
    const QDBusMessage gone = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
        name, QStringLiteral("/com/halvin/daemon/Appearance"), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("GetAll")) << name);
    QCOMPARE(gone.errorName(), QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"));

    QVERIFY(FakeServices::setServiceRunning(name, true));
    // Waits until the name has an owner again before reading through the old proxy.
    QVERIFY(waitForBusName(QDBusConnection::sessionBus(), name));
    QCOMPARE(proxy.property("FontSize"), QVariant(10.5));
}

void FakeServicesTest::resetRestoresTheStartState()
{
    // Changes network state, sign-in state and one service's presence, then resets.
    QVERIFY(FakeServices::setNetworkState(20));
    QVERIFY(FakeServices::setSignedIn(false));
    QVERIFY(FakeServices::setServiceRunning(QStringLiteral("com.halvin.sync.Helper"), false));
    QVERIFY(FakeServices::reset());

    QDBusInterface nm(QStringLiteral("org.freedesktop.NetworkManager"),
                      QStringLiteral("/org/freedesktop/NetworkManager"),
                      QStringLiteral("org.freedesktop.NetworkManager"), QDBusConnection::systemBus());
    QCOMPARE(nm.property("State"), QVariant(uint(70)));
    QCOMPARE(userInfo().value(QStringLiteral("IsLoggedIn")), QVariant(true));
    // Reset must also bring a service that left the bus back.
    QVERIFY(QDBusConnection::systemBus().interface()->isServiceRegistered(QStringLiteral("com.halvin.sync.Helper"))
                .value());
}

// No GUI is needed; the moc include is required because the Q_OBJECT classes are declared in this
// file.
QTEST_GUILESS_MAIN(FakeServicesTest)
#include "fakeservices_test.moc"
