// SPDX-License-Identifier: GPL-3.0-or-later
// The Contact Us page with a store of its own, its images downloaded from
// the reference support server.
#include "app/startup.h"
#include "common/tests/messagecapture.h"
#include "htk/application.h"
#include "pages/contactus.h"
#include "pages/tests/pagetestsupport.h"
#include "server/tests/testsupportserver.h"
#include "supportdata/devicetree.h"
#include "testing/support/testutils.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// One captured saveFileQRCode emission, with fields in the signal's argument order: category path,
// file name, image bytes, and whether the category's folder is emptied first.
struct Saved
{
    QString qrCodeType;
    QString saveName;
    QByteArray data;
    bool delCacheFile;
};

// The store's requests to save images, of one category when given.
QList<Saved> savedCalls(const QSignalSpy &spy, const QString &category = QString())
{
    // Keeps emission order. An empty category keeps every call; otherwise only calls whose first
    // argument equals it are kept.
    QList<Saved> calls;
    for (const QList<QVariant> &args : spy) {
        if (category.isEmpty() || args.at(0).toString() == category)
            calls.append({args.at(0).toString(), args.at(1).toString(), args.at(2).toByteArray(), args.at(3).toBool()});
    }
    return calls;
}

// Fills only the four contact fields; the self-service addresses and legal editions stay empty.
Organisation exampleOrganisation()
{
    Organisation org;
    org.hotline = QStringLiteral("+1 555 0100");
    org.email = QStringLiteral("support@example.org");
    org.websiteText = QStringLiteral("www.example.org/support");
    org.websiteUrl = QStringLiteral("https://www.example.org/support");
    return org;
}

} // namespace

// Each test gets a fresh store parsed from the reference tree, a new window holding the page, and
// an emptied QR folder; the local support server lives for the whole test case.
class ContactUsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void comboChain_selectsFirstCategory();
    void initComboBox_afterServerTree_listsEveryCategoryOnce();
    void selection_downloadsInLabelOrderWithoutBlocking();
    void secondSelection_refillsFolder();
    void hungImageServer_pageStaysResponsive();
    void categoryWithoutCodes_warns();
    void emptyLeafName_isStillACategory();
    void storedImage_shownWithItsCaption();
    void eachCategory_showsItsOwnCode();
    void missingFolder_keepsImageButShowsBlock();
    void customerInfo_storedForCategory();

    void focusOrder_data();
    void focusOrder();
    void accessibleNames_data();
    void accessibleNames();
    void combosNamedByTheirLabels_data();
    void combosNamedByTheirLabels();
    void decorationNotExposed();
    void copyButtons_data();
    void copyButtons();
    void links_data();
    void links();
    void emptyOrganisation_emptyRowsNoCrash();

    void screenshots();

private:
    void makePage(const Organisation &org = exampleOrganisation());
    QByteArray serverTree() const;
    QString pathWithCodes(int atLeast, const QString &except = QString()) const;
    void select(const QString &path);
    void storeImagesLikeTheAgent();
    QString pathWithExactlyOneCode() const;
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return m_page->findChild<T *>(QLatin1String(name));
    }

    TestSupportServer m_server;
    std::unique_ptr<Devicetree> m_store;
    std::unique_ptr<QWidget> m_window;
    ContactUs *m_page = nullptr;
};

void ContactUsTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    // The server is started once for all tests, and init() resets its state before each one.
    QVERIFY(m_server.start());
}

void ContactUsTest::init()
{
    // Resetting first clears faults set by an earlier test, such as the hang on every route,
    // before any request is made.
    QVERIFY(m_server.reset());
    m_store = std::make_unique<Devicetree>();
    m_store->setUiLanguages({QStringLiteral("en-US")});
    m_store->parseDeviceTree(serverTree());
    // Guards every test against an empty tree: serverTree() returns an empty array when the sample
    // file cannot be opened.
    QVERIFY(!m_store->topNames().isEmpty());
    makePage();
}

