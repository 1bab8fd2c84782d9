// SPDX-License-Identifier: GPL-3.0-or-later
// The whole window without a mouse: the navigation list, the pages' controls
// and the title bar in Tab order, and what a screen reader is told of them.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "app/usertitlebar.h"
#include "pages/contactus.h"
#include "pages/organisation.h"
#include "pages/selfsupport.h"
#include "server/dnetstate.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QAccessible>
#include <QApplication>
#include <QtTest>

using TssTest::FakeServices;

namespace {

QString describe(const QWidget *widget)
{
    if (!widget)
        return QStringLiteral("<none>");
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

// Each test gets a fresh window: init builds, shows and activates it, and cleanup deletes it, so
// focus, ring position and page never carry over from one test to the next; m_list is that
// window's navigation ListView.
class KeyboardTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void navigation_arrowsMoveTheRingEnterPresses_data();
    void navigation_arrowsMoveTheRingEnterPresses();
    void navigation_accessibleActionShowsThePage_data();
    void navigation_accessibleActionShowsThePage();
    void navigation_accessibleActionOnTheChosenTileKeepsIt();
    void tabOrder_data();
    void tabOrder();
    void titleBar_accessibleNames();

private:
    QStringList tabChain(QWidget *start);

    MainWindow *m_window = nullptr;
    ListView *m_list = nullptr;
};

void KeyboardTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    Startup::initIconTheme();
    QVERIFY(FakeServices::available());
    // The example organisation, as a package installs it: its rows are
    // filled, so their buttons are enabled and take part in the Tab order.
    QVERIFY(QDir().mkpath(QFileInfo(Organisation::defaultPath()).path()));
    // QFile::copy fails when the destination already exists, so an organisation file left from an
    // earlier run is removed first.
    QFile::remove(Organisation::defaultPath());
    QVERIFY(QFile::copy(TssTest::sourceDir() + QStringLiteral("/data/ini/") + Organisation::fileName(),
                        Organisation::defaultPath()));
}

// Network and sign-in state are set before the window is built, so the window's first decisions
// already see an online, signed-in user.
void KeyboardTest::init()
{
    QVERIFY(FakeServices::reset());
    QVERIFY(FakeServices::setNetworkState(70));
    QTRY_VERIFY(DNetState::instance()->isOnline());
    QVERIFY(FakeServices::setSignedIn(true));
    m_window = new MainWindow(QString(), QString());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
    // Key clicks only reach the focused widget of an active window, so the test waits for
    // activation as well as exposure.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_list = m_window->findChild<ListView *>();
    QVERIFY(m_list);
}

void KeyboardTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// Returns the names of the widgets Tab visits, starting after start and stopping once focus comes
// back to it; start itself is not listed, and the 30-press cap ends the loop if focus never
// returns.
QStringList KeyboardTest::tabChain(QWidget *start)
{
    QStringList chain;
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 30; ++i) {
        // The key goes to whatever holds focus now, so each widget's own Tab handling decides the
        // next stop.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        if (focus == start)
            break;
        chain << describe(focus);
    }
    return chain;
}

// ringRow is the list's keyboardRow (the ring), which keys move freely; currentRow is the page
// actually shown, which changes only on Enter, keypad Enter or Space.
void KeyboardTest::navigation_arrowsMoveTheRingEnterPresses_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("ringRow");      // after the keys
    QTest::addColumn<int>("currentRow");
    QTest::addColumn<QString>("page");

    const int down = Qt::Key_Down, up = Qt::Key_Up, enter = Qt::Key_Return, space = Qt::Key_Space;
    QTest::newRow("arrows alone change no page") << QList<int>{down, down} << 2 << 0 << "SelfSupport";
    QTest::newRow("Enter presses the ringed row") << QList<int>{down, down, down, enter} << 3 << 3 << "ContactUs";
    QTest::newRow("Space does the same") << QList<int>{down, down, down, up, up, up, space} << 0 << 0 << "SelfSupport";
    // Up at row 0 stays at 0, and the five Downs stop at the last row, 3, so Enter presses Contact
    // Us.
    QTest::newRow("the ring stops at the ends") << QList<int>{up, down, down, down, down, down, enter} << 3 << 3
                                                << "ContactUs";
    QTest::newRow("keypad Enter") << QList<int>{down, down, down, int(Qt::Key_Enter)} << 3 << 3 << "ContactUs";
    const int home = Qt::Key_Home, end = Qt::Key_End, pageUp = Qt::Key_PageUp, pageDown = Qt::Key_PageDown;
    QTest::newRow("End moves only the ring") << QList<int>{end} << 3 << 0 << "SelfSupport";
    QTest::newRow("Page Down, then Enter") << QList<int>{pageDown, enter} << 3 << 3 << "ContactUs";
    QTest::newRow("Page Up and Home") << QList<int>{end, pageUp, down, home} << 0 << 0 << "SelfSupport";
    // With the titles Self-Service, Consults, Online Support and Contact Us, O rings the first
    // title starting with O, row 2, while C from row 0 rings Consults at row 1 before Contact Us
    // at row 3.
    QTest::newRow("a letter moves the ring") << QList<int>{int(Qt::Key_O)} << 2 << 0 << "SelfSupport";
    QTest::newRow("a letter, then Space") << QList<int>{int(Qt::Key_C), space} << 1 << 1 << "MessageConsultation";
}

