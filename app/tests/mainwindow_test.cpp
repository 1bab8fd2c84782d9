// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/nonetworkwidget.h"
#include "app/startup.h"
#include "app/successwidget.h"
#include "app/userloginwidget.h"
#include "chat/customerchatwidget.h"
#include "consultation/messageconsultation.h"
#include "pages/contactus.h"
#include "pages/selfsupport.h"
#include "platform/dbusinterface.h"
#include "platform/halvinaccount.h"
#include "server/dnetstate.h"

#include "common/tests/messagecapture.h"
#include "testing/support/fakeservices.h"

#include <QStackedWidget>
#include <QSurfaceFormat>
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QtTest>

using TssTest::FakeServices;

// Each test gets its own window, built signed in and online in init and deleted in cleanup; QtTest
// runs the slots in the order they are declared, so the OpenGL probe test runs before any other
// test opens the chat page.
class MainWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void openGlProbe_waitsForTheChatPage(); // first: the probe runs once per process
    void construction_fixedWindowWithFourEntries();
    void click_showsTheDecidedPage_data();
    void click_showsTheDecidedPage();
    void onlineSupport_offline_noNetworkPageCounting();
    void consults_signOutShowsPrompt_signInBringsFormBack();
    void serviceSession_minimised_restoredAndDecided();
    void pagesBuiltLate_busCallBuildsItsPage_data();
    void pagesBuiltLate_busCallBuildsItsPage();
    void pagesBuiltLate_followOnceThePageIsPainted();
    void navigation_keysAndRightClickIgnored();
    void itemSize_followsSizeMode();
    void appearanceMissing_noWaitThenAttachedWhenItAppears();
    void ticketComplete_showsConfirmationOnlyForRealIds();
    void noNetworkCountdown_endsOnContactPage();
    void forcedSize_layoutKeepsItsShape_data();
    void forcedSize_layoutKeepsItsShape();

private:
    void setOnline(bool online);
    void click(int row, Qt::MouseButton button = Qt::LeftButton);
    // Returns the window's first descendant of that page type, or null when the page has not been
    // built yet; the tests rely on the null to tell whether a page was built late.
    template<typename Page> Page *page() const { return m_window->findChild<Page *>(); }

    MainWindow *m_window = nullptr;
};

void MainWindowTest::initTestCase()
{
    Startup::initIconTheme();
    QVERIFY(FakeServices::available());
}

void MainWindowTest::init()
{
    QVERIFY(FakeServices::reset());
    // State is set before the window exists, so its first page decision sees it.
    setOnline(true);
    QVERIFY(FakeServices::setSignedIn(true));
    m_window = new MainWindow(QString(), QString());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void MainWindowTest::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void MainWindowTest::setOnline(bool online)
{
    // QTRY_ waits, because DNetState need not see the fake service's change before the call
    // returns.
    QVERIFY(FakeServices::setNetworkState(online ? 70 : 20));
    QTRY_COMPARE(DNetState::instance()->isOnline(), online);
}

void MainWindowTest::click(int row, Qt::MouseButton button)
{
    auto *list = m_window->findChild<ListView *>();
    // Mouse events for an item view go to its viewport, at the centre of the row's visual
    // rectangle, so row 3 clicks the middle of the fourth tile.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), button, Qt::NoModifier, rect.center());
}

void MainWindowTest::openGlProbe_waitsForTheChatPage()
{
    // Probing creates an OpenGL context, which is slow with a software
    // renderer: not for the window, only before the web view.
    QCOMPARE(QSurfaceFormat::defaultFormat().renderableType(), QSurfaceFormat::DefaultRenderableType);
    // Row 2 builds the chat page, and the default format changes only then, so the probe runs
    // before the web view and not when the window is built.
    click(2);
    QVERIFY(page<CustomerChatWidget>());
    QVERIFY(QSurfaceFormat::defaultFormat().renderableType() == QSurfaceFormat::OpenGL
            || QSurfaceFormat::defaultFormat().renderableType() == QSurfaceFormat::OpenGLES);
}

void MainWindowTest::construction_fixedWindowWithFourEntries()
{
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(m_window->size(), QSize(820, 650));
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    auto *list = m_window->findChild<ListView *>();
    QCOMPARE(list->model()->rowCount(), 4);
    const QStringList titles{QStringLiteral("Self-Service"), QStringLiteral("Consults"),
                             QStringLiteral("Online Support"), QStringLiteral("Contact Us")};
    for (int row = 0; row < 4; ++row) {
        const QModelIndex index = list->model()->index(row, 0);
        QCOMPARE(index.data(Qt::DisplayRole).toString(), titles.at(row));
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), titles.at(row));
        QVERIFY(!index.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    QCOMPARE(m_window->currentRow(), 0);
    QCOMPARE(m_window->currentPage(), page<SelfSupport>());
    // The chat page is not built when the window is constructed.
    QVERIFY(!page<CustomerChatWidget>());
}

void MainWindowTest::forcedSize_layoutKeepsItsShape_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QSize>("size");
    // Each row is tried at the built size and two larger sizes, giving rows such as "row 2, a full
    // screen".
    for (int row : {0, 1, 2, 3}) {
        const QByteArray name = "row " + QByteArray::number(row);
        QTest::newRow(QByteArray(name + ", as built").constData()) << row << QSize(820, 650);
        QTest::newRow(QByteArray(name + ", maximised by force").constData()) << row << QSize(1200, 900);
        QTest::newRow(QByteArray(name + ", a full screen").constData()) << row << QSize(1920, 1080);
    }
}