void ContactUsTest::cleanup()
{
    // The window, which owns the page, goes before the store that the page points to. The QR
    // folder is then removed so stored images do not carry over into the next test.
    m_window.reset();
    m_page = nullptr;
    m_store.reset();
    QDir(ContactChannels::qrRoot()).removeRecursively();
}

void ContactUsTest::makePage(const Organisation &org)
{
    // Replacing m_window destroys any previous window and the page inside it, so calling makePage
    // again leaves exactly one page. The wait for exposure makes isVisible() checks meaningful.
    m_window = std::make_unique<QWidget>();
    m_window->resize(620, 630);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new ContactUs(m_store.get(), org, m_window.get());
    layout->addWidget(m_page);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

QByteArray ContactUsTest::serverTree() const
{
    QFile file(TssTest::sourceDir() + QStringLiteral("/supportserver/data/devicetree.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray base = "http://" + m_server.host().toUtf8() + ':' + m_server.portText().toUtf8();
    return file.readAll().replace("{base}", base);
}

// Walks top, middle and leaf names in the store's order and returns the first category path with
// at least atLeast codes, skipping except. Returns an empty string when no category qualifies.
QString ContactUsTest::pathWithCodes(int atLeast, const QString &except) const
{
    for (const QString &top : m_store->topNames()) {
        for (const QString &middle : m_store->middleNames(top)) {
            for (const QString &leaf : m_store->leafNames(middle)) {
                const QString path = ContactChannels::categoryPath(top, middle, leaf);
                if (path != except && m_store->qrCodes(path).size() >= atLeast)
                    return path;
            }
        }
    }
    return QString();
}

// Same walk, but it needs exactly one code, not a minimum.
QString ContactUsTest::pathWithExactlyOneCode() const
{
    for (const QString &top : m_store->topNames()) {
        for (const QString &middle : m_store->middleNames(top)) {
            for (const QString &leaf : m_store->leafNames(middle)) {
                const QString path = ContactChannels::categoryPath(top, middle, leaf);
                if (m_store->qrCodes(path).size() == 1)
                    return path;
            }
        }
    }
    return QString();
}

// Stands in for the agent: stores each image where it would, emptying the
// category's folder first when asked to, then lets the page look.
void ContactUsTest::storeImagesLikeTheAgent()
{
    // Using m_page as the connection context drops the lambda together with the page. It empties
    // the folder when asked, creates it, writes the bytes under the given name, then calls
    // updateQRCode() as the main window would.
    connect(m_store.get(), &Devicetree::saveFileQRCode, m_page,
            [this](const QString &type, const QString &name, const QByteArray &data, bool delCacheFile) {
                const QString folder = ContactChannels::qrRoot() + QLatin1Char('/') + type;
                if (delCacheFile)
                    QDir(folder).removeRecursively();
                QDir().mkpath(folder);
                QFile file(folder + QLatin1Char('/') + name);
                if (file.open(QIODevice::WriteOnly))
                    file.write(data);
                file.close();
                m_page->updateQRCode();
            });
}

// Chooses a category through the three combos, as a user would.
void ContactUsTest::select(const QString &path)
{
    // Fills the combos first when they are still empty, since findText on an empty combo would
    // find nothing.
    if (m_page->findChild<QComboBox *>(QStringLiteral("systemCombo"))->count() == 0)
        m_page->updateComboBox();
    // Example: "OS-Desktop-Install" splits into the three names for the three combos.
    const QStringList parts = path.split(QLatin1Char('-'));
    QCOMPARE(parts.size(), 3);
    for (int i = 0; i < 3; ++i) {
        auto *combo = m_page->findChild<QComboBox *>(
            QLatin1String(i == 0 ? "systemCombo" : i == 1 ? "blockCombo" : "itemCombo"));
        const int index = combo->findText(parts.at(i), Qt::MatchExactly);
        QVERIFY2(index >= 0, qPrintable(parts.at(i)));
        // Setting the combos in order drives the page's cascade: a new top name refills the block
        // combo, and a new block refills the item combo. Each lower combo is therefore searched
        // only after the one above has been set.
        combo->setCurrentIndex(index);
    }
    QCOMPARE(m_page->categoryKey(), path);
}

void ContactUsTest::comboChain_selectsFirstCategory()
{
    // Filling the combos lists the store's names in the store's order and selects the first entry
    // at each level.
    m_page->updateComboBox();
    auto *system = child<QComboBox>("systemCombo");
    auto *block = child<QComboBox>("blockCombo");
    auto *item = child<QComboBox>("itemCombo");
    const QString top = m_store->topNames().first();
    const QString middle = m_store->middleNames(top).first();
    QStringList tops, middles, leaves;
    for (int i = 0; i < system->count(); ++i)
        tops << system->itemText(i);
    for (int i = 0; i < block->count(); ++i)
        middles << block->itemText(i);
    for (int i = 0; i < item->count(); ++i)
        leaves << item->itemText(i);
    QCOMPARE(tops, m_store->topNames());
    QCOMPARE(middles, m_store->middleNames(top));
    QCOMPARE(leaves, m_store->leafNames(middle));
    QCOMPARE(m_page->categoryKey(), ContactChannels::categoryPath(top, middle, leaves.first()));

    // Another top category refills both lower combos.
    system->setCurrentIndex(1);
    const QString top2 = m_store->topNames().at(1);
    QCOMPARE(block->currentText(), m_store->middleNames(top2).first());
    // value(0) compares against an empty string when that middle category has no leaves.
    QCOMPARE(item->currentText(), m_store->leafNames(block->currentText()).value(0));
}

void ContactUsTest::initComboBox_afterServerTree_listsEveryCategoryOnce()
{
    // A tree arrives before the page is first shown, then initComboBox runs. The names must appear
    // once, so the count equals the number of top categories.
    QVERIFY(!m_page->comboFilled());
    m_page->updateComboBox();   // a server tree arrived before the page was first shown
    m_page->initComboBox();
    QVERIFY(m_page->comboFilled());
    QCOMPARE(child<QComboBox>("systemCombo")->count(), m_store->topNames().size());

    // A fresh page that gets only initComboBox still fills the combos and selects a category.
    makePage();
    m_page->initComboBox();
    QCOMPARE(child<QComboBox>("systemCombo")->count(), m_store->topNames().size());
    QVERIFY(!m_page->categoryKey().isEmpty());
}

void ContactUsTest::selection_downloadsInLabelOrderWithoutBlocking()
{
    const QString path = pathWithCodes(2);
    QVERIFY(!path.isEmpty());
    const QRCodeMap codes = m_store->qrCodes(path);
    QSignalSpy saved(m_store.get(), &Devicetree::saveFileQRCode);

    select(path);
    // Back before any image arrived: nothing waited for the network.
    QVERIFY(m_page->downloadsPending());
    // Counts only saves for this path, ignoring those for the category selected when the combos
    // were filled.
    QTRY_COMPARE_WITH_TIMEOUT(savedCalls(saved, path).size(), codes.size(), 15000);
    QTRY_VERIFY(!m_page->downloadsPending());

    const QList<Saved> calls = savedCalls(saved, path);
    int i = 0;
    // The saves follow the map's iteration order: the i-th save is the i-th code, named key +
    // ".png", and only the first asks for the folder to be emptied.
    for (auto it = codes.cbegin(); it != codes.cend(); ++it, ++i) {
        QCOMPARE(calls.at(i).qrCodeType, path);
        QCOMPARE(calls.at(i).saveName, it.key() + QStringLiteral(".png"));
        QCOMPARE(calls.at(i).delCacheFile, i == 0);
        // Each payload must begin with the PNG file signature.
        QVERIFY(calls.at(i).data.startsWith("\x89PNG"));
    }
}

void ContactUsTest::secondSelection_refillsFolder()
{
    const QString first = pathWithCodes(2);
    QString other;
    // Looks for a second category with codes, taking the first leaf of each middle category and
    // skipping the path chosen above.
    for (const QString &top : m_store->topNames()) {
        for (const QString &middle : m_store->middleNames(top)) {
            const QString path = ContactChannels::categoryPath(top, middle, m_store->leafNames(middle).value(0));
            // A middle category without leaves gives a path with an empty leaf name, so it is
            // excluded explicitly.
            if (other.isEmpty() && path != first && !m_store->leafNames(middle).isEmpty()
                && !m_store->qrCodes(path).isEmpty())
                other = path;
        }
    }
    QVERIFY(!other.isEmpty());
    QSignalSpy saved(m_store.get(), &Devicetree::saveFileQRCode);

    select(first);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
    select(other);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
    // Only the saves after the return to the first category are checked. They must download the
    // whole category again, emptying the folder on the first image only.
    const int before = saved.count();
    select(first);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);

    const QList<Saved> again = savedCalls(saved).mid(before);
    QCOMPARE(again.size(), m_store->qrCodes(first).size());
    QCOMPARE(again.first().qrCodeType, first);
    QVERIFY(again.first().delCacheFile);
    for (int i = 1; i < again.size(); ++i)
        QVERIFY(!again.at(i).delCacheFile);
}

void ContactUsTest::hungImageServer_pageStaysResponsive()
{
    // The first category's images come in before the server hangs.
    m_page->updateComboBox();
    // Lets the downloads for the category selected at fill time finish while the server is
    // healthy, so the hang affects only the path chosen below.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
    // From here on, every route on the server hangs.
    QVERIFY(m_server.setFaults(QJsonDocument::fromJson(R"({"routes": {"*": {"hang": true}}})").object()));
    // Each download gives up after 1.5 s instead of waiting for the hung server.
    m_store->setDownloadTimeout(1500);
    MessageCapture capture;
    // Picks a category other than the current one, so that choosing it really changes the
    // selection.
    const QString path = pathWithCodes(2, m_page->categoryKey());
    QVERIFY(!path.isEmpty());
    const int count = m_store->qrCodes(path).size();

    QElapsedTimer clock;
    clock.start();
    select(path);
    // The whole selection must return in under a second even though no image can arrive.
    QVERIFY2(clock.elapsed() < 1000, "choosing a category waited for the image server");
    QCOMPARE(m_page->qrCaption(), QStringLiteral("Loading the QR code…"));
    // The page still answers while the server hangs: the next category can
    // be chosen at once, and every download gives up on its own.
    QVERIFY(m_page->downloadsPending());
    // The downloads run one after another, so the wait allows 1.5 s per code plus a 5 s margin;
    // three codes allow 9.5 s.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 1500 * count + 5000);
    // Exactly one failure warning per code, and with nothing stored the caption reports that the
    // category has no code.
    QCOMPARE(capture.warnings().count(QStringLiteral("download QRcode fail")), count);
    QCOMPARE(m_page->qrCaption(), QStringLiteral("This category has no QR code."));
}

void ContactUsTest::categoryWithoutCodes_warns()
{
    // A single category whose leaf has no qr_codes member at all; the tree keys are spelled as the
    // store reads them.
    m_store = std::make_unique<Devicetree>();
    m_store->parseDeviceTree(R"({"max_categories": [{"ename": "OS", "mid_cateories": [{"ename": "Desktop",
        "min_cateories": [{"ename": "Install", "agent_id": 1}]}]}]})");
    makePage();
    QSignalSpy saved(m_store.get(), &Devicetree::saveFileQRCode);
    MessageCapture capture;
    m_page->updateComboBox();
    // Filling the combos selects the only category. The page then logs this one warning, queues
    // nothing, saves nothing and hides the image.
    QCOMPARE(m_page->categoryKey(), QStringLiteral("OS-Desktop-Install"));
    QCOMPARE(capture.warnings(), QStringList{QStringLiteral("QRCodde url is empty!")});
    QVERIFY(!m_page->downloadsPending());
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_page->qrCaption(), QStringLiteral("This category has no QR code."));
    QVERIFY(!child<QLabel>("qrImage")->isVisible());
}

