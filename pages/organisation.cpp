// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/organisation.h"

#include "common/logcategory.h"
#include "common/productfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

// Far above any real file; keeps a wrong path (a log, a device) from being
// read whole into memory.
constexpr qint64 kMaxFileSize = 1 << 20;

// Reads one member as trimmed text. An absent member or JSON null gives an empty string without a
// warning. Any other non-string value (number, bool, array, object) gives an empty string and a
// warning naming origin and key. Example: "  +1 555 0100 " becomes "+1 555 0100", while 42 becomes
// "" and is logged.
QString text(const QJsonObject &object, const QString &key, const QString &origin)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return QString();
    if (!value.isString()) {
        qCWarning(appLog).noquote() << "organisation file" << origin << ": member" << key << "is not a text, ignored";
        return QString();
    }
    return value.toString().trimmed();
}

// Builds the edition → address map from a member that must be an object. An absent or null member
// gives an empty map silently; any other type warns and also gives an empty map, so a caller never
// gets a partly filled map from a wrongly typed member.
QHash<QString, QString> editions(const QJsonObject &object, const QString &key, const QString &origin)
{
    QHash<QString, QString> result;
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return result;
    if (!value.isObject()) {
        qCWarning(appLog).noquote() << "organisation file" << origin << ": member" << key
                                    << "is not an object of editions, ignored";
        return result;
    }
    const QJsonObject byEdition = value.toObject();
    for (auto it = byEdition.constBegin(); it != byEdition.constEnd(); ++it) {
        // Each edition goes through text(), with the origin extended by the member key (e.g.
        // "<path> privacy_policy") so a warning tells which map it came from. Editions whose
        // trimmed address is empty are dropped rather than stored as empty values.
        const QString address = text(byEdition, it.key(), origin + QLatin1Char(' ') + key);
        if (!address.isEmpty())
            result.insert(it.key(), address);
    }
    return result;
}

} // namespace

QString Organisation::fileName()
{
    return QStringLiteral("support_organisation.json");
}

QString Organisation::defaultPath()
{
    return ProductFolder::filePath(fileName());
}

Organisation Organisation::load(const QString &path)
{
    QFile file(path);
    // Only a regular file: a FIFO under that name would block the window.
    const QFileInfo info(file);
    // isFile() is false both for a missing path and for a non-regular one, so both take this
    // branch and return an Organisation with every field empty.
    if (!info.isFile()) {
        qCWarning(appLog).noquote() << "organisation file" << path << "is missing: contact rows stay empty";
        return {};
    }
    // The size check comes before opening, so an oversized file is never read; read(kMaxFileSize)
    // below still caps the read at the same limit.
    if (info.size() > kMaxFileSize) {
        qCWarning(appLog).noquote() << "organisation file" << path << "is too large, ignored";
        return {};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog).noquote() << "organisation file" << path << "cannot be read:" << file.errorString();
        return {};
    }
    return fromJson(file.read(kMaxFileSize), path);
}

Organisation Organisation::fromJson(const QByteArray &json, const QString &origin)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Any parse error rejects the whole document, so a single broken character leaves every value
    // empty rather than only some.
    if (error.error != QJsonParseError::NoError) {
        qCWarning(appLog).noquote() << "organisation file" << origin << "is not valid JSON (" << error.errorString()
                                    << "at offset" << error.offset << "): contact rows stay empty";
        return {};
    }
    if (!doc.isObject()) {
        qCWarning(appLog).noquote() << "organisation file" << origin << "does not hold a JSON object: contact rows stay empty";
        return {};
    }
    const QJsonObject root = doc.object();
    Organisation org;
    org.hotline = text(root, QStringLiteral("hotline"), origin);
    org.email = text(root, QStringLiteral("email"), origin);
    // website is the only nested member read here. As an object it supplies both text and url
    // through text(), and a missing one of the two leaves only that field empty. Any other
    // non-null type warns once and leaves both empty.
    const QJsonValue website = root.value(QLatin1String("website"));
    if (website.isObject()) {
        org.websiteText = text(website.toObject(), QStringLiteral("text"), origin);
        org.websiteUrl = text(website.toObject(), QStringLiteral("url"), origin);
    } else if (!website.isUndefined() && !website.isNull()) {
        qCWarning(appLog).noquote() << "organisation file" << origin << ": member website is not an object, ignored";
    }
    org.officialAccountUrl = text(root, QStringLiteral("official_account"), origin);
    org.documentCenterUrl = text(root, QStringLiteral("document_center"), origin);
    org.faqUrl = text(root, QStringLiteral("faq"), origin);
    org.defaultServiceUrl = text(root, QStringLiteral("service"), origin);
    // Both legal documents share the same edition-map rules, so a wrongly typed member yields an
    // empty map and a broken entry drops only that entry.
    org.privacyPolicy = editions(root, QStringLiteral("privacy_policy"), origin);
    org.serviceAgreement = editions(root, QStringLiteral("service_agreement"), origin);
    return org;
}