// The window cannot be resized, but a window manager may size it anyway
// (tiling, a maximise that ignores the fixed size): the sidebar and the page
// keep their shape, the page centred in the room beside the sidebar.
void MainWindowTest::forcedSize_layoutKeepsItsShape()
{
    QFETCH(int, row);
    QFETCH(QSize, size);
    click(row);
    auto *stack = m_window->findChild<QStackedWidget *>();
    // Waits until the stack has moved past the SplashView to the page itself before measuring it.
    QTRY_VERIFY(stack->currentWidget() != page<SplashView>());
    QWidget *shown = stack->currentWidget();
    auto *list = m_window->findChild<ListView *>();
    QWidget *sidebar = list->parentWidget();
    const QRect builtPage(shown->mapTo(m_window, QPoint()), shown->size());
    const QRect builtSidebar(sidebar->mapTo(m_window, QPoint()), sidebar->size());

    // Lifts the fixed size so resize() can act as a window manager that ignores it.
    m_window->setMinimumSize(0, 0);
    m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    // The page keeps its built size; only its position may change.
    QTRY_COMPARE(shown->size(), builtPage.size());
    const QRect forcedPage(shown->mapTo(m_window, QPoint()), shown->size());
    const QRect forcedSidebar(sidebar->mapTo(m_window, QPoint()), sidebar->size());

    QCOMPARE(forcedSidebar.topLeft(), builtSidebar.topLeft());
    QCOMPARE(forcedSidebar.width(), builtSidebar.width());
    QCOMPARE(forcedPage.top(), builtPage.top());
    // Centred between the sidebar and the window's right edge.
    const int room = size.width() - builtSidebar.right();
    const int left = forcedPage.left() - builtSidebar.right();
    const int right = size.width() - forcedPage.right();
    QVERIFY2(qAbs(left - right) <= 12, qPrintable(QStringLiteral("%1 left, %2 right of %3").arg(left).arg(right).arg(room)));
    // At the built size nothing may move at all.
    if (size == QSize(820, 650))
        QCOMPARE(forcedPage, builtPage);
}

void MainWindowTest::pagesBuiltLate_busCallBuildsItsPage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("page");

    QTest::newRow("Consults") << 1 << true << true << QByteArray("MessageConsultation");
    QTest::newRow("Consults, signed out") << 1 << true << false << QByteArray("UserLoginWidget");
    QTest::newRow("Consults, offline") << 1 << false << true << QByteArray("NoNetworkWidget");
    QTest::newRow("Contact Us") << 3 << true << true << QByteArray("ContactUs");
}

// Started hidden for the bus, the window holds only its first page; a bus
// call for another page builds that page and shows it at once.
void MainWindowTest::pagesBuiltLate_busCallBuildsItsPage()
{
    QFETCH(int, row);
    QFETCH(bool, online);
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, page);

    // Replaces the fixture's window with one built after the network and sign-in state are set,
    // and never shown, so it starts hidden.
    delete m_window;
    setOnline(online);
    QVERIFY(FakeServices::setSignedIn(signedIn));
    m_window = new MainWindow(QString(), QString());
    // Waits until the account has picked up the sign-in state before the bus call asks for a
    // decision.
    QTRY_COMPARE(m_window->findChild<HalvinAccount *>()->isLoggedIn(), signedIn);
    // Neither page exists yet: only the first page is built until something asks for another.
    QVERIFY(!this->page<MessageConsultation>());
    QVERIFY(!this->page<ContactUs>());

    m_window->ServiceSession(row);
    QCOMPARE(m_window->currentRow(), row);
    QCOMPARE(QByteArray(m_window->currentPage()->metaObject()->className()), page);
    // The bus call must also make the hidden window visible.
    QVERIFY(m_window->isVisible());
    // The category selectors are filled as on a click.
    if (row == 3)
        QVERIFY(this->page<ContactUs>()->comboFilled());
}

