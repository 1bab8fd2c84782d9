// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/urlsigner.h"

#include "common/busproperty.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QVariant>

namespace {
// Shared with the support server; changing it invalidates every request.
constexpr char kSigningWord[] = "bbveqqutmeaigexmacij";
} // namespace

QString UrlSigner::signingTimestamp()
{
    return QStringLiteral("4294967295");
}

QString UrlSigner::ticketTimestamp()
{
    return QStringLiteral("4294967294");
}

QString UrlSigner::signature(const QString &uname, const QString &timestamp)
{
    if (timestamp.isEmpty())
        return QString();
    const QString text = uname + QLatin1Char('&') + QLatin1String(kSigningWord) + QLatin1Char('&') + timestamp;
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Sha256).toHex());
}

QString UrlSigner::signedQuery(const QString &uname, const QString &timestamp)
{
    return QStringLiteral("uname=") + uname + QStringLiteral("&timestamp=") + timestamp + QStringLiteral("&sign=")
        + signature(uname, timestamp);
}

QString UrlSigner::localAccountName()
{
    // Asked anew each time: the account service may come and go with the
    // session, and the call runs in the client thread.
    return BusProperty::get(QDBusConnection::systemBus(), QStringLiteral("com.halvin.daemon.Accounts"),
                            QStringLiteral("/com/halvin/daemon/Accounts/User1000"),
                            QStringLiteral("com.halvin.daemon.Accounts.User"), QStringLiteral("UserName"))
        .toString();
}
