// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetree.h"

#include "common/tests/messagecapture.h"
#include "testing/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// Two top categories; "Other" exists under both (with different leaves),
// "Official Community" is the second of three top-level codes, the middle
// "Desktop" has codes of its own, one leaf has its own, junk array entries
// sit at every level, and "Scanners" has neither an agent id nor a zh-CN name.
const QByteArray kTree = R"(
{"max_categories": [
  {"name": "系统", "tname": "系統T", "hname": "系統H", "ename": "System", "wname": "SysW", "zname": "SysZ",
   "qr_codes": [
     {"name": "顶A", "ename": "Top A", "url": "http://qr.example/top-a.png"},
     {"name": "官方社区", "ename": "Official Community", "url": "http://qr.example/oc.png"},
     {"name": "顶C", "ename": "Top C", "url": "http://qr.example/top-c.png"}],
   "mid_cateories": [
     {"name": "桌面", "ename": "Desktop",
      "qr_codes": [{"name": "中1", "ename": "Mid 1", "url": "http://qr.example/m1.png"},
                   {"name": "中2", "ename": "Mid 2", "url": "http://qr.example/m2.png"}],
      "min_cateories": [
        {"name": "安装", "ename": "Install", "agent_id": 11,
         "qr_codes": [{"name": "叶", "ename": "Leaf", "url": "http://qr.example/leaf.png"}]},
        {"name": "升级", "ename": "Upgrade", "agent_id": 12},
        7]},
     {"name": "其他", "ename": "Other", "min_cateories": [{"name": "杂项", "ename": "Misc", "agent_id": 13}]},
     42]},
  "junk",
  {"name": "硬件", "ename": "Hardware",
   "mid_cateories": [
     {"name": "其他", "ename": "Other",
      "min_cateories": [{"name": "打印机", "ename": "Printers", "agent_id": 12}, {"ename": "Scanners"}]}]}
]}
)";

QRCodeMap codes(std::initializer_list<std::pair<QString, QString>> entries)
{
    QRCodeMap map;
    for (const auto &[label, url] : entries)
        map.insert(label, url);
    return map;
}

CustomerRecord record(const QString &name)
{
    return {name, name + QStringLiteral(" team"), QStringLiteral("+1 555 0100"), name + QStringLiteral("@example.org"),
            QStringLiteral("http://qr.example/") + name + QStringLiteral(".png")};
}

// Renders record(name) as one agent object, with the fields under the keys the store reads,
// "moblie" included. A leaf matched by this id should therefore end up holding exactly
// record(name). The first arg() fills %1 with the id, and the second fills %2 to %6 in order.
QByteArray agentJson(int id, const QString &name)
{
    const CustomerRecord r = record(name);
    return QStringLiteral(R"({"id": %1, "name": "%2", "team": "%3", "moblie": "%4", "email": "%5", "qrcode": "%6"})")
        .arg(id)
        .arg(r.name, r.team, r.moblie, r.email, r.qrcode)
        .toUtf8();
}

} // namespace

