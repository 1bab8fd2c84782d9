// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

/*
 * The support organisation's own values: contact rows, the self-service
 * addresses and the two legal documents in each language edition.
 *
 * They live in one installed file that the distribution edits,
 * "support_organisation.json" beside "service_support_config.json":
 *
 *   {"hotline": "+1 555 0100", "email": "support@example.org",
 *    "website": {"text": "www.example.org", "url": "https://www.example.org/"},
 *    "official_account": "https://...",   (drawn as the QR code at build time)
 *    "document_center": "https://...", "faq": "https://...", "service": "https://...",
 *    "privacy_policy": {"zh-CN": "https://...", ..., "en": "https://..."},
 *    "service_agreement": {... the same editions ...}}
 *
 * Nothing is compiled in.  A missing or unreadable file, broken JSON or a
 * member of the wrong type is logged as a warning and leaves the affected
 * values empty; the pages then show empty rows instead of failing.
 */
struct Organisation
{
    QString hotline;
    QString email;
    QString websiteText;
    QString websiteUrl;
    QString officialAccountUrl;
    QString documentCenterUrl;
    QString faqUrl;
    QString defaultServiceUrl;
    // Language edition ("zh-CN", "zh-TW", "zh-HK", "bo-CN", "ug-CN", "en")
    // -> address of that edition.
    QHash<QString, QString> privacyPolicy;
    QHash<QString, QString> serviceAgreement;

    static QString fileName();
    // The installed file in the product's ini folder.
    static QString defaultPath();

    static Organisation load(const QString &path = defaultPath());
    // `origin` names the source in warnings.
    static Organisation fromJson(const QByteArray &json, const QString &origin);
};
