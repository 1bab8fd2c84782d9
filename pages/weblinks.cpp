// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/weblinks.h"

#include "common/logcategory.h"

#include <QDesktopServices>
#include <QRegularExpression>

namespace WebLinks {

// StrictMode rejects malformed input, and the host check refuses an address with a web scheme but
// no host; after that only the exact schemes "https" and "http" pass.
bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool openWebAddress(const QString &address)
{
    if (!isWebAddress(address)) {
        // An empty address is logged as a phrase, so the warning does not end in a blank.
        qCWarning(appLog).noquote() << "refused to open" << (address.isEmpty() ? QStringLiteral("an empty address") : address)
                                    << ": only http and https addresses are opened";
        return false;
    }
    // Parsed again in StrictMode, the same way isWebAddress() checked it.
    if (!QDesktopServices::openUrl(QUrl(address, QUrl::StrictMode))) {
        qCWarning(appLog).noquote() << "the desktop could not open" << address;
        return false;
    }
    return true;
}

QUrl mailtoUrl(const QString &email)
{
    // One address, nothing a mail client would read as headers or a second
    // recipient.
    static const QRegularExpression plain(QStringLiteral("^[^\\s@?&,;:<>\"]+@[^\\s@?&,;:<>\"/]+$"));
    if (!plain.match(email).hasMatch())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email);
    return url;
}

bool openMail(const QString &email)
{
    const QUrl url = mailtoUrl(email);
    // mailtoUrl() returns a default QUrl for any address it refuses; this is the case caught here.
    if (!url.isValid() || url.isEmpty()) {
        qCWarning(appLog).noquote() << "refused to write to" << email << ": not a plain e-mail address";
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qCWarning(appLog).noquote() << "the desktop could not open a mail to" << email;
        return false;
    }
    return true;
}

} // namespace WebLinks