// Each test builds its own Devicetree, so no state carries over between tests. The only exception
// is the tree file on disk, which the loadTreeFile tests create and remove themselves.
class DevicetreeTest : public QObject
{
    Q_OBJECT

private slots:
    void nameMember_followsLanguageTable_data();
    void nameMember_followsLanguageTable();
    void parse_namesInFirstUiLanguage_data();
    void parse_namesInFirstUiLanguage();
    void parse_buildsCategoryLevels();
    void parse_qrCodesInheritedAndLabelled();
    void parse_officialCommunitySkippedInEveryLanguage();
    void parse_agentIdsByPath();
    void parse_emitsComboThenRawJson();
    void parse_badInputChangesNothing_data();
    void parse_badInputChangesNothing();
    void parse_newTreeReplacesNamesKeepsPathData();
    void customers_matchedByAgentId();
    void customers_laterAgentWithSameIdWins();
    void customers_unmatchedLeafKeepsRecord();
    void customers_badInputChangesNothing_data();
    void customers_badInputChangesNothing();
    void customers_beforeTreeMatchNothing();
    void parse_workBound_data();
    void parse_workBound();
    void customers_workBound_data();
    void customers_workBound();
    void setCustomer_replacesRecord();
    void sampleServerTree_parsesInEveryLanguage();
    void loadTreeFile_fillsStoreAtStart();
    void loadTreeFile_missingOrUnreadable_data();
    void loadTreeFile_missingOrUnreadable();

private:
    // The languages must be set before parsing, because display names are picked while the tree is
    // read. The default of en-US makes every path English, such as "System-Desktop-Install", and
    // the tests below rely on that.
    static void loadFixture(Devicetree &tree, const QStringList &languages = {QStringLiteral("en-US")})
    {
        tree.setUiLanguages(languages);
        tree.parseDeviceTree(kTree);
    }
};

// Only the six exact tags have members of their own. Everything else falls back to "ename":
// another language, a bare "zh", a tag in other letter case, a script subtag, or an empty string.
// Matching is therefore exact and case-sensitive.
void DevicetreeTest::nameMember_followsLanguageTable_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("member");
    QTest::newRow("zh-CN") << "zh-CN" << "name";
    QTest::newRow("zh-TW") << "zh-TW" << "tname";
    QTest::newRow("zh-HK") << "zh-HK" << "hname";
    QTest::newRow("en-US") << "en-US" << "ename";
    QTest::newRow("ug-CN") << "ug-CN" << "wname";
    QTest::newRow("bo-CN") << "bo-CN" << "zname";
    QTest::newRow("German") << "de-DE" << "ename";
    QTest::newRow("bare zh") << "zh" << "ename";
    QTest::newRow("other case") << "zh-cn" << "ename";
    QTest::newRow("script subtag") << "zh-Hans-CN" << "ename";
    QTest::newRow("empty") << "" << "ename";
}

void DevicetreeTest::nameMember_followsLanguageTable()
{
    QFETCH(QString, language);
    QFETCH(QString, member);
    QCOMPARE(Devicetree::nameMember(language), member);
}

// Only the first list entry chooses the member, and an empty list gives English. A category
// without that member keeps its place with an empty name, as "Hardware" does under zh-TW.
void DevicetreeTest::parse_namesInFirstUiLanguage_data()
{
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("tops");
    QTest::newRow("zh-CN first") << QStringList{"zh-CN", "zh", "zh-Hans-CN"} << QStringList{"系统", "硬件"};
    QTest::newRow("zh-TW, missing names empty") << QStringList{"zh-TW"} << QStringList{"系統T", ""};
    QTest::newRow("only the first entry counts") << QStringList{"de-DE", "zh-CN"} << QStringList{"System", "Hardware"};
    QTest::newRow("bare zh") << QStringList{"zh", "zh-CN"} << QStringList{"System", "Hardware"};
    QTest::newRow("no languages") << QStringList{} << QStringList{"System", "Hardware"};
}

void DevicetreeTest::parse_namesInFirstUiLanguage()
{
    QFETCH(QStringList, languages);
    QFETCH(QStringList, tops);
    Devicetree tree;
    loadFixture(tree, languages);
    QCOMPARE(tree.topNames(), tops);
}

// The junk entries 7, 42 and "junk" are dropped at every level without breaking the order of the
// others. Middles are listed per top in source order. Unknown names give empty lists, not errors.
void DevicetreeTest::parse_buildsCategoryLevels()
{
    Devicetree tree;
    loadFixture(tree);
    QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
    QCOMPARE(tree.middleNames("System"), (QStringList{"Desktop", "Other"}));
    QCOMPARE(tree.middleNames("Hardware"), QStringList{"Other"});
    QCOMPARE(tree.leafNames("Desktop"), (QStringList{"Install", "Upgrade"}));
    // Leaves are keyed by the middle name alone: the later "Other" wins.
    QCOMPARE(tree.leafNames("Other"), (QStringList{"Printers", "Scanners"}));
    QVERIFY(tree.middleNames("Nothing").isEmpty());
    QVERIFY(tree.leafNames("Nothing").isEmpty());
}

