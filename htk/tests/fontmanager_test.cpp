// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/fontmanager.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

using Htk::FontManager;

// Tests the shared FontManager singleton: its pixel size per size class, fonts built from it, and
// widgets bound to a class that follow the base size.
class FontManagerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pixelSizes_data();
    void pixelSizes();
    void get_keepsFamilyAndSetsSize();
    void bind_followsBaseSizeChange();
    void bind_followsApplicationFontChange();
    void bind_weightAndRebind();
    void bind_forgetsDestroyedWidgets();
    void unbind_stopsFollowing();
    void bindUnbind_keepOneDestroyedConnection();

private:
    // The application font from before each test, put back in cleanup() because some tests replace
    // it.
    QFont m_originalFont;
};

void FontManagerTest::init()
{
    m_originalFont = QApplication::font();
    // Each test starts at a fixed 14 px base, so the expected sizes do not depend on the machine's
    // font.
    FontManager::instance()->setBaseFontPixelSize(14);
}

void FontManagerTest::cleanup()
{
    // A base of 0 makes the manager follow the application font again; the saved font is then
    // restored.
    FontManager::instance()->setBaseFontPixelSize(0);
    QApplication::setFont(m_originalFont);
}

void FontManagerTest::pixelSizes_data()
{
    QTest::addColumn<int>("base");
    QTest::addColumn<QList<int>>("sizes"); // T1 .. T10

    // T6 equals the base in every row. Doubling the base from 14 to 28 doubles every size exactly,
    // so T1 goes from 40 to 80.
    QTest::newRow("14 px") << 14 << QList<int>{40, 30, 24, 20, 17, 14, 13, 12, 11, 10};
    QTest::newRow("28 px doubles") << 28 << QList<int>{80, 60, 48, 40, 34, 28, 26, 24, 22, 20};
    QTest::newRow("12 px") << 12 << QList<int>{34, 26, 21, 17, 15, 12, 11, 10, 9, 9};
    // A 1 px base shows that no size drops to 0: the smallest classes stay at 1.
    QTest::newRow("tiny never zero") << 1 << QList<int>{3, 2, 2, 1, 1, 1, 1, 1, 1, 1};
}

void FontManagerTest::pixelSizes()
{
    QFETCH(int, base);
    QFETCH(QList<int>, sizes);
    auto *fm = FontManager::instance();
    fm->setBaseFontPixelSize(base);
    QCOMPARE(fm->baseFontPixelSize(), base);
    // The loop covers each SizeType up to NSizeTypes, the count of classes. It checks both the
    // instance method and the static overload that takes an explicit base.
    for (int t = FontManager::T1; t < FontManager::NSizeTypes; ++t) {
        const auto type = static_cast<FontManager::SizeType>(t);
        QCOMPARE(fm->fontPixelSize(type), sizes.at(t));
        QCOMPARE(FontManager::fontPixelSize(type, base), sizes.at(t));
    }
    QCOMPARE(fm->fontPixelSize(FontManager::T6), base);
}

void FontManagerTest::get_keepsFamilyAndSetsSize()
{
    QFont base(QStringLiteral("DejaVu Serif"));
    base.setItalic(true);
    // get() keeps the given font's family and italic and changes only the pixel size; T3 at base
    // 14 is 24.
    const QFont f = FontManager::instance()->get(FontManager::T3, base);
    QCOMPARE(f.pixelSize(), 24);
    QCOMPARE(f.family(), base.family());
    QVERIFY(f.italic());
}

void FontManagerTest::bind_followsBaseSizeChange()
{
    auto *fm = FontManager::instance();
    QLabel title;
    QLabel small;
    fm->bind(&title, FontManager::T1);
    fm->bind(&small, FontManager::T8);
    QCOMPARE(title.font().pixelSize(), 40);
    QCOMPARE(small.font().pixelSize(), 12);

    QSignalSpy spy(fm, &FontManager::fontChanged);
    fm->setBaseFontPixelSize(28);
    // One base change emits fontChanged once and resizes every bound widget at once: T1 goes from
    // 40 to 80 and T8 from 12 to 24.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(title.font().pixelSize(), 80);
    QCOMPARE(small.font().pixelSize(), 24);

    // The same base again is no change.
    fm->setBaseFontPixelSize(28);
    QCOMPARE(spy.count(), 1);
}

