// SPDX-License-Identifier: GPL-3.0-or-later
// The Self-Service page: tiles, the "Read More" address, the documents in
// the interface language, keyboard and screen-reader use.
#include "app/startup.h"
#include "common/tests/messagecapture.h"
#include "htk/application.h"
#include "htk/commandlinkbutton.h"
#include "htk/fontmanager.h"
#include "pages/selfsupport.h"
#include "pages/tests/pagetestsupport.h"
#include "testing/support/testutils.h"

#include <QAccessible>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Every tile address in this fixture is https, so each tile opens; each document address ends in
// its edition key, so documents() can tell from the opened address which edition was picked.
Organisation organisation()
{
    Organisation org;
    org.documentCenterUrl = QStringLiteral("https://docs.example.org/");
    org.faqUrl = QStringLiteral("https://www.example.org/faq");
    org.defaultServiceUrl = QStringLiteral("https://www.example.org/more");
    // "en" is the one key without a region, so the en-SG and en-US rows of documents_data() can
    // only pass by falling back to it.
    for (const char *edition : {"zh-CN", "zh-TW", "zh-HK", "bo-CN", "ug-CN", "en"}) {
        org.privacyPolicy.insert(QLatin1String(edition), QStringLiteral("https://e.org/privacy/") + QLatin1String(edition));
        org.serviceAgreement.insert(QLatin1String(edition), QStringLiteral("https://e.org/terms/") + QLatin1String(edition));
    }
    return org;
}

} // namespace

// Each test function gets a fresh window and page from init(), and cleanup() deletes them again,
// so nothing a test changes on the page carries over to the next one.
class SelfSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tile_pressAloneDoesNotOpen_releaseDoes_data();
    void tile_pressAloneDoesNotOpen_releaseDoes();
    void tile_highlightsWhileHovered();
    void tile_keyboard_data();
    void tile_keyboard();
    void tile_refusesNonWebAddress();
    void updateWebUrl_data();
    void updateWebUrl();
    void documents_data();
    void documents();
    void linkButtons_fitTheirTextAtEverySize();
    void focusOrder_data();
    void focusOrder();
    void accessibleNames();
    void tile_screenReaderPress();
    void screenshots();

private:
    // A test that needs another organisation calls this again; assigning m_window deletes the
    // window made by init() together with its page.
    void makePage(const Organisation &org = organisation());
    // Looks the widget up by object name anywhere under the page; the result is null when no child
    // has that name or type, and most callers use it without checking.
    template<typename T = QWidget>
    T *child(const char *name) const
    {
        return m_page->findChild<T *>(QLatin1String(name));
    }

    // The window owns the page through Qt parentage, so m_page is only a pointer into it and is
    // valid while m_window holds the window.
    std::unique_ptr<QWidget> m_window;
    SelfSupport *m_page = nullptr;
};

void SelfSupportTest::init()
{
    makePage();
}

void SelfSupportTest::cleanup()
{
    // Deleting the window deletes the page too; m_page is cleared so no test can reach the deleted
    // page.
    m_window.reset();
    m_page = nullptr;
    // Sets the base font size back after linkButtons_fitTheirTextAtEverySize changes it, so later
    // tests do not lay out at the last size it tried.
    Htk::FontManager::instance()->setBaseFontPixelSize(0);
}

void SelfSupportTest::makePage(const Organisation &org)
{
    m_window = std::make_unique<QWidget>();
    // A fixed size keeps tile positions such as (70, 50), which the click tests rely on, and the
    // screenshots repeatable.
    m_window->resize(620, 630);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new SelfSupport(org, m_window.get());
    layout->addWidget(m_page);
    m_window->show();
    // The mouse and key events sent later only reach widgets that are shown on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// Each row pairs a tile's object name with the address the fixture gives it.
void SelfSupportTest::tile_pressAloneDoesNotOpen_releaseDoes_data()
{
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("url");
    QTest::newRow("document centre") << "documentTile" << "https://docs.example.org/";
    QTest::newRow("FAQ") << "faqTile" << "https://www.example.org/faq";
    QTest::newRow("read more") << "moreTile" << "https://www.example.org/more";
}

void SelfSupportTest::tile_pressAloneDoesNotOpen_releaseDoes()
{
    QFETCH(QString, tile);
    QFETCH(QString, url);
    // The sink lives only for one row; its destructor removes the URL handlers again.
    UrlSink sink;
    auto *widget = m_page->findChild<SelfSupportModule *>(tile);
    QVERIFY(widget);
    // On the icon: it lets the mouse through to the tile.
    const QPoint onIcon(70, 50);
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, onIcon);
    QVERIFY(sink.urls.isEmpty());
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, onIcon);
    // Exactly one address: the release opens the tile once, and the earlier press added nothing.
    QCOMPARE(sink.urls, QList<QUrl>{QUrl(url)});
}

