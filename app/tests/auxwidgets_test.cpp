// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listview.h"
#include "app/nonetworkwidget.h"
#include "app/successwidget.h"
#include "app/usertitlebar.h"

#include <QAccessible>
#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

// The tests drive the countdown through setCountdown() directly, not through the timer, so they do
// not depend on waiting for real time.
class AuxWidgetsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wrapText_data();
    void wrapText();
    void wrapText_stopsAfterTenBreaks();
    void countdown_restartsOnEveryShow();
    void countdown_reachesZero_emitsChangePageOnce();
    void startCountdown_leavesStoppedTimerStopped();
    void userName_elidedWithFullToolTip();
    void avatar_stretchedToSquareThenRound();
    void avatar_nullGivesNullIcon();
    void pages_everyControlNamed_data();
    void pages_everyControlNamed();
    void splash_spinsOnlyWhileShown();
};

namespace {
// Every glyph of a fixed-pitch font has the same advance, so widths in the
// tables below are counted in characters.
QFont fixedFont()
{
    // The style hint lets font matching pick a fixed-pitch face even where no family is named
    // "monospace".
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter);
    font.setPixelSize(10);
    return font;
}
} // namespace

void AuxWidgetsTest::wrapText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widthInChars");
    QTest::addColumn<QString>("expected");

    // The width is 19.5 characters, and the 10 characters fit.
    QTest::newRow("fits") << QStringLiteral("short text") << 20 << QStringLiteral("short text");
    QTest::newRow("break after last space")
        << QStringLiteral("aaa bbb ccc") << 9 << QStringLiteral("aaa bbb \nccc");
    // The character that reaches the width is not searched for a space.
    QTest::newRow("space at the limit not used")
        << QStringLiteral("aaa bbb ccc") << 8 << QStringLiteral("aaa \nbbb ccc");
    QTest::newRow("old breaks dropped") << QStringLiteral("aa\nbb") << 20 << QStringLiteral("aabb");
    // At 3.5 characters each 4-character prefix reaches the width and has no space, so the cut
    // falls before the fourth character of every line.
    QTest::newRow("no space cuts the word")
        << QStringLiteral("abcdefghij") << 4 << QStringLiteral("abc\ndef\nghi\nj");
    // The first round breaks after the space at index 7 ("one two \n"). "three four" is 10
    // characters, still too wide at 9.5, so the second round breaks after its space.
    QTest::newRow("several lines")
        << QStringLiteral("one two three four") << 10 << QStringLiteral("one two \nthree \nfour");
}

void AuxWidgetsTest::wrapText()
{
    QFETCH(QString, text);
    QFETCH(int, widthInChars);
    QFETCH(QString, expected);

    const QFontMetricsF metrics(fixedFont());
    // The advance of 'x' serves as the width of every character, which the fixed font makes true.
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('x'));
    QVERIFY(advance > 0);
    // Half a glyph short of widthInChars characters: that many reach the
    // limit, one fewer stay below it, whatever the rounding of the advances.
    QCOMPARE(SuccessWidget::wrapText(text, metrics, advance * (widthInChars - 0.5)), expected);
}

void AuxWidgetsTest::wrapText_stopsAfterTenBreaks()
{
    const QFontMetricsF metrics(fixedFont());
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('x'));
    // That is 150 characters. At 5.5 characters each round finds that "abcd a" reaches the width
    // and breaks after the space at its end, so one "abcd " goes per line. Ten rounds use ten
    // copies and leave twenty.
    const QString text = QStringLiteral("abcd ").repeated(30);
    const QString wrapped = SuccessWidget::wrapText(text, metrics, advance * 5.5);
    QCOMPARE(wrapped.count(QLatin1Char('\n')), 10);
    QCOMPARE(wrapped.section(QLatin1Char('\n'), 0, 0), QStringLiteral("abcd "));
    // The rest stays together on the last line.
    QCOMPARE(wrapped.section(QLatin1Char('\n'), 10), QStringLiteral("abcd ").repeated(20));
}

void AuxWidgetsTest::countdown_restartsOnEveryShow()
{
    NoNetworkWidget page;
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.countdownText(), QStringLiteral("(in 5s)"));
    // Two ticks take the count from 5 to 3.
    page.setCountdown();
    page.setCountdown();
    QCOMPARE(page.countdown(), 3);
    QCOMPARE(page.countdownText(), QStringLiteral("(in 3s)"));

    // Hiding stops the timer and resets the count, but it leaves the label at "(in 3s)".
    page.hide();
    QVERIFY(!page.isCounting());
    QCOMPARE(page.countdown(), 5);

    // The second show makes a new running timer and writes "(in 5s)" again.
    page.show();
    QVERIFY(page.isCounting());
    QCOMPARE(page.countdown(), 5);
    QCOMPARE(page.countdownText(), QStringLiteral("(in 5s)"));
}

void AuxWidgetsTest::countdown_reachesZero_emitsChangePageOnce()
{
    NoNetworkWidget page;
    QSignalSpy changePage(&page, &NoNetworkWidget::changePage);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The ticks run 4, 3, 2, 1, 0, and the fifth one emits the signal and resets the count.
    for (int tick = 0; tick < 5; ++tick)
        page.setCountdown();
    QCOMPARE(changePage.count(), 1);
    QCOMPARE(page.countdown(), 5);
    QVERIFY(!page.isCounting());
    // Reaching zero does not hide the page by itself.
    QVERIFY(page.isVisible());
}

