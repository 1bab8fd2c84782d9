// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the support-data store's two parsers, which take the
// server's device tree and agents list (and the stored copies at start-up).
// The first byte picks the parser and the display language; the rest is the
// JSON text.  Each input gets a fresh store, filled with a small tree first
// so that merging with earlier data is exercised too.  Whatever the input,
// the store must stay consistent: every listed middle has its leaf list,
// and a refused input changes nothing.
#include "supportdata/devicetree.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const QByteArray kBaseTree = R"({"max_categories": [{"ename": "System", "name": "System",
  "qr_codes": [{"ename": "Hotline", "url": "https://x.example/h.png"}],
  "mid_cateories": [{"ename": "Desktop", "name": "Desktop",
    "min_cateories": [{"ename": "Install", "name": "Install", "agent_id": 11}]}]}]})";

const char *const kLanguages[] = {"en-US", "zh-CN", "zh-TW", "zh-HK", "ug-CN", "bo-CN", "de-DE", ""};

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "devicetree_fuzz: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    // Warnings for every refused input would drown the fuzzer's output.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const QByteArray json(reinterpret_cast<const char *>(data + 1), int(size - 1));

    Devicetree tree;
    tree.setUiLanguages({QString::fromLatin1(kLanguages[(selector >> 1) % std::size(kLanguages)])});
    tree.parseDeviceTree(kBaseTree);
    tree.parseCustomers(R"([{"id": 11, "name": "Ada"}])");
    const QStringList topsBefore = tree.topNames();

    if (selector & 1) {
        tree.parseCustomers(json);
        check(tree.topNames() == topsBefore, "customers changed the categories");
    } else {
        tree.parseDeviceTree(json);
    }

    // Walk everything the pages would read.
    for (const QString &top : tree.topNames()) {
        for (const QString &middle : tree.middleNames(top)) {
            for (const QString &leaf : tree.leafNames(middle)) {
                const QString path = top + QLatin1Char('-') + middle + QLatin1Char('-') + leaf;
                tree.agentId(path);
                tree.qrCodes(path);
                if (tree.hasCustomer(path))
                    tree.customer(path);
            }
        }
    }
    return 0;
}
