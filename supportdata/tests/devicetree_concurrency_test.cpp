// SPDX-License-Identifier: GPL-3.0-or-later
//
// The store is written by the API client's thread and read by the GUI
// thread at the same time.  These runs hammer both sides at once; built with
// -DTSS_SANITIZE=thread they also let ThreadSanitizer watch every access.
#include "supportdata/devicetree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

constexpr int kParses = 300;
constexpr int kGuiRecords = 200;

// Both trees share the path "Shared-Mid-Leaf" (with different QR codes and
// agent ids) and the middle "Mid"; everything else is named after the tree.
struct TreeFixture
{
    QByteArray json;
    QStringList tops;
    QMap<QString, QStringList> middles;
    QStringList midLeaves;
    QRCodeMap sharedCodes;
};

TreeFixture makeTree(const QString &prefix, int agentId)
{
    TreeFixture fixture;
    QJsonArray tops;
    auto named = [](const QString &name) { return QJsonObject{{"ename", name}}; };

    QJsonObject shared = named("Shared");
    QJsonObject mid = named("Mid");
    QJsonObject leaf = named("Leaf");
    leaf["agent_id"] = agentId;
    const QString url = "http://qr.example/" + prefix + ".png";
    leaf["qr_codes"] = QJsonArray{QJsonObject{{"ename", prefix}, {"url", url}}};
    QJsonObject own = named(prefix + "Leaf");
    own["agent_id"] = agentId;
    mid["min_cateories"] = QJsonArray{leaf, own};
    shared["mid_cateories"] = QJsonArray{mid};
    tops.append(shared);
    fixture.tops << "Shared";
    fixture.middles["Shared"] = QStringList{"Mid"};
    fixture.midLeaves = QStringList{"Leaf", prefix + "Leaf"};
    fixture.sharedCodes.insert("1-" + prefix, "http://qr.example/" + prefix + ".png");

    for (int t = 0; t < 5; ++t) {
        const QString top = prefix + QString::number(t);
        QJsonObject topObject = named(top);
        QJsonArray middles;
        for (int m = 0; m < 5; ++m) {
            const QString middle = top + "m" + QString::number(m);
            QJsonObject middleObject = named(middle);
            QJsonArray leaves;
            for (int l = 0; l < 8; ++l) {
                QJsonObject leafObject = named(middle + "l" + QString::number(l));
                leafObject["agent_id"] = agentId;
                leaves.append(leafObject);
            }
            middleObject["min_cateories"] = leaves;
            middles.append(middleObject);
            fixture.middles[top] << middle;
        }
        topObject["mid_cateories"] = middles;
        tops.append(topObject);
        fixture.tops << top;
    }
    fixture.json = QJsonDocument(QJsonObject{{"max_categories", tops}}).toJson(QJsonDocument::Compact);
    return fixture;
}

QByteArray agentsFor(int round)
{
    const QString name = "writer" + QString::number(round);
    QJsonArray agents;
    for (int id : {1, 2})
        agents.append(QJsonObject{{"id", id}, {"name", name}, {"team", "T"}, {"moblie", "1"}, {"email", "e"},
                                  {"qrcode", "q"}});
    return QJsonDocument(agents).toJson();
}

// Collects what other threads find wrong; Qt Test's checks work only in
// the test's own thread.
class Problems
{
public:
    void report(const QString &what)
    {
        if (m_count++ == 0) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_first = what;
        }
    }
    int count() const { return m_count; }
    QString first() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_first;
    }

private:
    std::atomic<int> m_count{0};
    mutable std::mutex m_mutex;
    QString m_first;
};