// A leaf whose name is empty still forms a path, "OS-Desktop-", with a trailing dash, and its code
// is still downloaded.
void ContactUsTest::emptyLeafName_isStillACategory()
{
    const QByteArray tree = R"({"max_categories": [{"ename": "OS", "mid_cateories": [{"ename": "Desktop",
        "min_cateories": [{"ename": "", "qr_codes": [{"ename": "Help", "url": "{base}/qrcode/install-helper.png"}]}]}]}]})";
    m_store = std::make_unique<Devicetree>();
    m_store->parseDeviceTree(QByteArray(tree).replace(
        "{base}", "http://" + m_server.host().toUtf8() + ':' + m_server.portText().toUtf8()));
    makePage();
    QSignalSpy saved(m_store.get(), &Devicetree::saveFileQRCode);
    m_page->updateComboBox();
    QCOMPARE(m_page->categoryKey(), QStringLiteral("OS-Desktop-"));
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 15000);
    QCOMPARE(saved.first().at(0).toString(), QStringLiteral("OS-Desktop-"));
    // The store's key for the only code is "1-Help", and the saved file name is that key with
    // ".png" appended.
    QCOMPARE(saved.first().at(1).toString(), QStringLiteral("1-Help.png"));
}

void ContactUsTest::storedImage_shownWithItsCaption()
{
    // Stores each downloaded image on disk so updateQRCode() has a file to show.
    storeImagesLikeTheAgent();
    const QString path = pathWithCodes(2);
    // The caption is the key after its first '-': a key "1-Help" gives "Help", and "2-A-B" gives
    // "A-B".
    const QString second = std::next(m_store->qrCodes(path).cbegin()).key();
    auto *image = child<QLabel>("qrImage");
    // The page starts with the official-account picture; a change from it shows that the
    // category's image was loaded.
    const QImage account = image->pixmap(Qt::ReturnByValue).toImage();

    select(path);
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
    const QString caption = second.section(QLatin1Char('-'), 1);
    // The expected caption and image are those of the category's second code, not its first.
    QTRY_VERIFY(image->pixmap(Qt::ReturnByValue).toImage() != account);
    QCOMPARE(m_page->qrCaption(), caption);
    QVERIFY(image->isVisible());
    // The shown pixmap is 135×135, and the image's accessible name includes the caption.
    QCOMPARE(image->pixmap(Qt::ReturnByValue).size(), QSize(135, 135));
    QVERIFY(QAccessible::queryAccessibleInterface(image)->text(QAccessible::Name).contains(caption));
}

