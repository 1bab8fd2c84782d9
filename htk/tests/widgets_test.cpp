// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/accessible.h"
#include "htk/commandlinkbutton.h"
#include "htk/floatingmessage.h"
#include "htk/frame.h"
#include "htk/iconbutton.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/listview.h"
#include "htk/mainwindow.h"
#include "htk/palettehelper.h"
#include "htk/spinner.h"
#include "htk/switchbutton.h"
#include "htk/titlebar.h"
#include "htk/widgetutil.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>

#include <memory>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

using Htk::Palette;

// Most of these tests show a real window and wait until it is exposed before checking geometry,
// focus or painted pixels.
class WidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineEdit_alertState();
    void lineEdit_alertMessageShowsUnderAndExpires();
    void lineEdit_alertMessageGoesWithTheField();

    void listView_itemSizeAndSpacing();
    void listView_paintsItemBackgroundAndSelection();

    void label_elidesButKeepsText_data();
    void label_elidesButKeepsText();

    void commandLinkButton_sizeHintHoldsWholeText_data();
    void commandLinkButton_sizeHintHoldsWholeText();

    void switchButton_signalsCheckedChanges();
    void switchButton_everyWayClicks_data();
    void switchButton_everyWayClicks();
    void switchButton_disabledIgnoresActions();
    void switchButton_reachedWithTab();
    void lineEdit_clearButtonIsNamed();
    void decorative_notExposedAsControl();
    void spinner_startStop();
    void frame_fillsWithExtraRole();

    void titleBar_buttonsFollowWindowFlags();
    void titleBar_menuAndWidgets();

    void messageManager_placesAndExpiresMessages();
    void moveToCenter_centresOnScreen();

private:
    // Renders the widget with grab() and reads one pixel, so colours are checked as painted; pos
    // is in the widget's own coordinates.
    static QColor pixel(QWidget *w, const QPoint &pos) { return w->grab().toImage().pixelColor(pos); }
};

void WidgetsTest::commandLinkButton_sizeHintHoldsWholeText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pixelSize");
    // Three texts at four pixel sizes make twelve rows, named like "Privacy Policy at 12 px".
    for (int size : {11, 12, 13, 17}) {
        for (const char *text : {"www.example.org/support", "support@example.org", "Privacy Policy"})
            QTest::addRow("%s at %d px", text, size) << QString::fromLatin1(text) << size;
    }
}

// The painted text is elided to the width less the padding; a size hint
// from the rounded-down advance cut the last letters of some texts.
void WidgetsTest::commandLinkButton_sizeHintHoldsWholeText()
{
    QFETCH(QString, text);
    QFETCH(int, pixelSize);
    Htk::CommandLinkButton button(text);
    QFont font = button.font();
    font.setPixelSize(pixelSize);
    button.setFont(font);
    // The 4 px taken off the size hint is the padding. If the hint is even slightly too narrow,
    // elidedText shortens the text and the compare fails.
    const int room = button.sizeHint().width() - 4;
    QCOMPARE(QFontMetrics(font).elidedText(text, Qt::ElideRight, room), text);
    // The same room must also hold the underlined form of the font.
    font.setUnderline(true);   // as painted while hovered
    QCOMPARE(QFontMetrics(font).elidedText(text, Qt::ElideRight, room), text);
}

void WidgetsTest::lineEdit_alertState()
{
    Htk::LineEdit edit;
    QSignalSpy spy(&edit, &Htk::LineEdit::alertChanged);
    QVERIFY(!edit.isAlert());
    edit.setAlert(true);
    QVERIFY(edit.isAlert());
    edit.setAlert(true);
    // alertChanged fires only on a real change: true, true and false give two signals.
    QCOMPARE(spy.count(), 1);
    edit.setAlert(false);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);

    // The wrapper and the inner field are one text.
    QSignalSpy textSpy(&edit, &Htk::LineEdit::textChanged);
    // Text set on the inner line edit shows through the wrapper's text() and textChanged.
    edit.lineEdit()->setText(QStringLiteral("abc"));
    QCOMPARE(edit.text(), QStringLiteral("abc"));
    QCOMPARE(textSpy.count(), 1);
    QVERIFY(edit.isClearButtonEnabled());
    // Lowering the maximum length truncates the current text, so "abc" becomes "ab".
    edit.setMaxLength(2);
    QCOMPARE(edit.text(), QStringLiteral("ab"));
}

