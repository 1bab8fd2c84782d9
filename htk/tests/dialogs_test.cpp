// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/dialogclosebutton.h"
#include "htk/filedialog.h"
#include "htk/messagedialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using Htk::MessageDialog;

class DialogsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exec_returnsIndexOfClickedButton_data();
    void exec_returnsIndexOfClickedButton();
    void exec_closedOtherwiseReturnsMinusOne_data();
    void exec_closedOtherwiseReturnsMinusOne();
    void exec_enterPressesDefaultButton();
    void exec_secondRunForgetsFirstAnswer();
    void buttons_typesAndAccess();
    void unclosable_ignoresEscape();
    void fileDialog_isNonNativeAndStartsAtHome();

private:
    // Runs `action` on the dialog once it is shown and modal.
    static void whenShown(MessageDialog *dialog, std::function<void()> action);
};

// whenShown works around exec() blocking in its own event loop, so no code can run after the
// exec() call until the dialog closes. A timer parented to the dialog polls every 20 ms. It runs
// the action only once the dialog is visible and is the active modal widget, so clicks and keys
// reach a dialog that is ready for them.
void DialogsTest::whenShown(MessageDialog *dialog, std::function<void()> action)
{
    auto *timer = new QTimer(dialog);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, action] {
        // Until both checks hold, the tick is skipped and the timer keeps running; nothing here
        // limits how long it waits.
        if (!dialog->isVisible() || QApplication::activeModalWidget() != dialog)
            return;
        // The timer is stopped before the action, so the action runs once even if it spins the
        // event loop itself.
        timer->stop();
        action();
    });
    timer->start();
}

// Each row gives the index to click: a plain button, a warning button and the default recommended
// button.
void DialogsTest::exec_returnsIndexOfClickedButton_data()
{
    QTest::addColumn<int>("clicked");
    QTest::newRow("first") << 0;
    QTest::newRow("middle") << 1;
    QTest::newRow("last (recommended)") << 2;
}

void DialogsTest::exec_returnsIndexOfClickedButton()
{
    QFETCH(int, clicked);
    MessageDialog dialog;
    dialog.setIcon(QIcon::fromTheme(QStringLiteral("dialog-warning")));
    dialog.setTitle(QStringLiteral("Title"));
    dialog.setMessage(QStringLiteral("Something happened."));
    // addButton returns the new button's index, counted from 0 in the order of adding. The second
    // argument marks the default button and the third sets its kind.
    QCOMPARE(dialog.addButton(QStringLiteral("Cancel")), 0);
    QCOMPARE(dialog.addButton(QStringLiteral("Delete"), false, MessageDialog::ButtonWarning), 1);
    QCOMPARE(dialog.addButton(QStringLiteral("OK"), true, MessageDialog::ButtonRecommend), 2);
    // buttonClicked carries the clicked index and the button's text, checked below as arguments 0
    // and 1.
    QSignalSpy spy(&dialog, &MessageDialog::buttonClicked);

    whenShown(&dialog, [&dialog, clicked] {
        QAbstractButton *button = dialog.getButton(clicked);
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    });
    // exec() returns the clicked index, clickedButtonIndex() keeps the same value afterwards, and
    // the dialog is hidden by then.
    QCOMPARE(dialog.exec(), clicked);
    QCOMPARE(dialog.clickedButtonIndex(), clicked);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), clicked);
    QCOMPARE(spy.at(0).at(1).toString(), dialog.getButton(clicked)->text());
    QVERIFY(!dialog.isVisible());
}

void DialogsTest::exec_closedOtherwiseReturnsMinusOne_data()
{
    // The int picks a branch in the switch below: Escape, the close button, reject() or close(),
    // none of which presses a dialog button.
    QTest::addColumn<int>("how");
    QTest::newRow("escape") << 0;
    QTest::newRow("close button") << 1;
    QTest::newRow("reject") << 2;
    QTest::newRow("window close") << 3;
}