// A category whose folder holds only its first code shows that one, not the
// code of the category chosen before (a user would scan the wrong team's);
// one without any code says so and shows none.
void ContactUsTest::eachCategory_showsItsOwnCode()
{
    storeImagesLikeTheAgent();
    const QString two = pathWithCodes(2);
    const QString one = pathWithExactlyOneCode();
    QVERIFY(!two.isEmpty());
    QVERIFY2(!one.isEmpty(), "the sample tree has no category with a single code");
    auto *image = child<QLabel>("qrImage");
    const QString secondOfTwo = std::next(m_store->qrCodes(two).cbegin()).key().section(QLatin1Char('-'), 1);
    const QString onlyOfOne = m_store->qrCodes(one).firstKey().section(QLatin1Char('-'), 1);
    QVERIFY(secondOfTwo != onlyOfOne);

    // Two rounds check the switch in both directions more than once, so neither category keeps the
    // other's image.
    for (int round = 0; round < 2; ++round) {
        select(two);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
        QTRY_COMPARE(m_page->qrCaption(), secondOfTwo);
        const QImage twoImage = image->pixmap(Qt::ReturnByValue).toImage();

        select(one);
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
        QTRY_COMPARE(m_page->qrCaption(), onlyOfOne);
        QVERIFY(image->isVisible());
        QVERIFY(image->pixmap(Qt::ReturnByValue).toImage() != twoImage);
        QVERIFY(QAccessible::queryAccessibleInterface(image)->text(QAccessible::Name).contains(onlyOfOne));
    }

    // Its images gone (the agent emptied the folder, the server had none):
    // no code at all rather than the last one shown.
    QVERIFY(QDir(ContactChannels::qrRoot() + QLatin1Char('/') + one).removeRecursively());
    // With the folder gone, updateQRCode() hides the image and shows the no-code caption instead.
    m_page->updateQRCode();
    QVERIFY(!image->isVisible());
    QCOMPARE(m_page->qrCaption(), QStringLiteral("This category has no QR code."));
    QVERIFY(child<QLabel>("qrCaption")->isVisible());
}