void WidgetsTest::lineEdit_alertMessageShowsUnderAndExpires()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new Htk::LineEdit(&window);
    layout->addWidget(edit);
    // The stretch keeps the field at the top with room below it for the message.
    layout->addStretch();
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    edit->setAlert(true);
    // The second argument is the display time in ms. 200 lets QTRY_VERIFY see the message go, and
    // 0 below keeps it shown until it is hidden.
    edit->showAlertMessage(QStringLiteral("Wrong address"), 200);
    QVERIFY(edit->isAlertMessageVisible());
    QCOMPARE(edit->alertMessage(), QStringLiteral("Wrong address"));
    // The message frame is looked up among the window's descendants by its object name.
    auto *bubble = window.findChild<QFrame *>(QStringLiteral("htkAlertMessage"));
    QVERIFY(bubble);
    // Directly under the field, within the window.
    const QRect field(edit->mapTo(&window, QPoint()), edit->size());
    // The bubble's geometry is compared with the field's rectangle mapped into window coordinates.
    // The bubble must start at or below the field's bottom, less than 20 px lower, and lie inside
    // the window.
    QVERIFY2(bubble->geometry().top() >= field.bottom(), "bubble overlaps the field");
    QVERIFY(bubble->geometry().top() - field.bottom() < 20);
    QVERIFY(window.rect().contains(bubble->geometry()));
    QTRY_VERIFY(!edit->isAlertMessageVisible());
    // The alert state outlives its message.
    QVERIFY(edit->isAlert());

    edit->showAlertMessage(QStringLiteral("Stays"), 0);
    QTest::qWait(100);
    // With duration 0, the message is still shown after 100 ms and goes only on
    // hideAlertMessage().
    QVERIFY(edit->isAlertMessageVisible());
    edit->hideAlertMessage();
    QVERIFY(!edit->isAlertMessageVisible());
}

void WidgetsTest::lineEdit_alertMessageGoesWithTheField()
{
    QWidget window;
    auto *edit = new Htk::LineEdit(&window);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    edit->showAlertMessage(QStringLiteral("x"), 0);
    QPointer<QFrame> bubble = window.findChild<QFrame *>(QStringLiteral("htkAlertMessage"));
    QVERIFY(bubble);
    edit->hide();
    // Hiding the field hides its message too.
    QVERIFY(bubble->isHidden());
    edit->show();
    edit->showAlertMessage(QStringLiteral("y"), 0);
    delete edit;
    // Deleting the field deletes its message, so the QPointer becomes null.
    QVERIFY(!bubble);
}