// The codes come from the nearest level that has any. "Install" has its own codes, "Upgrade" falls
// back to the codes of "Desktop", and "Misc" falls back to the top codes because "System-Other"
// has none. Each label is "<1-based position in the source array>-<name>".
// "Hardware-Other-Scanners" has no codes on any level, so its map is empty.
void DevicetreeTest::parse_qrCodesInheritedAndLabelled()
{
    Devicetree tree;
    loadFixture(tree);
    QCOMPARE(tree.qrCodes("System-Desktop-Install"), codes({{"1-Leaf", "http://qr.example/leaf.png"}}));
    QCOMPARE(tree.qrCodes("System-Desktop-Upgrade"),
             codes({{"1-Mid 1", "http://qr.example/m1.png"}, {"2-Mid 2", "http://qr.example/m2.png"}}));
    // Skipped "Official Community" leaves a gap: positions 1 and 3.
    QCOMPARE(tree.qrCodes("System-Other-Misc"),
             codes({{"1-Top A", "http://qr.example/top-a.png"}, {"3-Top C", "http://qr.example/top-c.png"}}));
    QVERIFY(tree.qrCodes("Hardware-Other-Scanners").isEmpty());
    QVERIFY(tree.qrCodes("No-Such-Path").isEmpty());
}

// The labels here come from the zh-CN member, so the skipped entry would show as 官方社区. It is still
// left out, with the same gap at position 2. The skip therefore does not depend on the label being
// displayed.
void DevicetreeTest::parse_officialCommunitySkippedInEveryLanguage()
{
    Devicetree tree;
    loadFixture(tree, {QStringLiteral("zh-CN")});
    QCOMPARE(tree.qrCodes("系统-其他-杂项"),
             codes({{"1-顶A", "http://qr.example/top-a.png"}, {"3-顶C", "http://qr.example/top-c.png"}}));
    // A leaf without a name in the display language still has a path, ending in "-".
    QCOMPARE(tree.leafNames("其他"), (QStringList{"打印机", ""}));
    QVERIFY(tree.qrCodes("硬件-其他-").isEmpty());
    QCOMPARE(tree.agentId("硬件-其他-打印机"), 12);
}

// The same id may serve several leaves, as 12 does here. A leaf without "agent_id" reads as 0.
void DevicetreeTest::parse_agentIdsByPath()
{
    Devicetree tree;
    loadFixture(tree);
    QCOMPARE(tree.agentId("System-Desktop-Install"), 11);
    QCOMPARE(tree.agentId("System-Desktop-Upgrade"), 12);
    QCOMPARE(tree.agentId("System-Other-Misc"), 13);
    QCOMPARE(tree.agentId("Hardware-Other-Printers"), 12);
    QCOMPARE(tree.agentId("Hardware-Other-Scanners"), 0);
}

// Both signals fire from one parseDeviceTree call. The combo signal comes first, and its slot
// already sees the new names. The write signal follows and carries the bytes exactly as received,
// not a re-serialised copy.
void DevicetreeTest::parse_emitsComboThenRawJson()
{
    Devicetree tree;
    QStringList order;
    QByteArray written;
    connect(&tree, &Devicetree::updataDeviceTreeCombox, this, [&] {
        order << "combo";
        // Receivers reload at once; the data must already be in place.
        QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
    });
    connect(&tree, &Devicetree::writeDeviceJsonFile, this, [&](const QByteArray &data) {
        order << "write";
        written = data;
    });
    loadFixture(tree);
    QCOMPARE(order, (QStringList{"combo", "write"}));
    QCOMPARE(written, kTree);   // as received, blanks around it included
}