void ContactUsTest::missingFolder_keepsImageButShowsBlock()
{
    // Even with the QR code hidden and no category chosen, updateQRCode() keeps the
    // official-account picture, its caption and a visible image.
    m_page->setQRVisible(false);
    auto *image = child<QLabel>("qrImage");
    const QImage before = image->pixmap(Qt::ReturnByValue).toImage();
    m_page->updateQRCode();   // no category chosen, no folder at all
    QVERIFY(image->isVisible());
    QCOMPARE(m_page->qrCaption(), QStringLiteral("Official Accounts"));
    QCOMPARE(image->pixmap(Qt::ReturnByValue).toImage(), before);
}

void ContactUsTest::customerInfo_storedForCategory()
{
    const QString path = pathWithCodes(1);
    select(path);
    const CustomerRecord before = m_store->customer(path);
    // An empty object and text that is not JSON both leave the stored record unchanged.
    m_page->updateCustomerInfo("{}");
    m_page->updateCustomerInfo("not json");
    QCOMPARE(m_store->customer(path), before);

    // Member names as the page reads them ("moblie" included). Each value lands in the matching
    // field of the record, and the qrcode text is stored exactly as given, ".." segments and all.
    m_page->updateCustomerInfo(R"({"name": "Li", "team": "Desk", "moblie": "123", "email": "li@example.org",
                                   "qrcode": "http://x/../../etc/passwd"})");
    const CustomerRecord expected{QStringLiteral("Li"), QStringLiteral("Desk"), QStringLiteral("123"),
                                  QStringLiteral("li@example.org"), QStringLiteral("http://x/../../etc/passwd")};
    QCOMPARE(m_store->customer(path), expected);
}

