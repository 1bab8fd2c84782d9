// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbusinterface.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace {
DBusInterface *s_instance = nullptr;
}

DBusInterface *DBusInterface::instance()
{
    if (!s_instance)
        s_instance = new DBusInterface;
    return s_instance;
}

void DBusInterface::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

DBusInterface::DBusInterface(QObject *parent)
    : QObject(parent)
{
    init();
}

DBusInterface::~DBusInterface()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void DBusInterface::init()
{
    auto bus = QDBusConnection::sessionBus();
    if (m_appearance) {
        bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                       QStringLiteral("Changed"), this, SIGNAL(systemFontSizeChanged()));
        delete m_appearance;
    }
    m_appearance = new QDBusInterface(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                      QString::fromLatin1(kInterface), bus, this);
    // Connected on the bus rather than through the proxy so that the
    // subscription also holds when the service appears only later.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                          QString::fromLatin1(kInterface), QStringLiteral("Changed"), this,
                                          SIGNAL(systemFontSizeChanged()));
}

int DBusInterface::sizeMode() const
{
    if (!m_appearance || !m_appearance->isValid())
        return 0;
    // Asked through Properties.Get rather than the proxy's property(): the
    // proxy only knows properties the service lists in its introspection.
    QDBusMessage get = QDBusMessage::createMethodCall(m_appearance->service(), m_appearance->path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << m_appearance->interface() << QStringLiteral("HTKSizeMode");
    const QDBusMessage reply = m_appearance->connection().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant mode = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const int value = mode.toInt(&ok);
    // Text such as "compact" would convert to 0 anyway; a float or an
    // unrelated type is not a size mode either.
    if (!ok || mode.userType() == QMetaType::QString)
        return 0;
    return value;
}