void WidgetsTest::listView_itemSizeAndSpacing()
{
    QStandardItemModel model;
    for (const char *text : {"Self-Service", "Consults", "Online Support"})
        model.appendRow(new QStandardItem(QString::fromLatin1(text)));
    // Laid out like a navigation list: rows fill the viewport's width.
    Htk::ListView view;
    view.setModel(&model);
    view.setFixedWidth(180);
    view.setViewportMargins(9, 10, 9, 10);
    view.resize(180, 400);
    view.setItemSize(QSize(162, 48));
    view.setItemSpacing(0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The fixed 180 px width less the 9 + 9 px side margins leaves a 162 px viewport, the same as
    // the item width.
    QCOMPARE(view.viewport()->width(), 162);
    QCOMPARE(view.itemSize(), QSize(162, 48));
    QCOMPARE(view.visualRect(model.index(0, 0)).size(), QSize(162, 48));
    // With spacing 0, the rows touch: the next top is the previous bottom plus 1, since QRect's
    // bottom is inclusive.
    QCOMPARE(view.visualRect(model.index(1, 0)).top(), view.visualRect(model.index(0, 0)).bottom() + 1);

    view.setItemSpacing(10);
    QCOMPARE(view.itemSpacing(), 10);
    // The spacing counts on both sides of each item, so row tops are 48 + 2 × 10 = 68 px apart.
    QCOMPARE(view.visualRect(model.index(1, 0)).top() - view.visualRect(model.index(0, 0)).top(), 48 + 2 * 10);

    // A changed size applies to items already laid out.
    view.setItemSize(QSize(162, 40));
    // The new height of 40 applies to the third row, which was already laid out.
    QCOMPARE(view.visualRect(model.index(2, 0)).size(), QSize(162, 40));

    view.setItemMargins(QMargins(3, 4, 5, 6));
    QCOMPARE(view.itemMargins(), QMargins(3, 4, 5, 6));
}

void WidgetsTest::listView_paintsItemBackgroundAndSelection()
{
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QStringLiteral("a")));
    model.appendRow(new QStandardItem(QStringLiteral("b")));
    Htk::ListView view;
    view.setModel(&model);
    view.setItemSize(QSize(160, 40));
    view.resize(200, 200);
    // Htk's Palette adds extra roles such as ItemBackground; it is read from the view and set back
    // through PaletteHelper.
    Palette pal = Htk::PaletteHelper::instance()->palette(&view);
    pal.setColor(QPalette::All, Palette::ItemBackground, QColor(10, 200, 30));
    pal.setColor(QPalette::Highlight, QColor(200, 20, 40));
    Htk::PaletteHelper::instance()->setPalette(&view, pal);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The current item's tile is painted with Highlight and the other tiles with ItemBackground.
    view.setCurrentIndex(model.index(1, 0));

    const QRect idle = view.visualRect(model.index(0, 0));
    const QRect selected = view.visualRect(model.index(1, 0));
    // Sample away from the text, inside the rounded tile.
    QCOMPARE(pixel(view.viewport(), QPoint(idle.right() - 15, idle.center().y())), QColor(10, 200, 30));
    QCOMPARE(pixel(view.viewport(), QPoint(selected.right() - 15, selected.center().y())), QColor(200, 20, 40));
    // Rounded corners: the very corner is not the tile colour.
    QVERIFY(pixel(view.viewport(), idle.topLeft()) != QColor(10, 200, 30));
}

void WidgetsTest::label_elidesButKeepsText_data()
{
    // The elide mode is stored as an int and cast back to Qt::TextElideMode.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("elided");
    QTest::newRow("right") << int(Qt::ElideRight) << true;
    QTest::newRow("middle") << int(Qt::ElideMiddle) << true;
    QTest::newRow("none") << int(Qt::ElideNone) << false;
}

void WidgetsTest::label_elidesButKeepsText()
{
    QFETCH(int, mode);
    QFETCH(bool, elided);
    const QString text = QStringLiteral("(Your personal information will not be collected when uploading logs)");
    Htk::Label label(text);
    label.setElideMode(Qt::TextElideMode(mode));
    // 80 px is far narrower than the sentence, so either eliding mode must shorten it.
    label.setFixedWidth(80);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    // text() keeps the full text, while displayedText() is what is painted.
    QCOMPARE(label.text(), text);
    QCOMPARE(label.displayedText() != text, elided);
    if (elided) {
        // 0x2026 is the horizontal ellipsis character.
        QVERIFY(label.displayedText().contains(QChar(0x2026)));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.displayedText()) <= 80);
        // The minimum size hint stays within 80 px, so a layout can make the label narrower than
        // its text.
        QVERIFY(label.minimumSizeHint().width() <= 80);
        label.setFixedWidth(2000);
        // Widening the label shows the whole text again, so the eliding is worked out afresh for
        // the new width.
        QCOMPARE(label.displayedText(), text);
    }
}

void WidgetsTest::switchButton_signalsCheckedChanges()
{
    Htk::SwitchButton button;
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &Htk::SwitchButton::checkedChanged);
    QVERIFY(button.isCheckable());
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, button.rect().center());
    QVERIFY(button.isChecked());
    button.setChecked(false);
    button.setChecked(false);
    // The click turns the button on, and the two setChecked(false) calls add only one more signal.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
}