// The chain starts after systemCombo. The hotline label is not in it, but its copy button is;
// Shift+Tab visits the same widgets in reverse.
void ContactUsTest::focusOrder_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Tab") << false
                         << QStringList{"blockCombo", "itemCombo", "copyHotline", "email", "copyEmail", "website"};
    QTest::newRow("Shift+Tab") << true
                               << QStringList{"website", "copyEmail", "email", "copyHotline", "itemCombo",
                                              "blockCombo"};
}

void ContactUsTest::focusOrder()
{
    QFETCH(bool, backwards);
    QFETCH(QStringList, expected);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(PageTest::focusChain(child("systemCombo"), backwards), expected);
}

void ContactUsTest::accessibleNames_data()
{
    QTest::addColumn<QString>("name");   // object name
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("system combo") << "systemCombo" << int(QAccessible::ComboBox) << "Product category";
    QTest::newRow("block combo") << "blockCombo" << int(QAccessible::ComboBox) << "Product series";
    QTest::newRow("item combo") << "itemCombo" << int(QAccessible::ComboBox) << "Product model";
    QTest::newRow("copy hotline") << "copyHotline" << int(QAccessible::Button) << "Copy the hotline number";
    QTest::newRow("e-mail") << "email" << int(QAccessible::Button) << "Support e-mail: support@example.org";
    QTest::newRow("copy e-mail") << "copyEmail" << int(QAccessible::Button) << "Copy the e-mail address";
    QTest::newRow("website") << "website" << int(QAccessible::Button) << "Support website: www.example.org/support";
    QTest::newRow("QR code") << "qrImage" << int(QAccessible::Graphic) << "QR code: Official Accounts";
    QTest::newRow("hotline") << "hotline" << int(QAccessible::StaticText) << "Support hotline";
}

void ContactUsTest::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(int, role);
    QFETCH(QString, accessibleName);
    QWidget *widget = m_page->findChild<QWidget *>(name);
    QVERIFY(widget);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), accessibleName);
    QVERIFY(!iface->text(QAccessible::Description).isEmpty());
}

