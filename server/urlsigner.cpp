// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/urlsigner.h"

#include "platform/localaccount.h"

#include <QCryptographicHash>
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
    // The reader keeps the name up to date; the client thread, which may
    // block, waits for the first answer when it asks before it came.
    return LocalAccount::instance()->waitForUserName();
}
