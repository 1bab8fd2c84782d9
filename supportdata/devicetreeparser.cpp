// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetreeparser.h"

#include "common/damagedfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace DeviceTreeParser {

namespace {

const QLatin1String kMaxCategories("max_categories");
// "cateories": the server's spelling of these two keys, kept on purpose.
const QLatin1String kMidCategories("mid_cateories");
const QLatin1String kMinCategories("min_cateories");
const QLatin1String kQrCodes("qr_codes");
const QLatin1String kAgentId("agent_id");
const QLatin1String kEname("ename");
const QLatin1String kUrl("url");
const QLatin1String kOfficialCommunity("Official Community");

// Leading/trailing blanks around a server reply are not a syntax error.
bool parseJson(const QByteArray &json, QJsonDocument *doc, QString *problem)
{
    QJsonParseError error;
    *doc = QJsonDocument::fromJson(json.trimmed(), &error);
    if (error.error == QJsonParseError::NoError)
        return true;
    *problem = json.trimmed().isEmpty()
        ? QStringLiteral("empty, not JSON")
        : DamagedFile::jsonProblem(error);
    return false;
}

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// Labels keep the code's position in the array even when an earlier entry
// is skipped, e.g. [A, "Official Community", C] -> {"1-A": .., "3-C": ..}:
// the contact page picks the image to show by that position.
QRCodeMap qrCodeMap(const QJsonArray &codes, const QString &nameKey)
{
    QRCodeMap map;
    for (int i = 0; i < codes.size(); ++i) {
        const QJsonValue value = codes.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject code = value.toObject();
        if (code.value(kEname).toString() == kOfficialCommunity)
            continue;
        map.insert(QString::number(i + 1) + QLatin1Char('-') + code.value(nameKey).toString(),
                   code.value(kUrl).toString());
    }
    return map;
}

} // namespace

QString nameMember(const QString &firstUiLanguage)
{
    if (firstUiLanguage == QLatin1String("zh-CN"))
        return QStringLiteral("name");
    if (firstUiLanguage == QLatin1String("zh-TW"))
        return QStringLiteral("tname");
    if (firstUiLanguage == QLatin1String("zh-HK"))
        return QStringLiteral("hname");
    if (firstUiLanguage == QLatin1String("ug-CN"))
        return QStringLiteral("wname");
    if (firstUiLanguage == QLatin1String("bo-CN"))
        return QStringLiteral("zname");
    return QStringLiteral("ename");
}