void ContactUsTest::combosNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("combo");
    QTest::addColumn<QString>("label");
    // The system combo's label relation reads "Category", while its own accessible name is
    // "Product category".
    QTest::newRow("system") << "systemCombo" << "Category";
    QTest::newRow("block") << "blockCombo" << "Product series";
    QTest::newRow("item") << "itemCombo" << "Product model";
}

// Screen readers on this desktop name a combo box by its label relation
// (the combo's own name there is its current item).
void ContactUsTest::combosNamedByTheirLabels()
{
    QFETCH(QString, combo);
    QFETCH(QString, label);
    m_page->updateComboBox();
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_page->findChild<QWidget *>(combo));
    QVERIFY(iface);
    QStringList labels;
    for (const auto &relation : iface->relations(QAccessible::Label))
        labels << relation.first->text(QAccessible::Name);
    QCOMPARE(labels, QStringList{label});
}

// Nothing on the page is a button or a picture without a name: decoration
// stays off the accessibility bus.
void ContactUsTest::decorationNotExposed()
{
    QStringList nameless;
    // std::function lets the lambda call itself. For every visible button or graphic with an empty
    // name, it records the path of child indexes and the numeric role.
    std::function<void(QAccessibleInterface *, const QString &)> walk = [&](QAccessibleInterface *iface,
                                                                           const QString &where) {
        const QAccessible::Role role = iface->role();
        const bool pressable = role == QAccessible::Button || role == QAccessible::PushButton;
        if ((pressable || role == QAccessible::Graphic) && iface->text(QAccessible::Name).isEmpty()
            && !iface->state().invisible)
            nameless << where + QLatin1Char('/') + QString::number(int(role));
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), where + QLatin1Char('/') + QString::number(i));
    };
    walk(QAccessible::queryAccessibleInterface(m_page), QStringLiteral("page"));
    QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(QLatin1Char(' '))));
}

void ContactUsTest::copyButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("keyboard");
    QTest::addColumn<QString>("copied");
    QTest::newRow("hotline, click") << "copyHotline" << false << "+1 555 0100";
    QTest::newRow("hotline, Enter") << "copyHotline" << true << "+1 555 0100";
    QTest::newRow("e-mail, click") << "copyEmail" << false << "support@example.org";
    QTest::newRow("e-mail, Enter") << "copyEmail" << true << "support@example.org";
}

void ContactUsTest::copyButtons()
{
    QFETCH(QString, button);
    QFETCH(bool, keyboard);
    QFETCH(QString, copied);
    // Clearing first ensures a value left over from an earlier row cannot make the comparison
    // pass.
    QApplication::clipboard()->clear();
    auto *widget = m_page->findChild<QAbstractButton *>(button);
    QVERIFY(widget && widget->isEnabled());
    if (keyboard) {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key_Return);
    } else {
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    QCOMPARE(QApplication::clipboard()->text(), copied);
}

void ContactUsTest::links_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("websiteUrl");
    // A key of 0 means a mouse click, and an empty opened value means the address must be refused.
    QTest::addColumn<int>("key");   // 0: mouse click
    QTest::addColumn<QString>("opened");   // empty: refused
    QTest::newRow("website, click") << "website" << "https://www.example.org/support" << 0
                                    << "https://www.example.org/support";
    QTest::newRow("website, Enter") << "website" << "https://www.example.org/support" << int(Qt::Key_Return)
                                    << "https://www.example.org/support";
    QTest::newRow("website, Space") << "website" << "http://www.example.org/" << int(Qt::Key_Space)
                                    << "http://www.example.org/";
    // Local-file and script addresses open nothing and log exactly one warning starting with
    // "refused to open".
    QTest::newRow("website, local file refused") << "website" << "file:///etc/passwd" << 0 << "";
    QTest::newRow("website, script refused") << "website" << "javascript:alert(1)" << 0 << "";
    // The e-mail button ignores websiteUrl and opens a mailto: address built from the
    // organisation's e-mail.
    QTest::newRow("e-mail opens the mail program") << "email" << "" << 0 << "mailto:support@example.org";
    QTest::newRow("e-mail, Enter") << "email" << "" << int(Qt::Key_Enter) << "mailto:support@example.org";
}

