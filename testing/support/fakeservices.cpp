// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/support/fakeservices.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDebug>

namespace TssTest {

// reset() and setServiceRunning() call the object /org/tarvo/TestFakes under this name on the
// session bus, and available() only checks that this name is registered.
const QString FakeServices::controlService = QStringLiteral("org.tarvo.TestFakes");

namespace {

// Setters for network, configuration, account and developer mode, and the generic emitSignal,
// methodCalls and clearCalls, all call methods of this interface rather than the service's own
// interface.
const QString mockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Blocks for up to 10000 ms. On an error reply, including a timeout, it logs the target, the error
// name and the message, then returns the reply anyway, so each caller decides what failure means.
QDBusMessage call(const QDBusConnection &bus, const QString &service, const QString &path,
                  const QString &interface, const QString &method, const QVariantList &args = {})
{
    QDBusMessage msg = QDBusMessage::createMethodCall(service, path, interface, method);
    msg.setArguments(args);
    const QDBusMessage reply = bus.call(msg, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qWarning().noquote() << "fake service call" << service << path << interface << method
                             << "failed:" << reply.errorName() << reply.errorMessage();
    }
    return reply;
}

// Only a ReplyMessage counts as success; an error reply or any other message type gives false.
bool ok(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

// Wrapping the value in QDBusVariant sends it as D-Bus "v", so it keeps its own type; this lets
// setConfigValue and setProperty pass values of any type.
QVariant variant(const QVariant &value)
{
    return QVariant::fromValue(QDBusVariant(value));
}

} // namespace

bool FakeServices::available()
{
    // interface() is checked first because it can be null when the session bus is not reached. A
    // failed registration query gives a reply whose value() is false.
    return QDBusConnection::sessionBus().interface()
        && QDBusConnection::sessionBus().interface()->isServiceRegistered(controlService).value();
}

bool FakeServices::reset()
{
    return ok(call(QDBusConnection::sessionBus(), controlService, QStringLiteral("/org/tarvo/TestFakes"),
                   QStringLiteral("org.tarvo.TestFakes"), QStringLiteral("Reset")));
}

bool FakeServices::setServiceRunning(const QString &service, bool running)
{
    return ok(call(QDBusConnection::sessionBus(), controlService, QStringLiteral("/org/tarvo/TestFakes"),
                   QStringLiteral("org.tarvo.TestFakes"), QStringLiteral("SetServiceRunning"),
                   {service, running}));
}

// The uint goes over as D-Bus "u". Values such as 70 or 20 are passed through unchecked.
bool FakeServices::setNetworkState(uint state)
{
    return ok(call(QDBusConnection::systemBus(), QStringLiteral("org.freedesktop.NetworkManager"),
                   QStringLiteral("/org/freedesktop/NetworkManager"), mockInterface,
                   QStringLiteral("SetState"), {state}));
}

bool FakeServices::setConfigValue(const QString &key, const QVariant &value, const QString &appId,
                                  const QString &name)
{
    // The fake's argument order is appId, name, key, value, which differs from this function's
    // order. An empty appId and name are sent as empty strings, and the header says that applies
    // the value to every configuration.
    return ok(call(QDBusConnection::systemBus(), QStringLiteral("org.desktopspec.ConfigManager"),
                   QStringLiteral("/"), mockInterface, QStringLiteral("SetValue"),
                   {appId, name, key, variant(value)}));
}

bool FakeServices::setConfigAcquireFails(bool fails)
{
    return ok(call(QDBusConnection::systemBus(), QStringLiteral("org.desktopspec.ConfigManager"),
                   QStringLiteral("/"), mockInterface, QStringLiteral("SetAcquireFails"), {fails}));
}

bool FakeServices::setAppearanceProperty(const QString &name, const QVariant &value)
{
    // The service name and the interface name are the same string here.
    return setProperty(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.daemon.Appearance"),
                       QStringLiteral("/com/halvin/daemon/Appearance"),
                       QStringLiteral("com.halvin.daemon.Appearance"), name, value);
}

bool FakeServices::emitAppearanceChanged(const QString &type, const QString &value)
{
    // The signature is "ss", so the fake converts both list entries to strings before sending
    // Changed.
    return emitSignal(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.daemon.Appearance"),
                      QStringLiteral("/com/halvin/daemon/Appearance"),
                      QStringLiteral("com.halvin.daemon.Appearance"), QStringLiteral("Changed"),
                      QStringLiteral("ss"), {type, value});
}

bool FakeServices::setSignedIn(bool signedIn)
{
    return ok(call(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                   QStringLiteral("/com/halvin/halvinid"), mockInterface,
                   QStringLiteral("SetSignedIn"), {signedIn}));
}

bool FakeServices::setUser(const QVariantMap &members)
{
    return ok(call(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                   QStringLiteral("/com/halvin/halvinid"), mockInterface, QStringLiteral("SetUser"),
                   {members}));
}

bool FakeServices::setDeveloperMode(bool on)
{
    // This goes to the system bus, unlike the account and appearance fakes, which are on the
    // session bus.
    return ok(call(QDBusConnection::systemBus(), QStringLiteral("com.halvin.sync.Helper"),
                   QStringLiteral("/com/halvin/sync/Helper"), mockInterface,
                   QStringLiteral("SetDeveloperMode"), {on}));
}

bool FakeServices::setProperty(const QDBusConnection &bus, const QString &service, const QString &path,
                               const QString &interface, const QString &name, const QVariant &value)
{
    // The fakes' Properties.Set stores any type and sends PropertiesChanged,
    // which lets a test also put a wrongly typed value in place.
    return ok(call(bus, service, path, propertiesInterface, QStringLiteral("Set"),
                   {interface, name, variant(value)}));
}

bool FakeServices::emitSignal(const QDBusConnection &bus, const QString &service, const QString &path,
                              const QString &interface, const QString &name, const QString &signature,
                              const QVariantList &args)
{
    // A QVariantList travels as "av"; the fake converts each to the signature.
    return ok(call(bus, service, path, mockInterface, QStringLiteral("EmitSignal"),
                   {interface, name, signature, QVariant(args)}));
}

// Each logged call is a structure of a timestamp ("t") and the argument list ("av"). Only the
// argument lists are kept, in the order the fake returns them.
QList<QVariantList> FakeServices::methodCalls(const QDBusConnection &bus, const QString &service,
                                              const QString &path, const QString &method)
{
    QList<QVariantList> calls;
    const QDBusMessage reply = call(bus, service, path, mockInterface, QStringLiteral("GetMethodCalls"),
                                    {method});
    // An error reply and an empty reply both give an empty list, so a failed query looks like "no
    // calls" apart from the logged warning.
    if (!ok(reply) || reply.arguments().isEmpty())
        return calls;
    // a(tav)
    const QDBusArgument arg = reply.arguments().constFirst().value<QDBusArgument>();
    // beginStructure and endStructure must enclose each pair, otherwise the next element is read
    // from the wrong position. The timestamp is read into time but then dropped.
    arg.beginArray();
    while (!arg.atEnd()) {
        qulonglong time = 0;
        QVariantList args;
        arg.beginStructure();
        arg >> time >> args;
        arg.endStructure();
        calls << args;
    }
    arg.endArray();
    return calls;
}

// This clears only this object's call log. reset() instead clears the logs of every fake.
bool FakeServices::clearCalls(const QDBusConnection &bus, const QString &service, const QString &path)
{
    return ok(call(bus, service, path, mockInterface, QStringLiteral("ClearCalls")));
}

} // namespace TssTest
