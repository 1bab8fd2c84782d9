// SPDX-License-Identifier: GPL-3.0-or-later
// Cost of parseDeviceTree on a large tree compared with only parsing the
// same text into a QJsonDocument, the floor a tree parser built on it would
// stand on. The goal is at most 1.5 times the bare parse, i.e. a printed
// speed-up of ours over the peer of at least 0.67 (read the CPU figure: the
// machine is shared). Both the same tree sent again and a changed one.
#include "bench/ratioreporter.h"
#include "supportdata/devicetree.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Six name members as the server sends them, one per display language.
QJsonObject named(const QString &base)
{
    return QJsonObject{{"name", QString(base + QStringLiteral(" 名称"))},
                       {"tname", QString(base + QStringLiteral(" 名稱"))},
                       {"hname", QString(base + QStringLiteral(" 名稱H"))},
                       {"ename", base},
                       {"wname", QString(base + QStringLiteral(" نامى"))},
                       {"zname", QString(base + QStringLiteral(" མིང་"))}};
}

QJsonObject qrCode(const QString &name)
{
    QJsonObject code = named(name);
    code["url"] = QString(QStringLiteral("https://support.example.org/qrcode/") + name + QStringLiteral(".png"));
    return code;
}

// tops x middles x leaves leaves; QR codes as in the real tree: three at
// every top ("Official Community" among them), two at every other middle,
// one of their own at every fourth leaf.
QByteArray generateTree(int tops, int middles, int leaves)
{
    QJsonArray topArray;
    for (int t = 0; t < tops; ++t) {
        const QString top = QStringLiteral("Product line %1").arg(t);
        QJsonObject topObject = named(top);
        topObject["qr_codes"] = QJsonArray{qrCode(top + QStringLiteral(" hotline")), qrCode("Official Community"),
                                           qrCode(top + QStringLiteral(" forum"))};
        QJsonArray middleArray;
        for (int m = 0; m < middles; ++m) {
            const QString middle = QStringLiteral("%1 area %2").arg(top).arg(m);
            QJsonObject middleObject = named(middle);
            if (m % 2 == 0)
                middleObject["qr_codes"] = QJsonArray{qrCode(middle + QStringLiteral(" a")),
                                                      qrCode(middle + QStringLiteral(" b"))};
            QJsonArray leafArray;
            for (int l = 0; l < leaves; ++l) {
                const QString leaf = QStringLiteral("%1 topic %2").arg(middle).arg(l);
                QJsonObject leafObject = named(leaf);
                leafObject["agent_id"] = 1000 + (t * middles + m) % 97;
                if (l % 4 == 0)
                    leafObject["qr_codes"] = QJsonArray{qrCode(leaf)};
                leafArray.append(leafObject);
            }
            middleObject["min_cateories"] = leafArray;
            middleArray.append(middleObject);
        }
        topObject["mid_cateories"] = middleArray;
        topArray.append(topObject);
    }
    // One line, as the API client hands it over and the stored file holds it.
    return QJsonDocument(QJsonObject{{"max_categories", topArray}}).toJson(QJsonDocument::Compact);
}

const QByteArray &tree10k()
{
    static const QByteArray text = generateTree(10, 20, 50);
    return text;
}

void bareParse(benchmark::State &state)
{
    const QByteArray &text = tree10k();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The store already holds the same tree, as after start-up from the stored
// file when the server then sends its copy: every path is overwritten.
void parseDeviceTree(benchmark::State &state)
{
    const QByteArray &text = tree10k();
    Devicetree tree;
    tree.setUiLanguages({QStringLiteral("zh-CN")});
    tree.parseDeviceTree(text);
    if (tree.leafNames(tree.middleNames(tree.topNames().value(0)).value(0)).size() != 50) {
        state.SkipWithError("tree not parsed");
        return;
    }
    for (auto _ : state) {
        tree.parseDeviceTree(text);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

// The server's tree differs from the stored one: every other call brings
// other agent ids and QR addresses for the same paths.
const QByteArray &tree10kChanged()
{
    static const QByteArray text = QByteArray(tree10k()).replace("/qrcode/", "/qr-new/").replace("\"agent_id\":10", "\"agent_id\":20");
    return text;
}

void parseChangedTree(benchmark::State &state)
{
    Devicetree tree;
    tree.setUiLanguages({QStringLiteral("zh-CN")});
    tree.parseDeviceTree(tree10k());
    bool changed = false;
    for (auto _ : state) {
        changed = !changed;
        tree.parseDeviceTree(changed ? tree10kChanged() : tree10k());
        benchmark::ClobberMemory();
    }
    if (tree.qrCodes(tree.topNames().value(0) + "-" + tree.middleNames(tree.topNames().value(0)).value(0) + "-"
                     + tree.leafNames(tree.middleNames(tree.topNames().value(0)).value(0)).value(0))
            .isEmpty())
        state.SkipWithError("tree not parsed");
    state.SetBytesProcessed(state.iterations() * tree10k().size());
}

} // namespace

BENCHMARK(bareParse)->Name("parseDeviceTree/qjsondocument/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(parseDeviceTree)->Name("parseDeviceTree/ours/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(bareParse)->Name("parseChangedTree/qjsondocument/10000")->Unit(benchmark::kMillisecond);
BENCHMARK(parseChangedTree)->Name("parseChangedTree/ours/10000")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runWithRatios(argc, argv);
}