void WidgetsTest::switchButton_everyWayClicks_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("mouse") << "mouse";
    QTest::newRow("Space") << "space";
    // The two accessibility rows hold Qt's action names, which the lambda passes straight to
    // doAction.
    QTest::newRow("screen reader's Toggle") << QAccessibleActionInterface::toggleAction();
    QTest::newRow("screen reader's Press") << QAccessibleActionInterface::pressAction();
}

void WidgetsTest::switchButton_everyWayClicks()
{
    QFETCH(QString, way);
    QWidget window;
    auto *button = new Htk::SwitchButton(&window);
    button->setAccessibleName(QStringLiteral("Upload log"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface);
    // The accessible interface must report a checkbox with the given name that is checkable and
    // not yet checked.
    QCOMPARE(iface->role(), QAccessible::CheckBox);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Upload log"));
    QVERIFY(iface->state().checkable);
    QVERIFY(!iface->state().checked);

    // Each call toggles once through the row's way, which must emit clicked with the new checked
    // state.
    const auto act = [&] {
        if (way == QLatin1String("mouse")) {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        } else if (way == QLatin1String("space")) {
            // Space acts only on the focused widget, so focus is set first.
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            // The action must be listed before it is run.
            QVERIFY(iface->actionInterface()->actionNames().contains(way));
            iface->actionInterface()->doAction(way);
        }
    };
    act();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toBool(), true);
    QVERIFY(button->isChecked());
    QVERIFY(iface->state().checked);
    act();
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toBool(), false);
    QVERIFY(!button->isChecked());
}

void WidgetsTest::switchButton_disabledIgnoresActions()
{
    Htk::SwitchButton button;
    button.setEnabled(false);
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&button);
    // While disabled, a toggle from a screen reader must neither emit clicked nor check the
    // button.
    iface->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(clicked.count(), 0);
    QVERIFY(!button.isChecked());
}

void WidgetsTest::switchButton_reachedWithTab()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new Htk::LineEdit(&window);
    auto *button = new Htk::SwitchButton(&window);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Tab moves focus only within the active window, so the test waits until the window is active.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus(Qt::TabFocusReason);
    // Focus lands on the inner line edit, not the wrapper, and QTRY waits for it.
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The field's own clear button is no Tab stop: the switch comes next.
    QCOMPARE(QApplication::focusWidget(), button);
}

void WidgetsTest::lineEdit_clearButtonIsNamed()
{
    Htk::LineEdit edit;
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    QAbstractButton *button = edit.clearButton();
    QVERIFY(button);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Clear text"));
    // NoFocus is what lets Tab skip this button in switchButton_reachedWithTab.
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);

    // Qt makes a new button each time the clear button is switched on.
    edit.setClearButtonEnabled(false);
    QVERIFY(!edit.clearButton());
    edit.setClearButtonEnabled(true);
    QVERIFY(edit.clearButton());
    // The button made afresh gets the same accessible name.
    QCOMPARE(QAccessible::queryAccessibleInterface(edit.clearButton())->text(QAccessible::Name),
             QStringLiteral("Clear text"));
}