// One pass over everything the pages read; each answer must come whole from
// tree A or whole from tree B, never a mix or a half-built list.
void readAll(const Devicetree &tree, const TreeFixture &a, const TreeFixture &b, Problems &problems)
{
    const QStringList tops = tree.topNames();
    if (tops != a.tops && tops != b.tops)
        problems.report("top names torn: " + tops.join(','));
    for (const QString &top : tops) {
        const QStringList middles = tree.middleNames(top);
        // Empty when the other tree was swapped in after topNames().
        if (!middles.isEmpty() && middles != a.middles.value(top) && middles != b.middles.value(top))
            problems.report("middle names torn under " + top);
    }
    const QStringList leaves = tree.leafNames("Mid");
    if (leaves != a.midLeaves && leaves != b.midLeaves)
        problems.report("leaf names torn: " + leaves.join(','));
    const QRCodeMap codes = tree.qrCodes("Shared-Mid-Leaf");
    if (codes != a.sharedCodes && codes != b.sharedCodes)
        problems.report("QR codes torn");
    const int id = tree.agentId("Shared-Mid-Leaf");
    if (id != 1 && id != 2)
        problems.report("agent id " + QString::number(id));
    const CustomerRecord customer = tree.customer("Shared-Mid-Leaf");
    if (!customer.name.startsWith("writer") || customer.team != "T")
        problems.report("customer record torn: " + customer.name);
}

} // namespace

class DevicetreeConcurrencyTest : public QObject
{
    Q_OBJECT

private slots:
    void parseWhileReading_readersSeeWholeSnapshots();
};

void DevicetreeConcurrencyTest::parseWhileReading_readersSeeWholeSnapshots()
{
    const TreeFixture a = makeTree("A", 1);
    const TreeFixture b = makeTree("B", 2);
    Devicetree tree;
    tree.setUiLanguages({"en-US"});
    tree.parseDeviceTree(a.json);
    tree.parseCustomers(agentsFor(-1));

    // Wired like the main window: receivers in the GUI thread, so the
    // writer's signals arrive queued.
    QObject receiver;
    QStringList delivered;
    connect(&tree, &Devicetree::updataDeviceTreeCombox, &receiver, [&] {
        QVERIFY(QThread::currentThread() == thread());
        delivered << "combo";
    });
    connect(&tree, &Devicetree::writeDeviceJsonFile, &receiver, [&](const QByteArray &data) {
        delivered << (data == a.json ? "A" : data == b.json ? "B" : "?");
    });

    Problems problems;
    std::atomic<bool> writing{true};

    // The API client's side: tree and agents replies, one after the other.
    std::thread writer([&] {
        for (int i = 0; i < kParses; ++i) {
            tree.parseDeviceTree(i % 2 ? a.json : b.json);
            tree.parseCustomers(agentsFor(i));
        }
        writing = false;
    });
    // A second reader besides the GUI thread, to catch readers tripping
    // over each other as well.
    std::thread reader([&] {
        while (writing)
            readAll(tree, a, b, problems);
    });

    // The GUI thread: reads, and stores records as the contact page does;
    // none may get lost to a concurrent agents reply.
    int guiRecords = 0;
    int passes = 0;
    while (writing || guiRecords < kGuiRecords) {
        readAll(tree, a, b, problems);
        if (guiRecords < kGuiRecords) {
            tree.setCustomer("gui-" + QString::number(guiRecords), {QString::number(guiRecords), "page", "", "", ""});
            ++guiRecords;
        }
        ++passes;
    }
    writer.join();
    reader.join();

    QVERIFY2(problems.count() == 0, qPrintable(QString::number(problems.count()) + " problems, first: "
                                               + problems.first()));
    for (int i = 0; i < kGuiRecords; ++i)
        QCOMPARE(tree.customer("gui-" + QString::number(i)).name, QString::number(i));
    // The last tree parsed was A (odd rounds), the last agents reply round kParses - 1.
    QCOMPARE(tree.topNames(), a.tops);
    QCOMPARE(tree.qrCodes("Shared-Mid-Leaf"), a.sharedCodes);
    QCOMPARE(tree.customer("Shared-Mid-Leaf").name, "writer" + QString::number(kParses - 1));

    // Every change arrives, in order: the list reload, then the text to store.
    QTRY_COMPARE(delivered.size(), 2 * kParses);
    for (int i = 0; i < kParses; ++i) {
        QCOMPARE(delivered.at(2 * i), QStringLiteral("combo"));
        QCOMPARE(delivered.at(2 * i + 1), QString(i % 2 ? "A" : "B"));
    }
    qInfo("%d GUI passes while the writer ran", passes);
}

QTEST_GUILESS_MAIN(DevicetreeConcurrencyTest)
#include "devicetree_concurrency_test.moc"