// "jsonError" expects the fixed "json error!" line first. "problem" expects the prefix of the line
// naming the source. "cut off" is checked only up to the colon, because the error and its byte
// position depend on where the cut falls.
void DevicetreeTest::parse_badInputChangesNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("jsonError");
    QTest::addColumn<QString>("problem");   // what the line naming the source says; empty: no line
    QTest::newRow("empty") << QByteArray() << true << "empty, not JSON";
    QTest::newRow("blanks") << QByteArray(" \n\t ") << true << "empty, not JSON";
    QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << true << "not valid JSON: illegal value at byte 1";
    QTest::newRow("cut off") << kTree.left(kTree.size() / 2) << true << "not valid JSON:";
    // Nothing to take is no damage: the tree in place stays, silently.
    QTest::newRow("array") << QByteArray("[1, 2]") << false << "";
    QTest::newRow("no categories") << QByteArray(R"({"value": 1})") << false << "";
    QTest::newRow("empty categories") << QByteArray(R"({"max_categories": []})") << false << "";
    QTest::newRow("categories not an array") << QByteArray(R"({"max_categories": {"name": "x"}})") << false << "";
}

// The expected count is one line per flag. For example, "not JSON" gives 2 lines, while "array"
// gives 0. The spies and the capture are created after loadFixture, so the fixture's own emissions
// and messages are not counted. Afterwards the fixture must be intact and no signal may have
// fired.
void DevicetreeTest::parse_badInputChangesNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, jsonError);
    QFETCH(QString, problem);
    Devicetree tree;
    loadFixture(tree);
    QSignalSpy combo(&tree, &Devicetree::updataDeviceTreeCombox);
    QSignalSpy write(&tree, &Devicetree::writeDeviceJsonFile);
    MessageCapture capture;

    tree.parseDeviceTree(json);

    const QStringList warnings = capture.warnings();
    QCOMPARE(warnings.size(), (jsonError ? 1 : 0) + (problem.isEmpty() ? 0 : 1));
    if (jsonError)
        QCOMPARE(warnings.first(), QStringLiteral("json error!"));
    if (!problem.isEmpty())
        QVERIFY2(warnings.last().startsWith("Damaged data in device tree from the server: " + problem),
                 qPrintable(warnings.last()));
    QCOMPARE(combo.count(), 0);
    QCOMPARE(write.count(), 0);
    QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
    QCOMPARE(tree.leafNames("Desktop"), (QStringList{"Install", "Upgrade"}));
    QCOMPARE(tree.agentId("System-Desktop-Install"), 11);
}

// The name lists are replaced as a whole: the "System" middles and the old "Other" leaves are
// gone, and the "Desktop" leaves now list only "Install". Per-path data is merged instead: the new
// path is added and old paths stay readable.
void DevicetreeTest::parse_newTreeReplacesNamesKeepsPathData()
{
    Devicetree tree;
    loadFixture(tree);
    tree.parseDeviceTree(R"({"max_categories": [{"ename": "Cloud", "mid_cateories": [{"ename": "Desktop",
        "min_cateories": [{"ename": "Install", "agent_id": 99,
                           "qr_codes": [{"ename": "New", "url": "http://qr.example/new.png"}]}]}]}]})");

    QCOMPARE(tree.topNames(), QStringList{"Cloud"});
    QVERIFY(tree.middleNames("System").isEmpty());
    QVERIFY(tree.leafNames("Other").isEmpty());
    QCOMPARE(tree.leafNames("Desktop"), QStringList{"Install"});
    QCOMPARE(tree.agentId("Cloud-Desktop-Install"), 99);
    // Path data of the old tree stays until a tree overwrites that path.
    QCOMPARE(tree.agentId("System-Desktop-Install"), 11);
    QCOMPARE(tree.qrCodes("System-Desktop-Install"), codes({{"1-Leaf", "http://qr.example/leaf.png"}}));
}

