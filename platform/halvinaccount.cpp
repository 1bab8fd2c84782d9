// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/halvinaccount.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kService = QStringLiteral("com.halvin.halvinid");
const QString kPath = QStringLiteral("/com/halvin/halvinid");
const QString kInterface = QStringLiteral("com.halvin.halvinid");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kInitTimeoutMs = 2000;

// Variants of a{sv} arrive either already demarshalled or as a
// QDBusArgument, depending on how the reply was typed.
QVariantMap toVariantMap(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    if (value.canConvert<QDBusVariant>())
        return toVariantMap(value.value<QDBusVariant>().variant());
    return value.toMap();
}
} // namespace

HalvinAccount::HalvinAccount(QObject *parent)
    : QObject(parent)
    , m_userInfo(QDBusConnection::sessionBus(), userInfoQuery(), kInitTimeoutMs)
{
    init();
}

HalvinAccount::~HalvinAccount() = default;

void HalvinAccount::init()
{
    QDBusConnection::sessionBus().connect(kService, kPath, kProperties, QStringLiteral("PropertiesChanged"), this,
                                          SLOT(userInfoChanged(QString, QVariantMap, QStringList)));
    // Asked after subscribing, so that no change falls between the two; the
    // answer travels while the window is being built.
    m_userInfo.ask();
}

QDBusMessage HalvinAccount::userInfoQuery()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kInterface << QStringLiteral("UserInfo");
    return get;
}

void HalvinAccount::initStatus()
{
    // Waited for, so that the window's first page decision knows the
    // sign-in state; a service that hangs costs at most kInitTimeoutMs, not
    // the bus's default of 25 s, and leaves the account signed out until its
    // notice comes.
    const QDBusMessage reply = m_userInfo.take();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return;
    applyUserInfo(toVariantMap(reply.arguments().constFirst()));
}

void HalvinAccount::userInfoChanged(const QString &str, const QVariantMap &map, const QStringList &list)
{
    Q_UNUSED(str)
    Q_UNUSED(list)
    const auto it = map.constFind(QStringLiteral("UserInfo"));
    if (it == map.constEnd())
        return;
    // Newer than any first reading still to be taken.
    m_userInfo.forget();
    applyUserInfo(toVariantMap(it.value()));
}

void HalvinAccount::applyUserInfo(const QVariantMap &info)
{
    if (info.value(QStringLiteral("IsLoggedIn")).toBool()) {
        m_loggedIn = true;
        m_userName = info.value(QStringLiteral("Username")).toString();
        m_avatarPath = info.value(QStringLiteral("ProfileImage")).toString();
        m_nickname = info.value(QStringLiteral("Nickname")).toString();
        m_uid = info.value(QStringLiteral("UserID")).toInt();
        Q_EMIT loggedIn(m_userName, m_avatarPath);
        Q_EMIT createUser(spliceUserInfo());
        return;
    }
    m_loggedIn = false;
    m_userName.clear();
    m_avatarPath.clear();
    Q_EMIT loggedOut();
}

QByteArray HalvinAccount::spliceUserInfo()
{
    const QJsonObject identity{{QStringLiteral("uid"), m_uid},
                               {QStringLiteral("username"), m_userName},
                               {QStringLiteral("nickname"), m_nickname}};
    return QJsonDocument(identity).toJson(QJsonDocument::Indented);
}

void HalvinAccount::callService(const QString &method)
{
    // A plain message: a proxy would introspect the service first, blocking.
    QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, method));
}

void HalvinAccount::signUp()
{
    // Not awaited: the service runs its own sign-in dialog, which may take
    // as long as the user likes, and reports the outcome through
    // PropertiesChanged. Waiting here would freeze the window meanwhile.
    callService(QStringLiteral("Login"));
}

void HalvinAccount::exitLogin()
{
    callService(QStringLiteral("Logout"));
    Q_EMIT clearContent();
}
