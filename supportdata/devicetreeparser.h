// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// Contact data of the support agent who serves a category path.
struct CustomerRecord
{
    QString name;
    QString team;
    QString moblie;   // the phone number; the server spells the key so
    QString email;
    QString qrcode;

    bool operator==(const CustomerRecord &other) const
    {
        return name == other.name && team == other.team && moblie == other.moblie && email == other.email
            && qrcode == other.qrcode;
    }
    bool operator!=(const CustomerRecord &other) const { return !(*this == other); }
};

// QR-code label ("<1-based position>-<name>") -> image address.
using QRCodeMap = QMap<QString, QString>;

// What the tree says of one category path ("<top>-<middle>-<leaf>").
struct CategoryEntry
{
    int agentId = 0;
    QRCodeMap qrCodes;   // the leaf's own, else its middle's, else its top's
};

// Everything the store holds, as one value.  Hashes, not maps: paths share
// long prefixes, which makes the ordered comparisons of a map the bulk of a
// large tree's parse.
struct DeviceTreeSnapshot
{
    QStringList topNames;
    QHash<QString, QStringList> middleNamesByTop;
    QHash<QString, QStringList> leafNamesByMiddle;   // keyed by the middle name alone
    QHash<QString, CategoryEntry> categories;        // by path
    QHash<QString, CustomerRecord> customerByPath;
    // The paths of the tree in the order it lists its leaves; lets the next
    // parse of the same tree take them over without looking each one up.
    QVector<QString> treePaths;
};

/*
 * The server's two support-data texts read into values, with no state and
 * no threads: the device tree ("max_categories" with "mid_cateories" and
 * "min_cateories", spelled so) and the agents list.  The store decides what
 * to keep of the old data; this only says what the text holds, or what was
 * wrong with it.
 */
namespace DeviceTreeParser {

// Name member of the categories for a first UI language:
// "zh-CN" -> "name", "zh-TW" -> "tname", "zh-HK" -> "hname",
// "ug-CN" -> "wname", "bo-CN" -> "zname", anything else ("en-US", "de-DE",
// a bare "zh") -> "ename".
QString nameMember(const QString &firstUiLanguage);

enum class Outcome {
    Parsed,
    BadJson,    // not JSON at all
    Empty,      // JSON without anything to take (no categories, no agents)
    TooLarge,   // over the work bound: refused whole
};

struct TreeResult
{
    Outcome outcome = Outcome::Empty;
    QString problem;              // what was wrong, for the log; empty when parsed
    DeviceTreeSnapshot tree;      // the next snapshot; customers as in `previous`
};

// `nameKey` from nameMember(); `maxEntries` bounds categories plus QR codes.
// With a `previous` snapshot the result is the one to follow it: the new
// names, every path of the new tree, and the agent ids and QR codes of
// paths that left the tree (a customer record or stored image of them may
// still be asked for), customers unchanged.
TreeResult parseTree(const QByteArray &json, const QString &nameKey, int maxEntries,
                     const DeviceTreeSnapshot *previous = nullptr);

struct CustomersResult
{
    Outcome outcome = Outcome::Empty;
    QString problem;
    QHash<int, CustomerRecord> byAgentId;   // a later agent with the same id wins
};

CustomersResult parseCustomers(const QByteArray &json, int maxCustomers);

} // namespace DeviceTreeParser