// Enter and Leave are sent directly rather than by moving the pointer, so the result does not
// depend on where the real mouse is.
void SelfSupportTest::tile_highlightsWhileHovered()
{
    auto *tile = child<SelfSupportModule>("faqTile");
    QVERIFY(!tile->usesExtraBackgroundRole());
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tile, &enter);
    QCOMPARE(tile->extraBackgroundRole(), Htk::Palette::ItemBackground);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    QVERIFY(!tile->usesExtraBackgroundRole());
}

void SelfSupportTest::tile_keyboard_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("opens");
    QTest::newRow("Return") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << true;
    // Only Return, keypad Enter and Space activate a tile; any other key must leave it closed.
    QTest::newRow("a letter") << int(Qt::Key_A) << false;
}

void SelfSupportTest::tile_keyboard()
{
    QFETCH(int, key);
    QFETCH(bool, opens);
    UrlSink sink;
    auto *tile = child<SelfSupportModule>("documentTile");
    tile->setFocus(Qt::TabFocusReason);
    QTest::keyClick(tile, Qt::Key(key));
    // Only the count is checked here; which address opens is covered by the click tests.
    QCOMPARE(sink.urls.size(), opens ? 1 : 0);
}

// One tile gets an address that is not a web address and the other an empty one; both clicks must
// be refused, and each refusal logs one "refused to open" warning from WebLinks::openWebAddress,
// giving the 2 checked below.
void SelfSupportTest::tile_refusesNonWebAddress()
{
    Organisation org = organisation();
    org.documentCenterUrl = QStringLiteral("file:///etc/shadow");
    org.faqUrl.clear();
    makePage(org);
    UrlSink sink;
    // Made after the page, so only warnings from the two clicks are counted.
    MessageCapture capture;
    for (const char *name : {"documentTile", "faqTile"}) {
        QTest::mouseClick(child(name), Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    }
    QVERIFY(sink.urls.isEmpty());
    QCOMPARE(capture.warnings().filter(QStringLiteral("refused to open")).size(), 2);
}

// An https address from the server replaces the tile's address; plain http or an empty string
// falls back to the organisation's defaultServiceUrl.
void SelfSupportTest::updateWebUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");
    QTest::newRow("https from the server") << "https://more.example.org/x" << "https://more.example.org/x";
    QTest::newRow("plain http keeps the default") << "http://more.example.org/x" << "https://www.example.org/more";
    QTest::newRow("empty keeps the default") << "" << "https://www.example.org/more";
}

void SelfSupportTest::updateWebUrl()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    // A valid address first, so that a default is a real return to it.
    m_page->updateWebUrl(QStringLiteral("https://earlier.example.org/"));
    m_page->updateWebUrl(server);
    // The page's own value, the tile's address and what a click opens must all agree.
    QCOMPARE(m_page->webUrl(), expected);
    auto *tile = child<SelfSupportModule>("moreTile");
    QCOMPARE(tile->url(), expected);
    UrlSink sink;
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(70, 50));
    QCOMPARE(sink.urls, QList<QUrl>{QUrl(expected)});
}

// Each interface language maps to the edition key expected; the regional English variants map to
// "en".
void SelfSupportTest::documents_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("edition");
    QTest::newRow("zh-CN") << "zh-CN" << "zh-CN";
    QTest::newRow("zh-TW") << "zh-TW" << "zh-TW";
    QTest::newRow("zh-HK") << "zh-HK" << "zh-HK";
    QTest::newRow("bo-CN") << "bo-CN" << "bo-CN";
    QTest::newRow("ug-CN") << "ug-CN" << "ug-CN";
    QTest::newRow("en-SG") << "en-SG" << "en";
    QTest::newRow("en-US") << "en-US" << "en";
}

void SelfSupportTest::documents()
{
    QFETCH(QString, language);
    QFETCH(QString, edition);
    // zh-CN is listed second, so en-SG resolving to "en" rather than "zh-CN" shows that a match on
    // the base language is preferred over the next listed language.
    m_page->setUiLanguages({language, QStringLiteral("zh-CN")});
    UrlSink sink;
    QTest::mouseClick(child("privacyButton"), Qt::LeftButton);
    QTest::mouseClick(child("agreementButton"), Qt::LeftButton);
    QCOMPARE(sink.urls, (QList<QUrl>{QUrl(QStringLiteral("https://e.org/privacy/") + edition),
                                     QUrl(QStringLiteral("https://e.org/terms/") + edition)}));
}