void WidgetsTest::decorative_notExposedAsControl()
{
    QWidget window;
    auto *icon = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("document-new")), &window);
    // setDecorative removes focus and mouse input and exposes the widget as a plain Client with no
    // name or actions.
    Htk::setDecorative(icon);
    auto *plain = new Htk::IconButton(&window);
    plain->setAccessibleName(QStringLiteral("New"));
    auto *label = new QLabel(&window);
    // This label shows only a 16 px pixmap and no text.
    label->setPixmap(QPixmap(16, 16));
    Htk::setDecorative(label);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    for (QWidget *decoration : {static_cast<QWidget *>(icon), static_cast<QWidget *>(label)}) {
        QVERIFY(Htk::isDecorative(decoration));
        QCOMPARE(decoration->focusPolicy(), Qt::NoFocus);
        QVERIFY(decoration->testAttribute(Qt::WA_TransparentForMouseEvents));
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(decoration);
        // Client is the generic role, so the widget is not offered as a control.
        QCOMPARE(iface->role(), QAccessible::Client);
        QVERIFY(iface->text(QAccessible::Name).isEmpty());
        QVERIFY(!iface->state().focusable);
        // The widget has either no action interface or one that lists no actions.
        QVERIFY(!iface->actionInterface() || iface->actionInterface()->actionNames().isEmpty());
    }
    // Buttons that do something stay buttons.
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(plain);
    QCOMPARE(button->role(), QAccessible::Button);
    // The plain IconButton with a name keeps its Button role and press action.
    QVERIFY(button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

void WidgetsTest::spinner_startStop()
{
    Htk::Spinner spinner;
    spinner.resize(24, 24);
    QVERIFY(!spinner.isPlaying());
    spinner.start();
    // isPlaying() turns true on start(), even before the spinner is shown.
    QVERIFY(spinner.isPlaying());
    spinner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&spinner));
    const QImage first = spinner.grab().toImage();
    // Two grabs differ once a new frame is painted, and QTRY retries until then.
    QTRY_VERIFY(spinner.grab().toImage() != first); // it animates
    spinner.stop();
    QVERIFY(!spinner.isPlaying());
}

void WidgetsTest::frame_fillsWithExtraRole()
{
    QWidget host;
    host.resize(100, 100);
    auto *frame = new Htk::Frame(&host);
    frame->setGeometry(10, 10, 80, 80);
    Palette pal = Htk::PaletteHelper::instance()->palette(frame);
    pal.setColor(QPalette::All, Palette::ItemBackground, QColor(1, 100, 200));
    Htk::PaletteHelper::instance()->setPalette(frame, pal);
    frame->setBackgroundRole(Palette::ItemBackground);
    // Making an extra palette role the background role switches the frame to painting that fill
    // itself.
    QVERIFY(frame->usesExtraBackgroundRole());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(pixel(frame, QPoint(40, 40)), QColor(1, 100, 200));
    // The corner pixel differs from the fill while the radius rounds the corners; with radius 0
    // the corner is filled as well.
    QVERIFY(pixel(frame, QPoint(0, 0)) != QColor(1, 100, 200));
    frame->setRadius(0);
    QCOMPARE(pixel(frame, QPoint(0, 0)), QColor(1, 100, 200));
}

void WidgetsTest::titleBar_buttonsFollowWindowFlags()
{
    Htk::MainWindow window;
    window.setCentralWidget(new QWidget);
    // Clearing the maximize hint before the first show hides the title bar's maximize button.
    window.setWindowFlags(window.windowFlags() & ~Qt::WindowMaximizeButtonHint);
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Htk::TitleBar *bar = window.titlebar();
    QVERIFY(bar);
    // MainWindow makes the window frameless and shows its own title bar in place of the system
    // frame.
    QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!bar->maximizeButton()->isVisible());
    QVERIFY(bar->minimizeButton()->isVisible());
    QVERIFY(bar->closeButton()->isVisible());

    // Flags changed on a shown window take effect when it is shown again.
    window.setWindowFlags(window.windowFlags() | Qt::WindowMaximizeButtonHint);
    // Qt hides a widget whose window flags change, so the window is shown again.
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(bar->maximizeButton()->isVisible());

    QSignalSpy destroyed(&window, &QObject::destroyed);
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton, Qt::NoModifier, bar->closeButton()->rect().center());
    // The title bar's close button closes the window, leaving it hidden.
    QVERIFY(!window.isVisible());
}