void DialogsTest::exec_closedOtherwiseReturnsMinusOne()
{
    QFETCH(int, how);
    MessageDialog dialog;
    dialog.setMessage(QStringLiteral("Close me"));
    dialog.addButton(QStringLiteral("OK"), true);
    QSignalSpy spy(&dialog, &MessageDialog::buttonClicked);
    whenShown(&dialog, [&dialog, how] {
        switch (how) {
        case 0:
            QTest::keyClick(&dialog, Qt::Key_Escape);
            break;
        case 1: {
            // The close button is looked up as the dialog's descendant of type DialogCloseButton.
            auto *close = dialog.findChild<Htk::DialogCloseButton *>();
            QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
            break;
        }
        case 2:
            dialog.reject();
            break;
        default:
            dialog.close();
        }
    });
    // Every way out that presses no button gives -1 from both exec() and clickedButtonIndex(), and
    // buttonClicked never fires.
    QCOMPARE(dialog.exec(), -1);
    QCOMPARE(dialog.clickedButtonIndex(), -1);
    QCOMPARE(spy.count(), 0);
}

void DialogsTest::exec_enterPressesDefaultButton()
{
    MessageDialog dialog;
    dialog.addButton(QStringLiteral("No"));
    dialog.addButton(QStringLiteral("Yes"), true);
    // Return goes to the focused widget if there is one, else to the dialog; the default "Yes" at
    // index 1 must answer.
    whenShown(&dialog, [&dialog] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return); });
    QCOMPARE(dialog.exec(), 1);
}

void DialogsTest::exec_secondRunForgetsFirstAnswer()
{
    MessageDialog dialog;
    dialog.addButton(QStringLiteral("A"));
    // click() emits the button's signals without any mouse events.
    whenShown(&dialog, [&dialog] { dialog.getButton(0)->click(); });
    QCOMPARE(dialog.exec(), 0);
    // A second exec() on the same dialog gives -1 after reject(), so the index 0 from the first
    // run is not kept.
    whenShown(&dialog, [&dialog] { dialog.reject(); });
    QCOMPARE(dialog.exec(), -1);
}

void DialogsTest::buttons_typesAndAccess()
{
    MessageDialog dialog;
    QCOMPARE(dialog.buttonCount(), 0);
    // Out-of-range indices, negative ones included, give nullptr.
    QCOMPARE(dialog.getButton(0), nullptr);
    QCOMPARE(dialog.getButton(-1), nullptr);
    dialog.addButton(QStringLiteral("a"));
    dialog.addButton(QStringLiteral("b"), false, MessageDialog::ButtonWarning);
    QCOMPARE(dialog.buttonCount(), 2);
    QCOMPARE(dialog.getButton(1)->text(), QStringLiteral("b"));
    // Warning buttons read differently from normal ones.
    QVERIFY(dialog.getButton(1)->palette().color(QPalette::ButtonText)
            != dialog.getButton(0)->palette().color(QPalette::ButtonText));
    dialog.setMessage(QStringLiteral("m"));
    QCOMPARE(dialog.message(), QStringLiteral("m"));
    dialog.clearButtons();
    QCOMPARE(dialog.buttonCount(), 0);
}

void DialogsTest::unclosable_ignoresEscape()
{
    MessageDialog dialog;
    // With closable off, Escape must not end exec(); the added button is then the only way out.
    dialog.setClosable(false);
    dialog.addButton(QStringLiteral("Only way out"));
    whenShown(&dialog, [&dialog] {
        QTest::keyClick(&dialog, Qt::Key_Escape);
        // Fifty ms later the dialog must still be visible, which gives the Escape time to close it
        // if it would. The button click then ends exec() with 0.
        QTimer::singleShot(50, &dialog, [&dialog] {
            QVERIFY(dialog.isVisible());
            dialog.getButton(0)->click();
        });
    });
    QCOMPARE(dialog.exec(), 0);
}

void DialogsTest::fileDialog_isNonNativeAndStartsAtHome()
{
    Htk::FileDialog dialog;
    // With no directory given, FileDialog opens at home. Paths are compared in canonical form so
    // symlinks and trailing slashes do not matter.
    QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
    QCOMPARE(QDir(dialog.directory()).canonicalPath(), QDir::home().canonicalPath());
    // The arguments here are the parent, the window title and the start directory.
    Htk::FileDialog elsewhere(nullptr, QStringLiteral("Pick"), QDir::tempPath());
    QCOMPARE(QDir(elsewhere.directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    QCOMPARE(elsewhere.windowTitle(), QStringLiteral("Pick"));
}

// QTEST_MAIN creates a QApplication, which these widget tests need, and runs each private slot as
// a test.
QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