// What the first window does not show is built once it has been painted,
// without a click.
void MainWindowTest::pagesBuiltLate_followOnceThePageIsPainted()
{
    // QTRY_ waits through the event loop, because these pages are built only after the first
    // paint; the shown page and row stay at Self-Service throughout.
    QTRY_VERIFY(page<MessageConsultation>());
    QTRY_VERIFY(page<ContactUs>());
    QTRY_VERIFY(page<UserLoginWidget>());
    QTRY_VERIFY(page<NoNetworkWidget>());
    QTRY_VERIFY(page<SuccessWidget>());
    QTRY_VERIFY(page<SplashView>());
    QCOMPARE(m_window->currentPage(), page<SelfSupport>());
    QCOMPARE(m_window->currentRow(), 0);
}

void MainWindowTest::click_showsTheDecidedPage_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QByteArray>("page"); // class name of the page shown
    // When set, every row's display text becomes "Entry" before the click, so the decision cannot
    // rely on the title.
    QTest::addColumn<bool>("sameTexts");  // every row shows the same text

    // Each page the decision can name, reached through a click.
    QTest::newRow("Self-Service") << 0 << true << true << QByteArray("SelfSupport") << false;
    QTest::newRow("Consults") << 1 << true << true << QByteArray("MessageConsultation") << false;
    QTest::newRow("Consults, signed out") << 1 << true << false << QByteArray("UserLoginWidget") << false;
    QTest::newRow("Consults, offline") << 1 << false << true << QByteArray("NoNetworkWidget") << false;
    QTest::newRow("Online Support") << 2 << true << true << QByteArray("CustomerChatWidget") << false;
    QTest::newRow("Online Support, signed out") << 2 << true << false << QByteArray("UserLoginWidget") << false;
    QTest::newRow("Contact Us, offline") << 3 << false << false << QByteArray("ContactUs") << false;
    // The page follows the row, not what the row reads (a translation may
    // give two rows one text, or none at all).
    QTest::newRow("Consults, rows read alike") << 1 << true << true << QByteArray("MessageConsultation") << true;
    QTest::newRow("Contact Us, rows read alike") << 3 << true << true << QByteArray("ContactUs") << true;
    QTest::newRow("Online Support, signed out, rows read alike")
        << 2 << true << false << QByteArray("UserLoginWidget") << true;
}

void MainWindowTest::click_showsTheDecidedPage()
{
    QFETCH(int, row);
    QFETCH(bool, online);
    QFETCH(bool, signedIn);
    QFETCH(QByteArray, page);
    QFETCH(bool, sameTexts);

    if (sameTexts) {
        QAbstractItemModel *model = m_window->findChild<ListView *>()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            model->setData(model->index(r, 0), QStringLiteral("Entry"), Qt::DisplayRole);
    }
    setOnline(online);
    QVERIFY(FakeServices::setSignedIn(signedIn));
    // The account learns of the change through its service's signal.
    QTRY_COMPARE(m_window->findChild<HalvinAccount *>()->isLoggedIn(), signedIn);
    // The click comes after the account has caught up, so the page reflects the new state.
    click(row);
    QCOMPARE(m_window->currentRow(), row);
    QVERIFY(m_window->currentPage());
    QCOMPARE(QByteArray(m_window->currentPage()->metaObject()->className()), page);
}

void MainWindowTest::onlineSupport_offline_noNetworkPageCounting()
{
    setOnline(false);
    // Offline, the first visit to Online Support still builds the chat page but shows the
    // no-network page with its countdown running, while the title follows the row.
    click(2);
    // The chat page exists from the first visit on, even offline.
    QVERIFY(page<CustomerChatWidget>());
    QCOMPARE(m_window->currentPage(), page<NoNetworkWidget>());
    QVERIFY(page<NoNetworkWidget>()->isCounting());
    QCOMPARE(m_window->currentPageTitle(), QStringLiteral("Online Support"));

    // Once online again, a second click on the same row shows the chat page.
    setOnline(true);
    click(2);
    QCOMPARE(m_window->currentPage(), page<CustomerChatWidget>());
}

void MainWindowTest::consults_signOutShowsPrompt_signInBringsFormBack()
{
    click(1);
    QCOMPARE(m_window->currentPage(), page<MessageConsultation>());

    QVERIFY(FakeServices::setSignedIn(false));
    // QTRY_ waits, because the page changes only when the account's signal arrives; no click is
    // involved in either direction.
    QTRY_COMPARE(m_window->currentPage(), page<UserLoginWidget>());

    QVERIFY(FakeServices::setSignedIn(true));
    QTRY_COMPARE(m_window->currentPage(), page<MessageConsultation>());
}

