// SPDX-License-Identifier: GPL-3.0-or-later
// The texts alone, without a store: what each kind of input gives and what
// the log will say was wrong with it.  devicetree_test covers what the store
// keeps of the results.
#include "supportdata/devicetreeparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTest>

using DeviceTreeParser::Outcome;

// Registers Outcome with the meta-type system so it can be a QTest data column and be read by
// QFETCH.
Q_DECLARE_METATYPE(Outcome)

class DeviceTreeParserTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tree_data();
    void tree();
    void tree_leafWithoutCodesSharesItsMiddlesMap();
    void jsonVerdict_asQJsonDocument_data();
    void jsonVerdict_asQJsonDocument();
    void customers_data();
    void customers();
};

// tree() reads every row with the bound 4. "over the bound" needs only five empty top objects, so
// entries count even when they hold nothing. A leaf with an empty name still gets the path "T-M-",
// while the junk entry 3 gets none. Some Empty rows carry a problem text; whether it is logged is
// for the store to decide.
void DeviceTreeParserTest::tree_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("problem");   // start of it
    QTest::addColumn<QStringList>("paths");

    const QByteArray one = R"({"max_categories": [{"ename": "T", "mid_cateories": [{"ename": "M",
        "min_cateories": [{"ename": "L", "agent_id": 5}, {"ename": ""}, 3]}]}]})";
    QTest::newRow("one top, one middle, two leaves") << one << Outcome::Parsed << "" << QStringList{"T-M-L", "T-M-"};
    QTest::newRow("blanks around") << QByteArray("\n " + one + " \n") << Outcome::Parsed << ""
                                   << QStringList{"T-M-L", "T-M-"};
    QTest::newRow("nothing") << QByteArray() << Outcome::BadJson << "empty, not JSON" << QStringList();
    QTest::newRow("html error page") << QByteArray("<html>") << Outcome::BadJson
                                     << "not valid JSON: illegal value at byte 1" << QStringList();
    QTest::newRow("array") << QByteArray("[]") << Outcome::Empty << "holds an array, not an object" << QStringList();
    QTest::newRow("no categories") << QByteArray("{}") << Outcome::Empty << "max_categories is missing, not an array"
                                   << QStringList();
    QTest::newRow("categories a text") << QByteArray(R"({"max_categories": "x"})") << Outcome::Empty
                                       << "max_categories is a text, not an array" << QStringList();
    QTest::newRow("empty categories") << QByteArray(R"({"max_categories": []})") << Outcome::Empty
                                      << "max_categories is empty" << QStringList();
    QTest::newRow("over the bound") << QByteArray(R"({"max_categories": [{}, {}, {}, {}, {}]})") << Outcome::TooLarge
                                    << "more than 4 categories and QR codes" << QStringList();
}

// The member argument chooses which key supplies the names. The problem is checked by prefix only.
// Both path lists are sorted because the order of the keys is not part of the contract. For Parsed
// rows, a freshly parsed tree must not carry any customers.
void DeviceTreeParserTest::tree()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    QFETCH(QString, problem);
    QFETCH(QStringList, paths);

    const DeviceTreeParser::TreeResult result = DeviceTreeParser::parseTree(json, QStringLiteral("ename"), 4);
    QCOMPARE(result.outcome, outcome);
    QVERIFY2(problem.isEmpty() ? result.problem.isEmpty() : result.problem.startsWith(problem),
             qPrintable(result.problem));
    QStringList found = result.tree.categories.keys();
    found.sort();
    paths.sort();
    QCOMPARE(found, paths);
    if (outcome == Outcome::Parsed) {
        QCOMPARE(result.tree.topNames, QStringList{"T"});
        QCOMPARE(result.tree.leafNamesByMiddle.value("M"), (QStringList{"L", ""}));
        QCOMPARE(result.tree.categories.value("T-M-L").agentId, 5);
        QVERIFY(result.tree.customerByPath.isEmpty());
    }
}

// "L1" has no codes, "L2" has an empty array, and "L3" has only the skipped entry. All three fall
// back to the codes of "M". "L4" uses only its own codes, numbered from 1. "N" has none, so "K"
// falls back to the top codes.
void DeviceTreeParserTest::tree_leafWithoutCodesSharesItsMiddlesMap()
{
    const QByteArray json = R"({"max_categories": [{"ename": "T",
        "qr_codes": [{"ename": "Top", "url": "u0"}],
        "mid_cateories": [{"ename": "M", "qr_codes": [{"ename": "A", "url": "u1"}, {"ename": "B", "url": "u2"}],
            "min_cateories": [{"ename": "L1"}, {"ename": "L2", "qr_codes": []},
                              {"ename": "L3", "qr_codes": [{"ename": "Official Community", "url": "x"}]},
                              {"ename": "L4", "qr_codes": [{"ename": "Own", "url": "u3"}]}]},
            {"ename": "N", "min_cateories": [{"ename": "K"}]}]}]})";
    const DeviceTreeParser::TreeResult result = DeviceTreeParser::parseTree(json, QStringLiteral("ename"), 100);
    QCOMPARE(result.outcome, Outcome::Parsed);
    const QRCodeMap middle{{"1-A", "u1"}, {"2-B", "u2"}};
    // No codes, an empty array, or only the skipped one: the middle's codes.
    for (const char *leaf : {"T-M-L1", "T-M-L2", "T-M-L3"})
        QCOMPARE(result.tree.categories.value(leaf).qrCodes, middle);
    QCOMPARE(result.tree.categories.value("T-M-L4").qrCodes, (QRCodeMap{{"1-Own", "u3"}}));
    QCOMPARE(result.tree.categories.value("T-N-K").qrCodes, (QRCodeMap{{"1-Top", "u0"}}));
}

