// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetreeparser.h"

#include "common/damagedfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <simdjson.h>

#include <limits>
#include <string_view>

namespace DeviceTreeParser {

namespace {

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

namespace {

// The tree is read with simdjson, several times faster than building a
// QJsonDocument for it; QJsonDocument only words the fault of a text that
// is not JSON, so that the log reads the same for every file.
using JsonElement = simdjson::dom::element;

QString text(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), int(utf8.size()));
}

// The members of one category object the parse needs.  One pass over the
// object; a key given twice counts with its last value, as in QJsonObject.
struct Members
{
    std::string_view name;
    bool hasName = false;
    JsonElement qrCodes;
    bool hasQrCodes = false;
    JsonElement children;    // "mid_cateories" or "min_cateories"
    bool hasChildren = false;
    JsonElement agentId;
    bool hasAgentId = false;
};

Members members(simdjson::dom::object object, std::string_view nameKey, std::string_view childrenKey)
{
    Members found;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == nameKey) {
            found.hasName = field.value.get_string().get(found.name) == simdjson::SUCCESS;
        } else if (field.key == "qr_codes") {
            found.qrCodes = field.value;
            found.hasQrCodes = field.value.is_array();
        } else if (!childrenKey.empty() && field.key == childrenKey) {
            found.children = field.value;
            found.hasChildren = field.value.is_array();
        } else if (field.key == "agent_id") {
            found.agentId = field.value;
            found.hasAgentId = true;
        }
    }
    return found;
}

// As QJsonValue::toInt(): a number that is an int exactly, else 0.
int intValue(JsonElement value)
{
    int64_t whole = 0;
    if (value.get_int64().get(whole) == simdjson::SUCCESS)
        return whole >= std::numeric_limits<int>::min() && whole <= std::numeric_limits<int>::max() ? int(whole) : 0;
    double real = 0;
    if (value.get_double().get(real) == simdjson::SUCCESS && real >= std::numeric_limits<int>::min()
        && real <= std::numeric_limits<int>::max() && real == double(int(real)))
        return int(real);
    return 0;
}

size_t arraySize(JsonElement value)
{
    simdjson::dom::array array;
    return value.get_array().get(array) == simdjson::SUCCESS ? array.size() : 0;
}

// Labels keep the code's position in the array even when an earlier entry
// is skipped, e.g. [A, "Official Community", C] -> {"1-A": .., "3-C": ..}:
// the contact page picks the image to show by that position.
QRCodeMap qrCodeMap(JsonElement codes, std::string_view nameKey)
{
    QRCodeMap map;
    simdjson::dom::array array;
    if (codes.get_array().get(array) != simdjson::SUCCESS)
        return map;
    int position = 0;
    for (const JsonElement value : array) {
        ++position;
        simdjson::dom::object code;
        if (value.get_object().get(code) != simdjson::SUCCESS)
            continue;
        std::string_view name, ename, url;
        bool hasEname = false;
        for (const simdjson::dom::key_value_pair field : code) {
            std::string_view textValue;
            const bool isText = field.value.get_string().get(textValue) == simdjson::SUCCESS;
            if (field.key == nameKey)
                name = isText ? textValue : std::string_view();
            if (field.key == "ename") {
                ename = isText ? textValue : std::string_view();
                hasEname = isText;
            }
            if (field.key == "url")
                url = isText ? textValue : std::string_view();
        }
        if (hasEname && ename == "Official Community")
            continue;
        map.insert(QString::number(position) + QLatin1Char('-') + text(name), text(url));
    }
    return map;
}

// The value of a key of an object; a key given twice counts with its last
// value, as in QJsonObject.
bool lastValue(simdjson::dom::object object, std::string_view key, JsonElement *value)
{
    bool found = false;
    for (const simdjson::dom::key_value_pair field : object) {
        if (field.key == key) {
            *value = field.value;
            found = true;
        }
    }
    return found;
}