// At each base size the button must be between 4 and 8 px wider than its text, and fixed in width:
// minimum and maximum equal.
void SelfSupportTest::linkButtons_fitTheirTextAtEverySize()
{
    for (int base : {10, 14, 20}) {
        Htk::FontManager::instance()->setBaseFontPixelSize(base);
        for (const char *name : {"privacyButton", "agreementButton"}) {
            auto *button = child<Htk::CommandLinkButton>(name);
            // Measured in the button's own font, which follows the base size just set.
            const QRect text = QFontMetrics(button->font()).boundingRect(button->text());
            QVERIFY2(button->width() >= text.width() + 4, name);
            QVERIFY2(button->width() <= text.width() + 8, name);
            QCOMPARE(button->minimumWidth(), button->maximumWidth());
        }
    }
}

void SelfSupportTest::focusOrder_data()
{
    QTest::addColumn<bool>("backwards");
    QTest::addColumn<QStringList>("expected");
    // focusChain() stops when the focus returns to documentTile, so the start tile itself is not
    // in the expected lists.
    QTest::newRow("Tab") << false << QStringList{"faqTile", "moreTile", "privacyButton", "agreementButton"};
    QTest::newRow("Shift+Tab") << true << QStringList{"agreementButton", "privacyButton", "moreTile", "faqTile"};
}

void SelfSupportTest::focusOrder()
{
    QFETCH(bool, backwards);
    QFETCH(QStringList, expected);
    // Tab only moves the focus inside the active window.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(PageTest::focusChain(child("documentTile"), backwards), expected);
}

void SelfSupportTest::accessibleNames()
{
    const struct {
        const char *object;
        const char *name;
    } controls[] = {{"documentTile", "Document Center"}, {"faqTile", "FAQ"}, {"moreTile", "Read More"},
                    {"privacyButton", "Privacy Policy"}, {"agreementButton", "TARVO ID Service Agreement"}};
    // Each control needs the expected accessible name, some description and a focusable state.
    for (const auto &control : controls) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child(control.object));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), QString::fromLatin1(control.name));
        QVERIFY2(!iface->text(QAccessible::Description).isEmpty(), control.object);
        QVERIFY2(iface->state().focusable, control.object);
    }
}

void SelfSupportTest::tile_screenReaderPress()
{
    UrlSink sink;
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child("faqTile"));
    // The tile reports itself as a button offering only the press action, and pressing it this way
    // opens the FAQ address like a click.
    QCOMPARE(iface->role(), QAccessible::Button);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(sink.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/faq"))});

    // The tile is the one button: its picture offers nothing and says nothing.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *part = iface->child(i);
        QVERIFY2(part->role() != QAccessible::Button, qPrintable(part->text(QAccessible::Name)));
        QVERIFY(!part->state().focusable);
        QVERIFY(!part->actionInterface() || part->actionInterface()->actionNames().isEmpty());
    }
}

void SelfSupportTest::screenshots()
{
    const QImage light = PageTest::screenshot(m_page, Htk::GuiApplicationHelper::LightType, QStringLiteral("selfsupport"));
    // Hover over the FAQ tile and move the keyboard focus to the next one,
    // so both states are seen.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(child("faqTile"), &enter);
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    child("faqTile")->setFocus(Qt::TabFocusReason);
    // Tab from faqTile moves the focus to moreTile, the next entry of the order checked in
    // focusOrder().
    QTest::keyClick(m_window.get(), Qt::Key_Tab);
    const QImage dark = PageTest::screenshot(m_page, Htk::GuiApplicationHelper::DarkType, QStringLiteral("selfsupport"));
    // Sets the light theme back once the dark image is taken.
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::LightType);
    QCOMPARE(light.size(), dark.size());
    // The two images must be the same size, and the pixel at (5, 5) lighter in the light theme
    // than in the dark one.
    QVERIFY(light.pixelColor(5, 5).lightness() > dark.pixelColor(5, 5).lightness());
}

int main(int argc, char **argv)
{
    // The application and icon theme come first, so the pages built in init() have them when they
    // are made.
    Htk::Application app(argc, argv);
    Startup::initIconTheme();
    SelfSupportTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "selfsupport_test.moc"