// The tree is read by another JSON reader than the rest of the program:
// what is JSON and what is not must still be decided the same way.
void DeviceTreeParserTest::jsonVerdict_asQJsonDocument_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray tree = R"({"max_categories": [{"ename": "T"}]})";
    QTest::newRow("a tree") << tree;
    QTest::newRow("blanks and line ends around") << QByteArray("\r\n\t " + tree + "\n\v\f");
    QTest::newRow("number") << QByteArray("5");
    QTest::newRow("text") << QByteArray(R"("max_categories")");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("garbage after") << QByteArray(tree + "x");
    QTest::newRow("second document after") << QByteArray(tree + tree);
    QTest::newRow("trailing comma") << QByteArray(R"({"max_categories": [{"ename": "T"},]})");
    QTest::newRow("comment") << QByteArray(R"({"max_categories": [] /* none */})");
    QTest::newRow("single quotes") << QByteArray("{'max_categories': []}");
    QTest::newRow("NaN") << QByteArray(R"({"max_categories": [{"agent_id": NaN}]})");
    QTest::newRow("huge number") << QByteArray(R"({"max_categories": [{"agent_id": 1e400}]})");
    QTest::newRow("duplicate keys") << QByteArray(R"({"max_categories": [], "max_categories": [{"ename": "T"}]})");
    QTest::newRow("invalid UTF-8") << QByteArray("{\"max_categories\": [{\"ename\": \"\xff\xfe\"}]}");
    QTest::newRow("control character in a text") << QByteArray("{\"max_categories\": [{\"ename\": \"a\x01b\"}]}");
    QTest::newRow("escaped NUL") << QByteArray(R"({"max_categories": [{"ename": "a\u0000b"}]})");
    QTest::newRow("deep nesting") << QByteArray(5000, '[') + QByteArray(5000, ']');
    QTest::newRow("NUL byte after") << QByteArray(tree + QByteArray(1, '\0'));
}

// The parser accepts blanks around the document, so Qt gets the same input trimmed. BadJson must
// appear exactly when Qt refuses. For a non-object, doc.object() is empty, so no tops are expected
// either. Where a key is given twice, the parser must keep the same copy Qt keeps. An empty input
// has its own message instead of Qt's error text.
void DeviceTreeParserTest::jsonVerdict_asQJsonDocument()
{
    QFETCH(QByteArray, json);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.trimmed(), &error);
    const bool qtRefuses = error.error != QJsonParseError::NoError;
    const DeviceTreeParser::TreeResult result = DeviceTreeParser::parseTree(json, QStringLiteral("ename"), 100);
    QCOMPARE(result.outcome == Outcome::BadJson, qtRefuses);
    // And what is read of it: the same categories (a key given twice, too).
    QStringList qtTops;
    for (const QJsonValue top : doc.object().value(QStringLiteral("max_categories")).toArray()) {
        if (top.isObject())
            qtTops << top.toObject().value(QStringLiteral("ename")).toString();
    }
    QCOMPARE(result.tree.topNames, qtTops);
    if (qtRefuses)
        QVERIFY2(result.problem.contains(error.errorString()) || json.trimmed().isEmpty(), qPrintable(result.problem));
}

// An empty "nameOf7" expects no agent 7, because value(7) then returns a record whose name is
// empty. An empty list is Empty with no problem text, while an object gives a problem.
void DeviceTreeParserTest::customers_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("nameOf7");

    QTest::newRow("two agents, same id: the later") << QByteArray(R"([{"id": 7, "name": "A"}, {"id": 7, "name": "B"}])")
                                                   << Outcome::Parsed << "" << "B";
    QTest::newRow("not JSON") << QByteArray("{") << Outcome::BadJson << "not valid JSON" << "";
    QTest::newRow("an object") << QByteArray(R"({"id": 7})") << Outcome::Empty
                               << "holds an object, not an array of agents" << "";
    QTest::newRow("empty list is no damage") << QByteArray("[]") << Outcome::Empty << "" << "";
    QTest::newRow("no objects") << QByteArray("[1, null]") << Outcome::Empty << "no agent among 2 entries" << "";
    QTest::newRow("over the bound") << QByteArray("[{}, {}, {}]") << Outcome::TooLarge << "3 agents, more than 2"
                                    << "";
}

void DeviceTreeParserTest::customers()
{
    QFETCH(QByteArray, json);
    QFETCH(Outcome, outcome);
    QFETCH(QString, problem);
    QFETCH(QString, nameOf7);

    // With a bound of 2, the three empty objects already count as over it.
    const DeviceTreeParser::CustomersResult result = DeviceTreeParser::parseCustomers(json, 2);
    QCOMPARE(result.outcome, outcome);
    QVERIFY2(problem.isEmpty() ? result.problem.isEmpty() : result.problem.startsWith(problem),
             qPrintable(result.problem));
    QCOMPARE(result.byAgentId.value(7).name, nameOf7);
}

QTEST_GUILESS_MAIN(DeviceTreeParserTest)
#include "devicetreeparser_test.moc"
