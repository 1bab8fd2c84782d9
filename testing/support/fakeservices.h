// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace TssTest {

// Drives the fake desktop services that tss-sandbox starts (testing/fakes).
//
// Every setter returns false, after a qWarning naming the D-Bus error, when
// the fake could not be reached; wrap the calls in QVERIFY. A setter that
// makes the fake send a signal returns after the signal has left the fake, so
// a client on the same bus sees it in its next event-loop turn (use
// QSignalSpy::wait or QTRY_*).
class FakeServices
{
public:
    // The control object of the fakes (session bus).
    static const QString controlService;   // "org.tarvo.TestFakes"

    // True when the fakes answer (inside tss-sandbox without --no-services).
    static bool available();
    // Back to the start state of every fake, quietly (no signals), call logs
    // cleared, every service on the bus again.
    static bool reset();
    // Takes a service's name off its bus (false) or claims it again (true),
    // for "service not running" cases.
    static bool setServiceRunning(const QString &service, bool running);

    // NetworkManager: sets "State" and sends StateChanged(u) from
    // /org/freedesktop/NetworkManager (70 online, 60 site only, 20 offline...).
    static bool setNetworkState(uint state);

    // Configuration service: sets key to value and sends valueChanged(key)
    // from each configuration object the change reaches. With appId and name
    // empty the value holds for every configuration (the GUI's and the
    // agent's alike) that has no value of its own for the key.
    static bool setConfigValue(const QString &key, const QVariant &value,
                               const QString &appId = QString(), const QString &name = QString());
    // Makes "acquireManager" answer with an error (true) or work again.
    static bool setConfigAcquireFails(bool fails);

    // Appearance: sets a property ("FontSize" double, "StandardFont",
    // "MonospaceFont" string, "HTKSizeMode" int...) and sends PropertiesChanged.
    static bool setAppearanceProperty(const QString &name, const QVariant &value);
    // Appearance: sends Changed(type, value).
    static bool emitAppearanceChanged(const QString &type, const QString &value);

    // Online account: signs the demo user in or out; "UserInfo" changes and
    // PropertiesChanged carries it.
    static bool setSignedIn(bool signedIn);
    // Online account: replaces members of the demo user ("Username",
    // "Nickname", "ProfileImage", "UserID"...); announced at once when signed in.
    static bool setUser(const QVariantMap &members);

    // Developer-mode helper: the answer of IsDeveloperMode.
    static bool setDeveloperMode(bool on);

    // Generic access to any fake object (all are dbusmock objects).
    // Sets an existing property and sends PropertiesChanged.
    static bool setProperty(const QDBusConnection &bus, const QString &service, const QString &path,
                            const QString &interface, const QString &name, const QVariant &value);
    // Sends a signal from the object; signature as on D-Bus ("ss", "u"...).
    static bool emitSignal(const QDBusConnection &bus, const QString &service, const QString &path,
                           const QString &interface, const QString &name, const QString &signature,
                           const QVariantList &args);
    // Arguments of every call of method on the object since the last reset or
    // clearCalls, oldest first. Structured arguments come as QDBusArgument.
    static QList<QVariantList> methodCalls(const QDBusConnection &bus, const QString &service,
                                           const QString &path, const QString &method);
    static bool clearCalls(const QDBusConnection &bus, const QString &service, const QString &path);
};

} // namespace TssTest