void FontManagerTest::bind_followsApplicationFontChange()
{
    auto *fm = FontManager::instance();
    fm->setBaseFontPixelSize(0); // follow the application font
    QFont appFont = QApplication::font();
    appFont.setPixelSize(16);
    QApplication::setFont(appFont);
    // With base 0, the reported base is taken from the application font's pixel size, here 16.
    QCOMPARE(fm->baseFontPixelSize(), 16);

    QLabel label;
    fm->bind(&label, FontManager::T6);
    QCOMPARE(label.font().pixelSize(), 16);

    QSignalSpy spy(fm, &FontManager::fontChanged);
    appFont.setPixelSize(20);
    QApplication::setFont(appFont);
    // The application font change reaches the manager through the event loop, so QTRY_COMPARE
    // waits and retries.
    QTRY_COMPARE(label.font().pixelSize(), 20);
    QCOMPARE(spy.count(), 1);

    // Point-sized application fonts are measured in pixels on the screen.
    QFont pointFont = QApplication::font();
    pointFont.setPointSize(30);
    QApplication::setFont(pointFont);
    // A point-sized font has no pixel size of its own. The test expects a result above 20 px that
    // matches the new base.
    QTRY_VERIFY(label.font().pixelSize() > 20);
    QCOMPARE(label.font().pixelSize(), fm->baseFontPixelSize());
}

void FontManagerTest::bind_weightAndRebind()
{
    auto *fm = FontManager::instance();
    QLabel label;
    // The third argument sets a weight that the label keeps across base changes; T5 at base 14 is
    // 17.
    fm->bind(&label, FontManager::T5, QFont::DemiBold);
    QCOMPARE(label.font().pixelSize(), 17);
    QCOMPARE(label.font().weight(), int(QFont::DemiBold));
    fm->setBaseFontPixelSize(28);
    QCOMPARE(label.font().weight(), int(QFont::DemiBold));

    // Binding again replaces the class; the old one is not applied later.
    fm->bind(&label, FontManager::T10);
    // T10 at base 28 is 20, and back at base 14 it is 10, not T5's 17.
    QCOMPARE(label.font().pixelSize(), 20);
    fm->setBaseFontPixelSize(14);
    QCOMPARE(label.font().pixelSize(), 10);
}

void FontManagerTest::bind_forgetsDestroyedWidgets()
{
    auto *fm = FontManager::instance();
    auto *label = new QLabel;
    QPointer<QLabel> guard(label);
    fm->bind(label, FontManager::T2);
    // After the delete, the widget's destroyed() signal removes its binding, so the following base
    // change skips it.
    QVERIFY(fm->isBound(label));
    delete label;
    QVERIFY(!guard);
    QVERIFY(!fm->isBound(label));
    // Must not touch the dead widget.
    fm->setBaseFontPixelSize(20);
}

void FontManagerTest::unbind_stopsFollowing()
{
    auto *fm = FontManager::instance();
    QLabel label;
    fm->bind(&label, FontManager::T4);
    fm->unbind(&label);
    fm->setBaseFontPixelSize(28);
    // After unbind, the label keeps its last size (T4 at base 14 is 20) and does not follow the
    // base to 28.
    QCOMPARE(label.font().pixelSize(), 20);
}

namespace {
// Shows how many connections the widget's destroyed() signal has.
class WatchedLabel : public QLabel
{
public:
    // receivers() is protected in QObject, so this subclass makes the count readable by the test.
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};
} // namespace

void FontManagerTest::bindUnbind_keepOneDestroyedConnection()
{
    auto *fm = FontManager::instance();
    WatchedLabel label;
    const int before = label.destroyedReceivers();

    fm->bind(&label, FontManager::T4);
    fm->bind(&label, FontManager::T5);
    // Binding a widget that is already bound adds no second destroyed() connection, and unbind
    // removes the one there is.
    QCOMPARE(label.destroyedReceivers(), before + 1);
    fm->unbind(&label);
    QCOMPARE(label.destroyedReceivers(), before);
    fm->unbind(&label); // not bound: nothing to undo
    QCOMPARE(label.destroyedReceivers(), before);

    // Repeated bind and unbind rounds must not pile up connections: one bind afterwards still adds
    // exactly one.
    for (int round = 0; round < 3; ++round) {
        fm->bind(&label, FontManager::T6);
        fm->unbind(&label);
    }
    fm->bind(&label, FontManager::T6);
    QCOMPARE(label.destroyedReceivers(), before + 1);
    QCOMPARE(label.font().pixelSize(), 14);
}

QTEST_MAIN(FontManagerTest)
#include "fontmanager_test.moc"