void WidgetsTest::titleBar_menuAndWidgets()
{
    Htk::MainWindow window;
    window.resize(600, 400);
    Htk::TitleBar *bar = window.titlebar();
    QMenu menu;
    menu.addAction(QStringLiteral("About"));
    auto *custom = new Htk::IconButton;
    custom->setFixedSize(50, 24);
    bar->setTitle(QStringLiteral("Support"));
    bar->setMenu(&menu);
    // addWidget puts the widget into the title bar, placed by the given alignment.
    bar->addWidget(custom, Qt::AlignRight);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(bar->title(), QStringLiteral("Support"));
    QCOMPARE(bar->menu(), &menu);
    QVERIFY(bar->menuButton()->isVisible());
    QVERIFY(custom->isVisible());
    QCOMPARE(custom->parentWidget(), bar);
    // Right-aligned widgets sit just before the menu button.
    QVERIFY(custom->geometry().right() < bar->menuButton()->geometry().left());
    // The custom widget must also lie in the right half of the bar.
    QVERIFY(custom->geometry().left() > bar->width() / 2);

    // The button shows the owner's actions first, then the toolkit's.
    std::unique_ptr<QMenu> popup(bar->buildPopupMenu());
    QCOMPARE(popup->actions().first()->text(), QStringLiteral("About"));
    // More than two entries means the toolkit's entries follow the owner's single action.
    QVERIFY(popup->actions().size() > 2);
    QCOMPARE(menu.actions().size(), 1); // the owner's menu is left alone

    bar->setMenu(nullptr);
    // With no owner menu, the button stays for the toolkit entries; once those are off too, the
    // button is hidden.
    QVERIFY(bar->menuButton()->isVisible());
    bar->setToolkitMenuEntries(false);
    QVERIFY(!bar->menuButton()->isVisible());
}

void WidgetsTest::messageManager_placesAndExpiresMessages()
{
    QWidget parent;
    parent.resize(600, 400);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    auto *manager = Htk::MessageManager::instance();
    // The 30 px bottom margin lifts the messages above the parent's bottom edge.
    manager->setContentMargins(&parent, QMargins(0, 0, 0, 30));

    QPointer<Htk::FloatingMessage> first = manager->sendMessage(&parent, QIcon(), QStringLiteral("Copied"));
    QVERIFY(first);
    QCOMPARE(first->parentWidget(), &parent);
    QVERIFY(first->isVisible());
    QCOMPARE(first->message(), QStringLiteral("Copied"));
    // bottom() is inclusive, so height − 1 is the last row, and the message ends 30 px above it,
    // centred within 1 px.
    QCOMPARE(first->geometry().bottom(), parent.height() - 1 - 30);
    QVERIFY(qAbs(first->geometry().center().x() - parent.rect().center().x()) <= 1);

    QPointer<Htk::FloatingMessage> second = manager->sendMessage(&parent, QIcon(), QStringLiteral("Saved"));
    // messages() lists the messages currently shown on that parent.
    QCOMPARE(manager->messages(&parent).size(), 2);
    // The newest takes the bottom place; the older one moves up.
    QCOMPARE(second->geometry().bottom(), parent.height() - 1 - 30);
    QVERIFY(first->geometry().bottom() < second->geometry().top());

    second->setDuration(50);
    // With a 50 ms duration the message expires and is deleted, which turns its QPointer null.
    QTRY_VERIFY(!second);
    // The remaining message moves back down.
    QTRY_COMPARE(first->geometry().bottom(), parent.height() - 1 - 30);

    parent.resize(500, 300);
    // After a resize, the message follows the new bottom edge: 300 − 1 − 30.
    QTRY_COMPARE(first->geometry().bottom(), 300 - 1 - 30);
}

void WidgetsTest::moveToCenter_centresOnScreen()
{
    QWidget window;
    window.resize(400, 300);
    Htk::moveToCenter(&window);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // A top-level window is centred on the primary screen's available area by its frame geometry,
    // within 1 px for rounding.
    QVERIFY(qAbs(window.frameGeometry().center().x() - available.center().x()) <= 1);
    QVERIFY(qAbs(window.frameGeometry().center().y() - available.center().y()) <= 1);

    QWidget parent;
    parent.resize(300, 300);
    auto *child = new QWidget(&parent);
    child->resize(100, 50);
    Htk::moveToCenter(child);
    // A child widget is centred within its parent's rectangle.
    QCOMPARE(child->geometry().center(), parent.rect().center());
}

// QTEST_MAIN creates the QApplication that these widgets need.
QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
