// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/selfsupportlinks.h"

#include <QStringList>

namespace SelfSupportLinks {

namespace {
const QString kEnglish = QStringLiteral("en");
}

QString edition(const QString &firstUiLanguage)
{
    static const QStringList ownEditions{QStringLiteral("zh-CN"), QStringLiteral("zh-TW"), QStringLiteral("zh-HK"),
                                         QStringLiteral("bo-CN"), QStringLiteral("ug-CN")};
    // The comparison is exact and case-sensitive: "zh-cn", "zh_CN" or "zh-Hans-CN" all get "en".
    return ownEditions.contains(firstUiLanguage) ? firstUiLanguage : kEnglish;
}

QString documentUrl(const QHash<QString, QString> &editions, const QString &firstUiLanguage)
{
    // A missing edition key and an empty address both fall back to English. If English is absent
    // too, the result is an empty string.
    const QString own = editions.value(edition(firstUiLanguage));
    return own.isEmpty() ? editions.value(kEnglish) : own;
}

QString moreUrl(const QString &defaultServiceUrl, const QString &serverUrl)
{
    return serverUrl.startsWith(QLatin1String("https")) ? serverUrl : defaultServiceUrl;
}

} // namespace SelfSupportLinks