// Iterated in place of a missing array: a default-made one is no empty
// array and must not be iterated.  Made once; only read afterwards.
const simdjson::dom::array &emptyArray()
{
    static simdjson::dom::parser parser;
    static const simdjson::dom::array array = [] {
        simdjson::dom::array parsed;
        if (parser.parse("[]", 2).get_array().get(parsed) != simdjson::SUCCESS)
            qFatal("simdjson cannot read []");
        return parsed;
    }();
    return array;
}

QString emptyTreeProblem(JsonElement doc)
{
    simdjson::dom::object root;
    if (doc.get_object().get(root) != simdjson::SUCCESS)
        return QStringLiteral("holds %1, not an object").arg(doc.is_array() ? QStringLiteral("an array")
                                                                            : QStringLiteral("nothing"));
    JsonElement tops;
    if (!lastValue(root, "max_categories", &tops))
        return QStringLiteral("max_categories is missing, not an array");
    if (tops.is_array())
        return QStringLiteral("max_categories is empty");
    const char *type = tops.is_object() ? "an object"
        : tops.is_string()              ? "a text"
        : tops.is_bool()                ? "a boolean"
        : tops.is_null()                ? "null"
                                        : "a number";
    return QStringLiteral("max_categories is %1, not an array").arg(QLatin1String(type));
}

} // namespace