// Agents are matched to leaves through their ids. Id 77 matches no leaf and is dropped. "Misc"
// (13) and "Scanners" (0) get no agent from this reply. customer() on a leaf without an agent
// returns a default-constructed record.
void DevicetreeTest::customers_matchedByAgentId()
{
    Devicetree tree;
    loadFixture(tree);
    tree.parseCustomers("[" + agentJson(11, "Ada") + ", " + agentJson(12, "Bo") + ", " + agentJson(77, "Nobody")
                        + "]");
    QCOMPARE(tree.customer("System-Desktop-Install"), record("Ada"));
    // One agent serves every leaf with its id.
    QCOMPARE(tree.customer("System-Desktop-Upgrade"), record("Bo"));
    QCOMPARE(tree.customer("Hardware-Other-Printers"), record("Bo"));
    QVERIFY(!tree.hasCustomer("System-Other-Misc"));
    QVERIFY(!tree.hasCustomer("Hardware-Other-Scanners"));
    QCOMPARE(tree.customer("Hardware-Other-Scanners"), CustomerRecord());
}

// Both agents carry id 12, so the second overwrites the first on every leaf that has that id.
void DevicetreeTest::customers_laterAgentWithSameIdWins()
{
    Devicetree tree;
    loadFixture(tree);
    tree.parseCustomers("[" + agentJson(12, "First") + ", " + agentJson(12, "Second") + "]");
    QCOMPARE(tree.customer("System-Desktop-Upgrade"), record("Second"));
    QCOMPARE(tree.customer("Hardware-Other-Printers"), record("Second"));
}

// The second reply lacks id 13, yet "Misc" keeps "Cy". A reply only overwrites the records of the
// leaves it matches and never clears the others.
void DevicetreeTest::customers_unmatchedLeafKeepsRecord()
{
    Devicetree tree;
    loadFixture(tree);
    tree.parseCustomers("[" + agentJson(11, "Ada") + ", " + agentJson(13, "Cy") + "]");
    tree.parseCustomers("[" + agentJson(11, "Ada2") + "]");
    QCOMPARE(tree.customer("System-Desktop-Install"), record("Ada2"));
    QCOMPARE(tree.customer("System-Other-Misc"), record("Cy"));
}

// "empty array" counts as nothing to take, so no line is logged. "no objects" holds 4 entries,
// none of them an object.
void DevicetreeTest::customers_badInputChangesNothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("jsonError");
    QTest::addColumn<QString>("problem");   // what the line naming the source says; empty: no line
    QTest::newRow("not JSON") << QByteArray("oops") << true << "not valid JSON: illegal value at byte 1";
    QTest::newRow("empty") << QByteArray() << true << "empty, not JSON";
    QTest::newRow("object, not array") << agentJson(11, "Ada") << false << "holds an object, not an array of agents";
    QTest::newRow("empty array") << QByteArray("[]") << false << "";
    // Taken as id 0 they would hand the id-less leaf "Scanners" an empty record.
    QTest::newRow("no objects") << QByteArray(R"([0, "x", null, [1]])") << false << "no agent among 4 entries";
}

// Ada is stored first, so any change made by the bad input would show on "Install". The id-less
// "Scanners" must also stay without a record.
void DevicetreeTest::customers_badInputChangesNothing()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, jsonError);
    QFETCH(QString, problem);
    Devicetree tree;
    loadFixture(tree);
    tree.parseCustomers("[" + agentJson(11, "Ada") + "]");
    MessageCapture capture;

    tree.parseCustomers(json);

    const QStringList warnings = capture.warnings();
    QCOMPARE(warnings.size(), (jsonError ? 1 : 0) + (problem.isEmpty() ? 0 : 1));
    if (jsonError)
        QCOMPARE(warnings.first(), QStringLiteral("json error!"));
    if (!problem.isEmpty())
        QVERIFY2(warnings.last().startsWith("Damaged data in agents list from the server: " + problem),
                 qPrintable(warnings.last()));
    QCOMPARE(tree.customer("System-Desktop-Install"), record("Ada"));
    QVERIFY(!tree.hasCustomer("Hardware-Other-Scanners"));
}