void KeyboardTest::navigation_arrowsMoveTheRingEnterPresses()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, ringRow);
    QFETCH(int, currentRow);
    QFETCH(QString, page);
    // TabFocusReason focuses the list as a keyboard user would reach it.
    m_list->setFocus(Qt::TabFocusReason);
    for (int key : keys)
        QTest::keyClick(m_list, Qt::Key(key));
    QCOMPARE(m_list->keyboardRow(), ringRow);
    QCOMPARE(m_window->currentRow(), currentRow);
    // The selected tile is the page shown.
    QCOMPARE(m_list->currentIndex().row(), currentRow);
    // Exactly one selected index, the current one, so moving the ring never leaves a second tile
    // selected.
    QCOMPARE(m_list->selectionModel()->selectedIndexes(), QModelIndexList{m_list->currentIndex()});
    QCOMPARE(QString::fromLatin1(m_window->currentPage()->metaObject()->className()), page);
}

// What a screen reader offers on a tile: its one action, "Toggle".
static void actOnTile(ListView *list, int row)
{
    // Goes through the list's accessible interface, as a screen reader does, instead of sending
    // keys; if the tile does not offer Toggle, the failure message lists the actions it does
    // offer.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(list);
    QVERIFY(iface);
    QAccessibleInterface *tile = iface->child(row);
    QVERIFY(tile);
    QAccessibleActionInterface *actions = tile->actionInterface();
    QVERIFY(actions);
    QVERIFY2(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()),
             qPrintable(actions->actionNames().join(QLatin1Char(','))));
    actions->doAction(QAccessibleActionInterface::toggleAction());
}

void KeyboardTest::navigation_accessibleActionShowsThePage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("page");
    QTest::newRow("Consults") << 1 << "MessageConsultation";
    QTest::newRow("Contact Us") << 3 << "ContactUs";
}

// Toggling a tile must show its page and select it, and toggling tile 0 afterwards shows that the
// action also works from a tile other than the first.
void KeyboardTest::navigation_accessibleActionShowsThePage()
{
    QFETCH(int, row);
    QFETCH(QString, page);
    actOnTile(m_list, row);
    QCOMPARE(m_window->currentRow(), row);
    QCOMPARE(m_list->currentIndex().row(), row);
    QCOMPARE(m_list->selectionModel()->selectedIndexes(), QModelIndexList{m_list->currentIndex()});
    QCOMPARE(QString::fromLatin1(m_window->currentPage()->metaObject()->className()), page);
    // And back to the first tile the same way.
    actOnTile(m_list, 0);
    QCOMPARE(m_window->currentRow(), 0);
    QCOMPARE(QString::fromLatin1(m_window->currentPage()->metaObject()->className()), QStringLiteral("SelfSupport"));
}

void KeyboardTest::navigation_accessibleActionOnTheChosenTileKeepsIt()
{
    // Contact Us is chosen first, so the toggle below acts on the tile that is already selected.
    m_window->ServiceSession(3);
    // Toggling the selected tile would deselect it: it stays the chosen one.
    actOnTile(m_list, 3);
    QCOMPARE(m_window->currentRow(), 3);
    // QTRY_ waits for the event loop, because the selection may only come back after pending
    // events run.
    QTRY_COMPARE(m_list->selectionModel()->selectedIndexes(), QModelIndexList{m_list->currentIndex()});
    QCOMPARE(QString::fromLatin1(m_window->currentPage()->metaObject()->className()), QStringLiteral("ContactUs"));
}

// Each list is the Tab stops after the navigation list, ending with the title bar, which is the
// last stop before focus returns to the list.
void KeyboardTest::tabOrder_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("Self-Service") << 0
                                  << QStringList{"documentTile", "faqTile", "moreTile", "privacyButton",
                                                 "agreementButton", "UserTitleBar"};
    QTest::newRow("Contact Us") << 3
                                << QStringList{"systemCombo", "blockCombo", "itemCombo", "copyHotline", "email",
                                               "copyEmail", "website", "UserTitleBar"};
}

void KeyboardTest::tabOrder()
{
    QFETCH(int, row);
    QFETCH(QStringList, expected);
    m_window->ServiceSession(row);
    QCOMPARE(m_window->currentRow(), row);
    // Joined into one string, so a mismatch prints both orders side by side.
    QCOMPARE(tabChain(m_list).join(QLatin1String(", ")), expected.join(QLatin1String(", ")));
}

void KeyboardTest::titleBar_accessibleNames()
{
    auto *user = m_window->findChild<UserTitleBar *>();
    QVERIFY(user);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(user);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Account"));
    QVERIFY(!iface->text(QAccessible::Description).isEmpty());

    // Every visible button of the title bar says what it is and does.
    int buttons = 0;
    for (QAbstractButton *button : m_window->findChildren<QAbstractButton *>()) {
        // Counts only visible buttons of the main window itself whose top is within 50 pixels of
        // the window's top, the band the title bar occupies.
        if (!button->isVisible() || button->window() != m_window || button->mapTo(m_window, QPoint()).y() > 50)
            continue;
        ++buttons;
        QAccessibleInterface *b = QAccessible::queryAccessibleInterface(button);
        // The class name is used as the message because the accessible name is what is missing.
        QVERIFY2(!b->text(QAccessible::Name).isEmpty(), button->metaObject()->className());
        QVERIFY2(!b->text(QAccessible::Description).isEmpty(), qPrintable(b->text(QAccessible::Name)));
    }
    QVERIFY(buttons >= 3);   // account, menu, minimise, close
}

QTEST_MAIN(KeyboardTest)
#include "keyboard_test.moc"
