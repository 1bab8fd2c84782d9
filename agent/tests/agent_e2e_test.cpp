// SPDX-License-Identifier: GPL-3.0-or-later
// From the support server to the product folder: the main window, talking to
// the reference server, gets a device tree and an agents list, and the agent
// (started by the bus from the build tree) stores them. Built twice:
// agent_e2e_test with the agent activatable, agent_e2e_noagent_test without
// it; each case skips in the other.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "common/tests/messagecapture.h"
#include "pages/contactus.h"
#include "server/tests/testsupportserver.h"
#include "supportdata/agentcalls.h"
#include "supportdata/devicetree.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

const QString kDataFolder = QStringLiteral("/usr/share/tarvo-service-support/ini/");
constexpr int kContactRow = 3;

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the server sends of one of its data files: image addresses point at it.
QJsonDocument serverData(const char *name, const QString &base)
{
    QByteArray text = contentOf(TssTest::sourceDir() + QStringLiteral("/supportserver/data/") + QLatin1String(name));
    return QJsonDocument::fromJson(text.replace("{base}", base.toUtf8()));
}

} // namespace

class AgentEndToEndTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void serverData_storedThroughAgent();
    void qrImages_storedThroughAgent();
    void categoryWithOneCode_showsItsOwnCode();
    void agentAbsent_onlyLoggedAndSelectorsFill();

private:
    void openContactPage();
    QStringList categoryWithCodes(int count, const QString &except) const;
    void choose(ContactUs *page, const QStringList &category);

    TestSupportServer m_server;
    std::unique_ptr<MessageCapture> m_capture;
    MainWindow *m_window = nullptr;
    bool m_agentActivatable = false;
};

void AgentEndToEndTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(TssTest::FakeServices::available());
    QVERIFY(m_server.start());
    Startup::initIconTheme();
    // This process is the GUI the agent serves.
    QFile pidFile(QStringLiteral("/tmp/tarvo-service-support-pid"));
    QVERIFY(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.close();
    const QDBusReply<QStringList> names = QDBusConnection::systemBus().interface()->activatableServiceNames();
    m_agentActivatable = names.value().contains(QString::fromLatin1(AgentCalls::kService));
    Devicetree::instance()->setServer(m_server.host(), m_server.portText());
}

void AgentEndToEndTest::init()
{
    QVERIFY(TssTest::FakeServices::reset());
    m_capture = std::make_unique<MessageCapture>();
    m_window = new MainWindow(m_server.host(), m_server.portText());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void AgentEndToEndTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_capture.reset();
}