// One top "T", one middle "M" and leaves "L<n>" with codesPerLeaf QR codes each.
QByteArray wideTree(int leaves, int codesPerLeaf)
{
    // The work counted is 1 top + 1 middle + leaves + leaves × codesPerLeaf. Every leaf shares
    // agent id 11 and the same code list.
    QByteArray json = R"({"max_categories": [{"ename": "T", "mid_cateories": [{"ename": "M", "min_cateories": [)";
    QByteArray codes = "[";
    // The code array is built once and pasted into every leaf, with commas only between entries.
    for (int c = 0; c < codesPerLeaf; ++c)
        codes += QByteArray(c ? "," : "") + R"({"ename": "q", "url": "https://x.example/q.png"})";
    codes += "]";
    for (int l = 0; l < leaves; ++l) {
        json += (l ? ",{" : "{") + QByteArray(R"("ename": "L)") + QByteArray::number(l)
            + R"(", "agent_id": 11, "qr_codes": )" + codes + "}";
    }
    return json + "]}]}]}";
}

void DevicetreeTest::parse_workBound_data()
{
    QTest::addColumn<int>("leaves");
    QTest::addColumn<int>("codesPerLeaf");
    QTest::addColumn<bool>("accepted");
    // With a bound of 100; top and middle count as well.
    QTest::newRow("categories at the bound") << 98 << 0 << true;
    // 99 leaves plus the top and the middle make 101, which is over the bound.
    QTest::newRow("one category over") << 99 << 0 << false;
    // 49 leaves with one code each give 49 + 49 + 2 = 100.
    QTest::newRow("QR codes at the bound") << 49 << 1 << true;
    // 20 leaves × (1 leaf + 4 codes) + 2 = 102.
    QTest::newRow("QR codes push it over") << 20 << 4 << false;
}

// The first argument of setWorkBounds limits trees. It is set only after loadFixture, so the
// fixture is read under the default bounds. A refusal logs two lines: one beginning "device tree
// refused", then the damaged-data line. The old tree must stay, with no "M" leaves.
void DevicetreeTest::parse_workBound()
{
    QFETCH(int, leaves);
    QFETCH(int, codesPerLeaf);
    QFETCH(bool, accepted);
    Devicetree tree;
    loadFixture(tree);
    tree.setWorkBounds(100, 0);
    QSignalSpy write(&tree, &Devicetree::writeDeviceJsonFile);
    MessageCapture capture;

    tree.parseDeviceTree(wideTree(leaves, codesPerLeaf));

    if (accepted) {
        QCOMPARE(tree.topNames(), QStringList{"T"});
        QCOMPARE(tree.leafNames("M").size(), leaves);
        QCOMPARE(write.count(), 1);
    } else {
        QCOMPARE(capture.warnings().size(), 2);
        QVERIFY(capture.warnings().constFirst().startsWith("device tree refused"));
        QCOMPARE(capture.warnings().constLast(),
                 QStringLiteral("Damaged data in device tree from the server: more than 100 categories and QR codes"));
        QCOMPARE(write.count(), 0);
        QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
        QVERIFY(tree.leafNames("M").isEmpty());
    }
}

void DevicetreeTest::customers_workBound_data()
{
    QTest::addColumn<int>("agents");
    QTest::addColumn<bool>("accepted");
    // With a bound of 50.
    QTest::newRow("at the bound") << 50 << true;
    QTest::newRow("one over") << 51 << false;
}