TreeResult parseTree(const QByteArray &json, const QString &nameKey, int maxEntries, const DeviceTreeSnapshot *previous)
{
    TreeResult result;
    QByteArray trimmed = json.trimmed();
    simdjson::dom::parser parser;
    JsonElement doc;
    const auto read = [&parser, &doc](const QByteArray &text) {
        // QJsonDocument takes only an object or an array as a whole text.
        return !text.isEmpty() && parser.parse(text.constData(), size_t(text.size())).get(doc) == simdjson::SUCCESS
            && (doc.is_object() || doc.is_array());
    };
    if (!read(trimmed)) {
        // Not JSON to simdjson: QJsonDocument says why, or, where it is more
        // lenient (raw control characters in texts), it takes the text and
        // hands it on written the strict way.
        QJsonDocument qtDoc;
        if (!parseJson(json, &qtDoc, &result.problem)) {
            result.outcome = Outcome::BadJson;
            return result;
        }
        trimmed = qtDoc.toJson(QJsonDocument::Compact);
        if (!read(trimmed)) {
            result.outcome = Outcome::BadJson;
            result.problem = QStringLiteral("not valid JSON");
            return result;
        }
    }
    simdjson::dom::array tops;
    simdjson::dom::object root;
    JsonElement topsValue;
    if (doc.get_object().get(root) != simdjson::SUCCESS || !lastValue(root, "max_categories", &topsValue)
        || topsValue.get_array().get(tops) != simdjson::SUCCESS || tops.size() == 0) {
        result.problem = emptyTreeProblem(doc);
        return result;
    }
    const simdjson::dom::array &none = emptyArray();
    const QByteArray nameKeyUtf8 = nameKey.toUtf8();
    const std::string_view nameView(nameKeyUtf8.constData(), size_t(nameKeyUtf8.size()));

    // Counts categories and QR codes as they are taken in, so that a huge
    // tree is given up after a bounded amount of work.
    qint64 entries = 0;
    const auto tooLarge = [&entries, &result, maxEntries](size_t more) {
        entries += qint64(more);
        if (entries <= maxEntries)
            return false;
        result = TreeResult();
        result.outcome = Outcome::TooLarge;
        result.problem = QStringLiteral("more than %1 categories and QR codes").arg(maxEntries);
        return true;
    };

    DeviceTreeSnapshot &tree = result.tree;
    static const QHash<QString, CategoryEntry> noCategories;
    const QHash<QString, CategoryEntry> &before = previous ? previous->categories : noCategories;
    static const QVector<QString> noPaths;
    const QVector<QString> &beforePaths = previous ? previous->treePaths : noPaths;
    tree.categories.reserve(before.size());
    tree.treePaths.reserve(beforePaths.size());
    // A path the previous snapshot knows keeps its key text: no new string,
    // and nothing to free when the previous snapshot goes.  A tree sent
    // again lists them in the same order, so they are compared in step
    // before the hash is asked.
    bool inStep = true;
    QString path;
    for (const JsonElement topValue : tops) {
        simdjson::dom::object topObject;
        if (topValue.get_object().get(topObject) != simdjson::SUCCESS)
            continue;
        // "cateories": the server's spelling of the two child keys, kept on purpose.
        const Members top = members(topObject, nameView, "mid_cateories");
        if (tooLarge(1 + (top.hasQrCodes ? arraySize(top.qrCodes) : 0)))
            return result;
        const QString t = text(top.name);
        tree.topNames.append(t);
        const QRCodeMap topCodes = top.hasQrCodes ? qrCodeMap(top.qrCodes, nameView) : QRCodeMap();
        const QString topPrefix = t + QLatin1Char('-');

        QStringList middles;
        // A default array is no empty one: it may only be iterated once read.
        simdjson::dom::array middleArray;
        const bool hasMiddles = top.hasChildren && top.children.get_array().get(middleArray) == simdjson::SUCCESS;
        for (const JsonElement middleValue : hasMiddles ? middleArray : none) {
            simdjson::dom::object middleObject;
            if (middleValue.get_object().get(middleObject) != simdjson::SUCCESS)
                continue;
            const Members middle = members(middleObject, nameView, "min_cateories");
            if (tooLarge(1 + (middle.hasQrCodes ? arraySize(middle.qrCodes) : 0)))
                return result;
            const QString m = text(middle.name);
            QRCodeMap middleCodes = middle.hasQrCodes ? qrCodeMap(middle.qrCodes, nameView) : QRCodeMap();
            if (middleCodes.isEmpty())
                middleCodes = topCodes;
            const QString prefix = topPrefix + m + QLatin1Char('-');
            path = prefix;

            simdjson::dom::array leafArray;
            const bool hasLeaves =
                middle.hasChildren && middle.children.get_array().get(leafArray) == simdjson::SUCCESS;
            QStringList leaves;
            leaves.reserve(hasLeaves ? int(leafArray.size()) : 0);
            for (const JsonElement leafValue : hasLeaves ? leafArray : none) {
                simdjson::dom::object leafObject;
                if (leafValue.get_object().get(leafObject) != simdjson::SUCCESS)
                    continue;
                const Members leaf = members(leafObject, nameView, std::string_view());
                const size_t leafCodeCount = leaf.hasQrCodes ? arraySize(leaf.qrCodes) : 0;
                if (tooLarge(1 + leafCodeCount))
                    return result;
                const QString l = text(leaf.name);
                path.truncate(prefix.size());
                path += l;
                const int position = tree.treePaths.size();
                QString key;
                if (inStep && position < beforePaths.size() && beforePaths.at(position) == path) {
                    key = beforePaths.at(position);
                } else {
                    inStep = false;
                    const auto known = before.constFind(path);
                    key = known != before.cend() ? known.key() : QString(path.constData(), path.size());
                }
                tree.treePaths.append(key);
                CategoryEntry &entry = tree.categories[key];
                entry.agentId = leaf.hasAgentId ? intValue(leaf.agentId) : 0;
                // Most leaves have no codes of their own: they share the
                // middle's map instead of building an empty one.
                QRCodeMap own;
                if (leafCodeCount > 0)
                    own = qrCodeMap(leaf.qrCodes, nameView);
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
    // Paths that left the tree keep what was known of them.  Nothing can
    // have left when the same paths came in the same order and the previous
    // snapshot held no others.
    const bool samePaths = inStep && tree.treePaths.size() == beforePaths.size()
        && before.size() == tree.categories.size();
    if (!samePaths) {
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!tree.categories.contains(it.key()))
                tree.categories.insert(it.key(), it.value());
        }
    }
    if (previous)
        tree.customerByPath = previous->customerByPath;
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