void AgentEndToEndTest::openContactPage()
{
    auto *list = m_window->findChild<ListView *>();
    QVERIFY(list);
    const QRect rect = list->visualRect(list->model()->index(kContactRow, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
}

// top, middle and leaf of a category with exactly `count` codes (at least
// two when count is 0), other than `except`; empty when there is none.
QStringList AgentEndToEndTest::categoryWithCodes(int count, const QString &except) const
{
    Devicetree *tree = Devicetree::instance();
    for (const QString &top : tree->topNames()) {
        for (const QString &middle : tree->middleNames(top)) {
            for (const QString &leaf : tree->leafNames(middle)) {
                const QString path = top + QLatin1Char('-') + middle + QLatin1Char('-') + leaf;
                const int codes = tree->qrCodes(path).size();
                if (path != except && (count == 0 ? codes >= 2 : codes == count))
                    return {top, middle, leaf};
            }
        }
    }
    return {};
}

// As a user does: the three selectors, top to bottom.
void AgentEndToEndTest::choose(ContactUs *page, const QStringList &category)
{
    const char *combos[] = {"systemCombo", "blockCombo", "itemCombo"};
    for (int i = 0; i < 3; ++i) {
        auto *combo = page->findChild<QComboBox *>(QLatin1String(combos[i]));
        QVERIFY(combo);
        const int index = combo->findText(category.at(i), Qt::MatchExactly);
        QVERIFY2(index >= 0, qPrintable(category.at(i)));
        combo->setCurrentIndex(index);
    }
    QCOMPARE(page->categoryKey(), category.join(QLatin1Char('-')));
}

void AgentEndToEndTest::serverData_storedThroughAgent()
{
    if (!m_agentActivatable)
        QSKIP("no agent on this bus");
    const QString treeFile = kDataFolder + QStringLiteral("tarvo-devicetree.json");
    const QString customerFile = kDataFolder + QStringLiteral("customer.json");

    openContactPage();

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(treeFile) && QFile::exists(customerFile), 20000);
    const QByteArray tree = contentOf(treeFile);
    // The tree is stored on one line, as the store hands it over.
    QVERIFY(!tree.contains('\n'));
    const QString base = QStringLiteral("http://") + m_server.host() + QLatin1Char(':') + m_server.portText();
    QCOMPARE(QJsonDocument::fromJson(tree), serverData("devicetree.json", base));
    QCOMPARE(QJsonDocument::fromJson(contentOf(customerFile)), serverData("agents.json", base));
    for (const QString &warning : m_capture->warnings())
        QVERIFY2(!warning.startsWith(QLatin1String("D-Bus Error:")), qPrintable(warning));
}

void AgentEndToEndTest::qrImages_storedThroughAgent()
{
    if (!m_agentActivatable)
        QSKIP("no agent on this bus");
    Devicetree *tree = Devicetree::instance();
    openContactPage();
    auto *page = m_window->findChild<ContactUs *>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!tree->topNames().isEmpty(), 20000);
    // The first category the page selected by itself is stored first.
    QTRY_VERIFY_WITH_TIMEOUT(!page->categoryKey().isEmpty() && !page->downloadsPending(), 20000);

    // A leaf with several codes, chosen in the page's selectors.
    QStringList choice;
    for (const QString &top : tree->topNames()) {
        for (const QString &middle : tree->middleNames(top)) {
            for (const QString &leaf : tree->leafNames(middle)) {
                const QString candidate = top + QLatin1Char('-') + middle + QLatin1Char('-') + leaf;
                if (choice.isEmpty() && candidate != page->categoryKey() && tree->qrCodes(candidate).size() >= 2)
                    choice = QStringList{top, middle, leaf};
            }
        }
    }
    QVERIFY(!choice.isEmpty());
    const QString path = choice.join(QLatin1Char('-'));
    const QString folder = kDataFolder + QStringLiteral("QRCode/") + path;
    QVERIFY(QDir().mkpath(folder));
    QFile stale(folder + QStringLiteral("/0-stale.png"));
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.close();

    auto *image = page->findChild<QLabel *>(QStringLiteral("qrImage"));
    QVERIFY(image);
    const QImage before = image->pixmap(Qt::ReturnByValue).toImage();
    const char *combos[] = {"systemCombo", "blockCombo", "itemCombo"};
    for (int i = 0; i < 3; ++i) {
        auto *combo = page->findChild<QComboBox *>(QLatin1String(combos[i]));
        QVERIFY(combo);
        combo->setCurrentIndex(combo->findText(choice.at(i), Qt::MatchExactly));
    }
    QCOMPARE(page->categoryKey(), path);

    const QRCodeMap codes = tree->qrCodes(path);
    QStringList expected;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        expected << it.key() + QLatin1Char('.') + it.value().section(QLatin1Char('.'), -1);
    expected.sort();
    // The first image emptied the folder of what was there before.
    QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files, QDir::Name), expected, 20000);
    for (const QString &name : qAsConst(expected))
        QVERIFY2(contentOf(folder + QLatin1Char('/') + name).startsWith("\x89PNG"), qPrintable(name));
    // Once stored, the page shows the category's second code (the first one
    // meanwhile, as soon as it is there).
    QTRY_COMPARE_WITH_TIMEOUT(page->qrCaption(), std::next(codes.cbegin()).key().section(QLatin1Char('-'), 1), 10000);
    QVERIFY(image->pixmap(Qt::ReturnByValue).toImage() != before);
    for (const QString &warning : m_capture->warnings())
        QVERIFY2(!warning.startsWith(QLatin1String("D-Bus Error:")), qPrintable(warning));
}