// Only the last agent carries id 11, and the others use ids from 100000 up that match no leaf.
// "Install" therefore gets a customer only if the whole list is taken. A list truncated at the
// bound would also leave it empty, so that outcome counts as refused here.
void DevicetreeTest::customers_workBound()
{
    QFETCH(int, agents);
    QFETCH(bool, accepted);
    Devicetree tree;
    loadFixture(tree);
    tree.setWorkBounds(0, 50);
    QByteArray json = "[";
    for (int i = 0; i < agents; ++i)
        json += (i ? "," : "") + agentJson(i == agents - 1 ? 11 : 100000 + i, "Ada");
    json += "]";
    MessageCapture capture;

    tree.parseCustomers(json);

    QCOMPARE(tree.hasCustomer("System-Desktop-Install"), accepted);
    QCOMPARE(capture.warnings().size(), accepted ? 0 : 2);
}

// Agents are matched only against the paths present when they are parsed. A tree that arrives
// afterwards does not pick up the earlier reply.
void DevicetreeTest::customers_beforeTreeMatchNothing()
{
    Devicetree tree;
    tree.setUiLanguages({QStringLiteral("en-US")});
    tree.parseCustomers("[" + agentJson(11, "Ada") + "]");
    tree.parseDeviceTree(kTree);
    QVERIFY(!tree.hasCustomer("System-Desktop-Install"));
}

// setCustomer stores a record under any path, even one the tree does not have. The next agents
// reply still overwrites the record of every leaf it matches.
void DevicetreeTest::setCustomer_replacesRecord()
{
    Devicetree tree;
    loadFixture(tree);
    tree.parseCustomers("[" + agentJson(11, "Ada") + "]");
    tree.setCustomer("System-Desktop-Install", record("Page"));
    tree.setCustomer("Any-Path-At-All", record("Free"));
    QCOMPARE(tree.customer("System-Desktop-Install"), record("Page"));
    QCOMPARE(tree.customer("Any-Path-At-All"), record("Free"));
    // The next agents reply overrides the page's record again.
    tree.parseCustomers("[" + agentJson(11, "Ada") + "]");
    QCOMPARE(tree.customer("System-Desktop-Install"), record("Ada"));
}

// The reference server's sample data: its tree must read in all six
// languages, and its agents must land on the leaves that name them.
void DevicetreeTest::sampleServerTree_parsesInEveryLanguage()
{
    // The test is skipped if either file cannot be opened. Every language gets a fresh store.
    QFile treeFile(TssTest::sourceDir() + "/supportserver/data/devicetree.json");
    QFile agentsFile(TssTest::sourceDir() + "/supportserver/data/agents.json");
    if (!treeFile.open(QIODevice::ReadOnly) || !agentsFile.open(QIODevice::ReadOnly))
        QSKIP("no sample data of the reference server");
    const QByteArray json = treeFile.readAll();
    const QByteArray agents = agentsFile.readAll();

    QStringList englishTops;
    // English runs first, so its number of tops is the count that every other language must match.
    for (const char *language : {"en-US", "zh-CN", "zh-TW", "zh-HK", "ug-CN", "bo-CN"}) {
        Devicetree tree;
        tree.setUiLanguages({QString::fromLatin1(language)});
        tree.parseDeviceTree(json);
        const QStringList tops = tree.topNames();
        QVERIFY2(!tops.isEmpty(), language);
        QVERIFY2(!tops.contains(QString()), language);
        if (englishTops.isEmpty())
            englishTops = tops;
        QCOMPARE(tops.size(), englishTops.size());

        tree.parseCustomers(agents);
        const QString top = tops.first();
        const QString middle = tree.middleNames(top).value(0);
        // value(0) gives an empty string when a level has no entries, so a missing level shows up
        // as a failing path in the message.
        const QString path = top + '-' + middle + '-' + tree.leafNames(middle).value(0);
        QVERIFY2(tree.agentId(path) != 0, qPrintable(path));
        QVERIFY2(!tree.customer(path).name.isEmpty(), qPrintable(path));
        QVERIFY2(!tree.qrCodes(path).isEmpty(), qPrintable(path));
    }
}