void ContactUsTest::links()
{
    QFETCH(QString, button);
    QFETCH(QString, websiteUrl);
    QFETCH(int, key);
    QFETCH(QString, opened);
    Organisation org = exampleOrganisation();
    org.websiteUrl = websiteUrl;
    makePage(org);
    UrlSink sink;
    MessageCapture capture;
    auto *widget = m_page->findChild<QAbstractButton *>(button);
    QVERIFY(widget);
    if (key) {
        widget->setFocus(Qt::TabFocusReason);
        QTest::keyClick(widget, Qt::Key(key));
    } else {
        QTest::mouseClick(widget, Qt::LeftButton);
    }
    if (opened.isEmpty()) {
        QVERIFY(sink.urls.isEmpty());
        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(capture.warnings().first().startsWith(QLatin1String("refused to open")));
    } else {
        QCOMPARE(sink.urls, QList<QUrl>{QUrl(opened)});
    }
}

void ContactUsTest::emptyOrganisation_emptyRowsNoCrash()
{
    // With no organisation values, all four buttons are disabled, clicking them opens nothing, and
    // the hotline label is empty.
    makePage(Organisation());
    UrlSink sink;
    for (const char *name : {"copyHotline", "email", "copyEmail", "website"}) {
        auto *button = child<QAbstractButton>(name);
        QVERIFY2(!button->isEnabled(), name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QVERIFY(sink.urls.isEmpty());
    QCOMPARE(child<QLabel>("hotline")->text(), QString());
}

void ContactUsTest::screenshots()
{
    // The images as the agent would have stored them, for a category with
    // its own codes.
    connect(m_store.get(), &Devicetree::saveFileQRCode, m_page,
            [this](const QString &type, const QString &name, const QByteArray &data, bool) {
                // Unlike storeImagesLikeTheAgent(), this handler never empties the folder; it only
                // writes each image and refreshes the page.
                const QString folder = ContactChannels::qrRoot() + QLatin1Char('/') + type;
                QDir().mkpath(folder);
                QFile file(folder + QLatin1Char('/') + name);
                if (file.open(QIODevice::WriteOnly))
                    file.write(data);
                file.close();
                m_page->updateQRCode();
            });
    auto *image = child<QLabel>("qrImage");
    const QImage account = image->pixmap(Qt::ReturnByValue).toImage();
    select(pathWithCodes(2));
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->downloadsPending(), 15000);
    QTRY_VERIFY(image->pixmap(Qt::ReturnByValue).toImage() != account);
    const QImage light = PageTest::screenshot(m_page, Htk::GuiApplicationHelper::LightType, QStringLiteral("contactus"));
    const QImage dark = PageTest::screenshot(m_page, Htk::GuiApplicationHelper::DarkType, QStringLiteral("contactus"));
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::LightType);
    // Both themes render the page at the same size.
    QCOMPARE(light.size(), dark.size());
    // The themes really differ where the page has no content of its own.
    QVERIFY(light.pixelColor(5, light.height() - 5).lightness() > dark.pixelColor(5, dark.height() - 5).lightness());

    // A category without a code of its own: the line instead of a picture.
    QVERIFY(QDir(ContactChannels::qrRoot() + QLatin1Char('/') + m_page->categoryKey()).removeRecursively());
    // With the current category's folder removed, the refresh hides the image, so the second pair
    // of screenshots shows the no-code line.
    m_page->updateQRCode();
    QVERIFY(!image->isVisible());
    PageTest::screenshot(m_page, Htk::GuiApplicationHelper::LightType, QStringLiteral("contactus-nocode"));
    PageTest::screenshot(m_page, Htk::GuiApplicationHelper::DarkType, QStringLiteral("contactus-nocode"));
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::LightType);
}

int main(int argc, char **argv)
{
    // The application object comes first, since the icon theme and the page widgets need it to
    // exist.
    Htk::Application app(argc, argv);
    Startup::initIconTheme();
    ContactUsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "contactus_test.moc"
