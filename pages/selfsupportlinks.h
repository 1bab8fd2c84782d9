// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

/*
 * Which addresses the Self-Service page opens.
 */
namespace SelfSupportLinks {

// Language edition of the legal documents for the first UI language,
// compared exactly: "zh-CN", "zh-TW", "zh-HK", "bo-CN" and "ug-CN" have
// their own; anything else ("en-US", "en-SG", "zh", "") reads the English
// one, "en".
QString edition(const QString &firstUiLanguage);

// The document's address in that edition; an edition the organisation does
// not publish falls back to the English one.
QString documentUrl(const QHash<QString, QString> &editions, const QString &firstUiLanguage);

// The "Read More" address: the server's address when it is an https one
// (the text starts with "https"), otherwise the default service address.
QString moreUrl(const QString &defaultServiceUrl, const QString &serverUrl);

} // namespace SelfSupportLinks