// The sandbox is needed because the test writes into the store's real data folder. The file is
// removed at the end, so later tests start without it.
void DevicetreeTest::loadTreeFile_fillsStoreAtStart()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(QDir().mkpath(Devicetree::dataDir()));
    QFile file(Devicetree::treeFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Stored as one line, the way the agent writes it.
    QVERIFY(file.write(QByteArray(kTree).simplified()) > 0);
    file.close();

    Devicetree tree;
    tree.setUiLanguages({QStringLiteral("en-US")});
    tree.loadTreeFile();
    QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
    QCOMPARE(tree.qrCodes("System-Other-Misc").size(), 2);
    QVERIFY(QFile::remove(Devicetree::treeFilePath()));
}

// "kind" selects how the file is prepared. "warning" is the fixed first line. A missing file logs
// only that line, while every other kind adds one line naming the file. 16 << 20 is 16777216, so
// "huge" is one byte over it.
void DevicetreeTest::loadTreeFile_missingOrUnreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("problem");   // after "Damaged data in <file>: "; empty: no such line
    QTest::newRow("missing") << "missing" << "open file fail" << "";
    QTest::newRow("folder under the name") << "folder" << "open file fail" << "a folder, not a file";
    QTest::newRow("link to nothing") << "dangling" << "open file fail" << "a link to nothing";
    QTest::newRow("empty file") << "empty" << "json error!" << "empty, not JSON";
    // The 200 bytes written below end inside a text, and the reported position is one past them.
    QTest::newRow("cut off") << "cut" << "json error!" << "not valid JSON: unterminated string at byte 201";
    QTest::newRow("larger than the agent stores") << "huge" << "open file fail"
                                                   << "16777217 bytes, more than 16777216";
}

// Any file left from an earlier row is removed first. "folder" puts a folder at the path, and
// "dangling" links the path to a name that does not exist.
void DevicetreeTest::loadTreeFile_missingOrUnreadable()
{
    TSS_REQUIRE_SANDBOX();
    QFETCH(QString, kind);
    QFETCH(QString, warning);
    QFETCH(QString, problem);
    QVERIFY(QDir().mkpath(Devicetree::dataDir()));
    const QString path = Devicetree::treeFilePath();
    QFile::remove(path);
    if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    if (kind == "dangling")
        QVERIFY(QFile::link(path + ".gone", path));
    // "empty" writes nothing. "huge" grows the file without writing content. The file closes at
    // the end of the block, before loadTreeFile reads it.
    if (kind == "empty" || kind == "cut" || kind == "huge") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == "cut")
            file.write(QByteArray(kTree).simplified().left(200));
        if (kind == "huge")
            QVERIFY(file.resize((qint64(16) << 20) + 1));
    }

    // The fixture goes in first and the spies and capture after it, so only the effects of
    // loadTreeFile are counted, and the fixture must survive every kind.
    Devicetree tree;
    loadFixture(tree);
    QSignalSpy combo(&tree, &Devicetree::updataDeviceTreeCombox);
    MessageCapture capture;
    tree.loadTreeFile();

    // The fixed message, and beside it one line naming the file and its fault.
    const QStringList warnings = capture.warnings();
    QCOMPARE(warnings.value(0), warning);
    QCOMPARE(warnings.size(), problem.isEmpty() ? 1 : 2);
    if (!problem.isEmpty())
        QVERIFY2(warnings.last().startsWith("Damaged data in " + path + ": " + problem), qPrintable(warnings.last()));
    QCOMPARE(combo.count(), 0);
    QCOMPARE(tree.topNames(), (QStringList{"System", "Hardware"}));
    // A folder has to be removed with rmdir, while remove covers a file and a link alike.
    if (kind == "folder")
        QVERIFY(QDir().rmdir(path));
    else
        QFile::remove(path);
}

QTEST_GUILESS_MAIN(DevicetreeTest)
#include "devicetree_test.moc"