// A category whose only code is its first one ("1-...") shows that code,
// not the one of the category chosen before: a user scanning it must reach
// this category's team.
void AgentEndToEndTest::categoryWithOneCode_showsItsOwnCode()
{
    if (!m_agentActivatable)
        QSKIP("no agent on this bus");
    QVERIFY(m_server.reset());
    Devicetree *tree = Devicetree::instance();
    openContactPage();
    auto *page = m_window->findChild<ContactUs *>();
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(!tree->topNames().isEmpty(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!page->categoryKey().isEmpty() && !page->downloadsPending(), 20000);
    auto *image = page->findChild<QLabel *>(QStringLiteral("qrImage"));
    QVERIFY(image);

    const QStringList several = categoryWithCodes(0, QString());
    const QStringList single = categoryWithCodes(1, QString());
    QVERIFY(!several.isEmpty());
    QVERIFY2(!single.isEmpty(), "the reference server's tree has no category with a single code");
    const QString severalPath = several.join(QLatin1Char('-'));
    const QString singlePath = single.join(QLatin1Char('-'));
    const QRCodeMap severalCodes = tree->qrCodes(severalPath);
    const QRCodeMap singleCodes = tree->qrCodes(singlePath);
    const QString severalCaption = std::next(severalCodes.cbegin()).key().section(QLatin1Char('-'), 1);
    const QString singleCaption = singleCodes.firstKey().section(QLatin1Char('-'), 1);
    QVERIFY(severalCaption != singleCaption);

    for (int round = 0; round < 2; ++round) {
        choose(page, several);
        QTRY_COMPARE_WITH_TIMEOUT(page->qrCaption(), severalCaption, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!page->downloadsPending(), 20000);
        const QImage severalImage = image->pixmap(Qt::ReturnByValue).toImage();

        choose(page, single);
        // What the agent stored for it, and what the user sees.
        const QString stored = singleCodes.firstKey() + QLatin1Char('.')
            + singleCodes.first().section(QLatin1Char('.'), -1);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(kDataFolder + QStringLiteral("QRCode/") + singlePath)
                                      .entryList(QDir::Files, QDir::Name),
                                  QStringList{stored}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(page->qrCaption(), singleCaption, 10000);
        QVERIFY(image->isVisible());
        QVERIFY(image->pixmap(Qt::ReturnByValue).toImage() != severalImage);
    }
    // The server was asked for that image each time the category was chosen.
    const QString imagePath = QUrl(singleCodes.first()).path();
    QVERIFY(m_server.requests(imagePath, 2).size() >= 2);
}

void AgentEndToEndTest::agentAbsent_onlyLoggedAndSelectorsFill()
{
    if (m_agentActivatable)
        QSKIP("the agent is there on this bus");

    openContactPage();
    auto *page = m_window->findChild<ContactUs *>();
    QVERIFY(page);

    QTRY_VERIFY_WITH_TIMEOUT(!Devicetree::instance()->topNames().isEmpty(), 20000);
    // The page filled its selectors and fetched the first category's images.
    QTRY_VERIFY_WITH_TIMEOUT(!page->categoryKey().isEmpty() && !page->downloadsPending(), 20000);
    const int images = Devicetree::instance()->qrCodes(page->categoryKey()).size();
    // One for the tree, one for the agents list, one per image.
    QTRY_COMPARE_WITH_TIMEOUT(m_capture->warnings().filter(QRegularExpression(QStringLiteral("^D-Bus Error: "))).size(),
                              2 + images, 20000);
    QVERIFY(!QFile::exists(kDataFolder + QStringLiteral("tarvo-devicetree.json")));
    QVERIFY(!QFile::exists(kDataFolder + QStringLiteral("customer.json")));
}

QTEST_MAIN(AgentEndToEndTest)
#include "agent_e2e_test.moc"