void MainWindowTest::serviceSession_minimised_restoredAndDecided()
{
    m_window->showMinimized();
    // QTRY_ waits, because minimising is carried out by the window system.
    QTRY_VERIFY(m_window->isMinimized());
    m_window->ServiceSession(2);
    QTRY_VERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->currentRow(), 2);
    QCOMPARE(m_window->currentPage(), page<CustomerChatWidget>());

    // Not a page number: the page stays, the window is only brought up.
    m_window->ServiceSession(7);
    QCOMPARE(m_window->currentRow(), 2);
    QCOMPARE(m_window->currentPage(), page<CustomerChatWidget>());
}

void MainWindowTest::navigation_keysAndRightClickIgnored()
{
    auto *list = m_window->findChild<ListView *>();
    list->setFocus();
    // Keys leave the current index and page alone, and so does a right click; only a left click
    // changes the page.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(m_window->currentPage(), page<SelfSupport>());

    click(3, Qt::RightButton);
    QCOMPARE(list->currentIndex().row(), 0);
    QCOMPARE(m_window->currentPage(), page<SelfSupport>());

    click(3);
    QCOMPARE(list->currentIndex().row(), 3);
    QCOMPARE(m_window->currentPage(), page<ContactUs>());
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(list->currentIndex().row(), 3);
}

void MainWindowTest::itemSize_followsSizeMode()
{
    auto *list = m_window->findChild<ListView *>();
    // 51 pixels high with HTKSizeMode 0, 40 with HTKSizeMode 1; fontChangedSlots is called
    // directly here to re-read it.
    QCOMPARE(list->itemSize(), QSize(162, 51));
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    m_window->fontChangedSlots();
    QCOMPARE(list->itemSize(), QSize(162, 40));
    // A "Changed" notice of the appearance service re-applies it by itself.
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 0));
    // No direct call this time: the Changed signal alone makes the window re-read the size mode.
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("12")));
    QTRY_COMPARE(list->itemSize(), QSize(162, 51));
}

void MainWindowTest::appearanceMissing_noWaitThenAttachedWhenItAppears()
{
    const QString service = QString::fromLatin1(DBusInterface::kService);
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    QVERIFY(FakeServices::setServiceRunning(service, false));
    delete m_window;
    // Capture starts before the window is built, so warnings from the constructor are counted.
    MessageCapture capture;
    m_window = new MainWindow(QString(), QString());
    // Said once; the window is built without waiting for the service.
    QCOMPARE(capture.warnings().count(QStringLiteral("fontDbus is invalid, retry")), 1);
    auto *list = m_window->findChild<ListView *>();
    // The service is down, so the size mode of 1 is not read and the default size stays.
    QCOMPARE(list->itemSize(), QSize(162, 51));

    // The service comes later: its size mode applies, its notices arrive.
    QVERIFY(FakeServices::setServiceRunning(service, true));
    QTRY_COMPARE(list->itemSize(), QSize(162, 40));
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 0));
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("12")));
    QTRY_COMPARE(list->itemSize(), QSize(162, 51));
    // Still one warning after the service appears, so attaching to it later adds no further
    // warnings.
    QCOMPARE(capture.warnings().count(QStringLiteral("fontDbus is invalid, retry")), 1);
}

void MainWindowTest::ticketComplete_showsConfirmationOnlyForRealIds()
{
    click(1);
    // Id 0 leaves the form in place; no confirmation page is shown.
    m_window->slotTicketComplete(0);
    QCOMPARE(m_window->currentPage(), page<MessageConsultation>());
    // An id above 2^24 is shown whole, and copied whole.
    m_window->slotTicketComplete(16777217);
    QCOMPARE(m_window->currentPage(), page<SuccessWidget>());
    QVERIFY2(page<SuccessWidget>()->ticketNumberText().contains(QStringLiteral("16777217")),
             qPrintable(page<SuccessWidget>()->ticketNumberText()));
    page<SuccessWidget>()->copyButton()->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("16777217"));

    // "Write Again" goes back to the form through the Consults decision.
    Q_EMIT page<SuccessWidget>()->jumpConsultationPage();
    QCOMPARE(m_window->currentPage(), page<MessageConsultation>());
    QCOMPARE(m_window->currentRow(), 1);
}

void MainWindowTest::noNetworkCountdown_endsOnContactPage()
{
    setOnline(false);
    click(1);
    auto *noNetwork = page<NoNetworkWidget>();
    QCOMPARE(m_window->currentPage(), noNetwork);
    // Drives the countdown by calling setCountdown five times instead of waiting; after the fifth
    // call the window must be on Contact Us, with its row and title.
    for (int tick = 0; tick < 5; ++tick)
        noNetwork->setCountdown();
    QCOMPARE(m_window->currentPage(), page<ContactUs>());
    QCOMPARE(m_window->currentRow(), 3);
    QCOMPARE(m_window->currentPageTitle(), QStringLiteral("Contact Us"));
}

QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