void AuxWidgetsTest::startCountdown_leavesStoppedTimerStopped()
{
    // The page is never shown, so it has no timer. startCountdown only resets the count.
    NoNetworkWidget page;
    page.startCountdown();
    QVERIFY(!page.isCounting());
    QCOMPARE(page.countdown(), 5);
}

void AuxWidgetsTest::userName_elidedWithFullToolTip()
{
    UserTitleBar bar;
    // The name is long enough that it cannot fit in 100 pixels.
    const QString longName = QStringLiteral("Bartholomew-Maximilian Featherstonehaugh");
    bar.onLoggedIn(longName, QStringLiteral("/tmp/avatar.png"));
    QAction *action = bar.userNameAction();
    QCOMPARE(action->toolTip(), longName);
    QVERIFY(action->text() != longName);
    QVERIFY(action->text().endsWith(QChar(0x2026)));
    QVERIFY(QFontMetrics(action->font()).horizontalAdvance(action->text()) <= 100);
    QVERIFY(!action->isEnabled());

    // A short name is shown whole, and an empty avatar path is accepted.
    bar.onLoggedIn(QStringLiteral("Al"), QString());
    QCOMPARE(action->text(), QStringLiteral("Al"));
}

void AuxWidgetsTest::avatar_stretchedToSquareThenRound()
{
    // The source is three times as wide as it is tall, so covering the square needs a vertical
    // stretch, not a crop.
    QPixmap wide(60, 20);
    wide.fill(Qt::red);
    const QPixmap round = UserTitleBar::circularAvatar(wide, 24);
    QCOMPARE(round.size(), QSize(24, 24));
    const QImage image = round.toImage();
    // The whole square is covered by the stretched source...
    QCOMPARE(image.pixelColor(12, 2).red(), 255);
    // The checks are one pixel from the top and bottom edges on the centre column, inside the
    // circle.
    QCOMPARE(image.pixelColor(12, 21).red(), 255);
    // ...and clipped to the circle: corners stay transparent.
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    QCOMPARE(image.pixelColor(23, 23).alpha(), 0);

    UserTitleBar bar;
    bar.setPixmap(wide);
    QVERIFY(bar.hasAvatar());
    bar.onLoggedOut();
    QVERIFY(!bar.hasAvatar());
}

void AuxWidgetsTest::avatar_nullGivesNullIcon()
{
    UserTitleBar bar;
    bar.setPixmap(QPixmap());
    // A null pixmap gives a null icon and counts as no avatar.
    QVERIFY(bar.icon().isNull());
    QVERIFY(!bar.hasAvatar());
}

// Each row names the page class to build, which the test function then constructs.
void AuxWidgetsTest::pages_everyControlNamed_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("no network") << "NoNetworkWidget";
    QTest::newRow("submitted") << "SuccessWidget";
}

// What a screen reader finds: whatever offers an action has a name, and the
// pictures offer none.
void AuxWidgetsTest::pages_everyControlNamed()
{
    QFETCH(QString, page);
    std::unique_ptr<QWidget> widget;
    if (page == QLatin1String("NoNetworkWidget"))
        widget = std::make_unique<NoNetworkWidget>();
    else
        widget = std::make_unique<SuccessWidget>();
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));

    // The walk goes through the accessibility tree breadth first. Every interface with an action
    // other than setting focus must have a non-blank name; any that does not is recorded by its
    // class name.
    QStringList unnamed;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(widget.get())};
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeFirst();
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
        QStringList actions = iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
        // Setting focus alone does not count, because any focusable widget offers it.
        actions.removeAll(QAccessibleActionInterface::setFocusAction());
        if (!actions.isEmpty() && iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QString::fromLatin1(iface->object()->metaObject()->className());
    }
    QCOMPARE(unnamed, QStringList());
}

// The splash page sits in the window's page stack from the start; a spinner
// turning behind another page would wake the program every few milliseconds.
void AuxWidgetsTest::splash_spinsOnlyWhileShown()
{
    QStackedWidget stack;
    auto *other = new QWidget(&stack);
    auto *splash = new SplashView(&stack);
    // The first widget added becomes the stack's current one, so the splash starts out hidden
    // behind `other`.
    stack.addWidget(other);
    stack.addWidget(splash);
    QVERIFY(!splash->isSpinning());

    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    QVERIFY2(!splash->isSpinning(), "hidden behind another page");

    stack.setCurrentWidget(splash);
    QVERIFY(splash->isSpinning());

    stack.setCurrentWidget(other);
    QVERIFY2(!splash->isSpinning(), "another page shown");

    stack.setCurrentWidget(splash);
    QVERIFY(splash->isSpinning());
    // Hiding the whole window has to stop the spinner too. Showing the window again, with the
    // splash still current, starts it again.
    stack.hide();
    QVERIFY2(!splash->isSpinning(), "window hidden");
    stack.show();
    QVERIFY(splash->isSpinning());
}

QTEST_MAIN(AuxWidgetsTest)
#include "auxwidgets_test.moc"