TreeResult parseTree(const QByteArray &json, const QString &nameKey, int maxEntries, int expectedPaths)
{
    TreeResult result;
    QJsonDocument doc;
    if (!parseJson(json, &doc, &result.problem)) {
        result.outcome = Outcome::BadJson;
        return result;
    }
    const QJsonValue topsValue = doc.object().value(kMaxCategories);
    const QJsonArray tops = topsValue.toArray();
    if (tops.isEmpty()) {
        result.problem = !doc.isObject() ? QStringLiteral("holds %1, not an object").arg(doc.isArray()
                                                                                            ? QStringLiteral("an array")
                                                                                            : QStringLiteral("nothing"))
            : topsValue.isArray()        ? QStringLiteral("max_categories is empty")
                                         : QStringLiteral("max_categories is %1, not an array").arg(typeName(topsValue));
        return result;
    }

    // Counts categories and QR codes as they are taken in, so that a huge
    // tree is given up after a bounded amount of work.
    int entries = 0;
    const auto tooLarge = [&entries, &result, maxEntries](int more) {
        entries += more;
        if (entries <= maxEntries)
            return false;
        result = TreeResult();
        result.outcome = Outcome::TooLarge;
        result.problem = QStringLiteral("more than %1 categories and QR codes").arg(maxEntries);
        return true;
    };

    DeviceTreeSnapshot &tree = result.tree;
    tree.categories.reserve(expectedPaths);
    for (const QJsonValue topValue : tops) {
        if (!topValue.isObject())
            continue;
        const QJsonObject top = topValue.toObject();
        const QJsonArray topCodeArray = top.value(kQrCodes).toArray();
        if (tooLarge(1 + topCodeArray.size()))
            return result;
        const QString t = top.value(nameKey).toString();
        tree.topNames.append(t);
        const QRCodeMap topCodes = qrCodeMap(topCodeArray, nameKey);
        const QString topPrefix = t + QLatin1Char('-');

        QStringList middles;
        for (const QJsonValue middleValue : top.value(kMidCategories).toArray()) {
            if (!middleValue.isObject())
                continue;
            const QJsonObject middle = middleValue.toObject();
            const QJsonArray middleCodeArray = middle.value(kQrCodes).toArray();
            if (tooLarge(1 + middleCodeArray.size()))
                return result;
            const QString m = middle.value(nameKey).toString();
            QRCodeMap middleCodes = qrCodeMap(middleCodeArray, nameKey);
            if (middleCodes.isEmpty())
                middleCodes = topCodes;
            const QString prefix = topPrefix + m + QLatin1Char('-');

            const QJsonArray leafArray = middle.value(kMinCategories).toArray();
            QStringList leaves;
            leaves.reserve(leafArray.size());
            for (const QJsonValue leafValue : leafArray) {
                if (!leafValue.isObject())
                    continue;
                const QJsonObject leaf = leafValue.toObject();
                const QJsonValue leafCodes = leaf.value(kQrCodes);
                const int leafCodeCount = leafCodes.isArray() ? leafCodes.toArray().size() : 0;
                if (tooLarge(1 + leafCodeCount))
                    return result;
                const QString l = leaf.value(nameKey).toString();
                CategoryEntry &entry = tree.categories[prefix + l];
                entry.agentId = leaf.value(kAgentId).toInt();
                // Most leaves have no codes of their own: they share the
                // middle's map instead of building an empty one.
                QRCodeMap own;
                if (leafCodeCount > 0)
                    own = qrCodeMap(leafCodes.toArray(), nameKey);
                entry.qrCodes = own.isEmpty() ? middleCodes : own;
                leaves.append(l);
            }
            // Middle names are keyed alone, so a later middle of the same name
            // (under another top) replaces the leaves of an earlier one.
            tree.leafNamesByMiddle.insert(m, leaves);
            middles.append(m);
        }
        tree.middleNamesByTop.insert(t, middles);
    }
    result.outcome = Outcome::Parsed;
    return result;
}

CustomersResult parseCustomers(const QByteArray &json, int maxCustomers)
{
    CustomersResult result;
    QJsonDocument doc;
    if (!parseJson(json, &doc, &result.problem)) {
        result.outcome = Outcome::BadJson;
        return result;
    }
    if (!doc.isArray()) {
        result.problem = QStringLiteral("holds %1, not an array of agents")
                             .arg(doc.isObject() ? QStringLiteral("an object") : QStringLiteral("nothing"));
        return result;
    }
    const QJsonArray agents = doc.array();
    if (agents.size() > maxCustomers) {
        result.outcome = Outcome::TooLarge;
        result.problem = QStringLiteral("%1 agents, more than %2").arg(agents.size()).arg(maxCustomers);
        return result;
    }
    int skipped = 0;
    for (const QJsonValue value : agents) {
        // Anything but an object carries no agent; taking it as id 0 would
        // give every leaf without an agent id an empty record.
        if (!value.isObject()) {
            ++skipped;
            continue;
        }
        const QJsonObject agent = value.toObject();
        result.byAgentId.insert(agent.value(QLatin1String("id")).toInt(),
                                {agent.value(QLatin1String("name")).toString(),
                                 agent.value(QLatin1String("team")).toString(),
                                 agent.value(QLatin1String("moblie")).toString(),
                                 agent.value(QLatin1String("email")).toString(),
                                 agent.value(QLatin1String("qrcode")).toString()});
    }
    if (result.byAgentId.isEmpty()) {
        // An empty list is no damage; entries that are all no agents are.
        if (!agents.isEmpty())
            result.problem = QStringLiteral("no agent among %1 entries").arg(skipped);
        return result;
    }
    result.outcome = Outcome::Parsed;
    return result;
}

} // namespace DeviceTreeParser
