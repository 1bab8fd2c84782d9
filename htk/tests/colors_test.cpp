// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/applicationsettings.h"
#include "htk/guiapplicationhelper.h"
#include "htk/palette.h"
#include "htk/palettehelper.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

using Htk::GuiApplicationHelper;
using Htk::Palette;

// Test cases for colour classification and colour arithmetic, the light and dark palettes, and how
// GuiApplicationHelper follows the application palette. They also cover the stored palette choice
// in ApplicationSettings and how PaletteHelper passes palette extras down to child widgets.
class ColorsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void toColorType_data();
    void toColorType();
    void adjustColor_data();
    void adjustColor();
    void blendColor_data();
    void blendColor();

    void standardPalettes_matchTheirType();
    void paletteExtras_followThemeOfQtRoles();

    void themeType_flipsWithApplicationPalette();
    void setPaletteType_overridesPersistsAndSignals();
    void applicationSettings_seeEachOthersChanges();

    void paletteHelper_extrasInheritedByChildren();
};

// Runs once, before the first case.
void ColorsTest::initTestCase()
{
    // Keeps the settings file out of the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(QStringLiteral("htk-colors-test"));
    // Deletes any file left by an earlier run, so its stored palette type cannot leak into these
    // cases.
    QFile::remove(Htk::ApplicationSettings::filePath());
}

// Runs before every case: clears any chosen palette type and installs the light palette. Each case
// therefore starts in the light theme with no stored choice.
void ColorsTest::init()
{
    GuiApplicationHelper::instance()->setPaletteType(GuiApplicationHelper::UnknownType);
    QApplication::setPalette(Palette::lightPalette());
}

// The rows pin the threshold down: grey 128 reads as light and grey 127 as dark, so the cut lies
// between those two values. An invalid colour gives UnknownType.
void ColorsTest::toColorType_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<int>("expected");

    QTest::newRow("invalid") << QColor() << int(GuiApplicationHelper::UnknownType);
    QTest::newRow("white") << QColor(Qt::white) << int(GuiApplicationHelper::LightType);
    QTest::newRow("black") << QColor(Qt::black) << int(GuiApplicationHelper::DarkType);
    QTest::newRow("light window") << QColor(0xF8, 0xF8, 0xF8) << int(GuiApplicationHelper::LightType);
    QTest::newRow("dark window") << QColor(0x25, 0x26, 0x28) << int(GuiApplicationHelper::DarkType);
    QTest::newRow("mid grey is light") << QColor(128, 128, 128) << int(GuiApplicationHelper::LightType);
    QTest::newRow("just below mid") << QColor(127, 127, 127) << int(GuiApplicationHelper::DarkType);
    // Luminance, not lightness: pure blue is dark, pure yellow light.
    QTest::newRow("blue") << QColor(Qt::blue) << int(GuiApplicationHelper::DarkType);
    QTest::newRow("yellow") << QColor(Qt::yellow) << int(GuiApplicationHelper::LightType);
    QTest::newRow("green") << QColor(0, 255, 0) << int(GuiApplicationHelper::LightType);
    // A colour given in HSV is classified in the same way as an RGB one.
    QTest::newRow("hsv input") << QColor::fromHsv(0, 0, 250) << int(GuiApplicationHelper::LightType);
}

void ColorsTest::toColorType()
{
    QFETCH(QColor, color);
    QFETCH(int, expected);
    QCOMPARE(int(GuiApplicationHelper::toColorType(color)), expected);
}

// Each adjustment is a percentage of its full range. Lightness +10 on 128 adds about 26 (10% of
// 255) to give 154. Red +20 adds 51 (100 to 151). Alpha -50 halves 255 to 127. Hue +50 turns 0 to
// 180, half of 360; hue -10 on 10 gives 10 - 36 = -26, which wraps to 334.
void ColorsTest::adjustColor_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QList<int>>("adjust"); // h s l r g b a
    QTest::addColumn<QColor>("expected");

    // Saturation 0, so the hue has no visible effect; the "grey keeps no hue" row relies on this.
    const QColor grey = QColor::fromHsl(0, 0, 128);
    QTest::newRow("no change") << QColor(10, 20, 30, 40) << QList<int>{0, 0, 0, 0, 0, 0, 0} << QColor(10, 20, 30, 40);
    QTest::newRow("lighter") << grey << QList<int>{0, 0, 10, 0, 0, 0, 0} << QColor::fromHsl(0, 0, 154);
    QTest::newRow("darker") << grey << QList<int>{0, 0, -10, 0, 0, 0, 0} << QColor::fromHsl(0, 0, 102);
    QTest::newRow("lightness clamps high") << grey << QList<int>{0, 0, 100, 0, 0, 0, 0} << QColor(Qt::white);
    QTest::newRow("lightness clamps low") << grey << QList<int>{0, 0, -100, 0, 0, 0, 0} << QColor(Qt::black);
    QTest::newRow("red channel up") << QColor(100, 100, 100) << QList<int>{0, 0, 0, 20, 0, 0, 0} << QColor(151, 100, 100);
    // Each RGB channel is clamped to 0..255: 250 + 26 stops at 255, and 5 - 26 stops at 0.
    QTest::newRow("channels clamp") << QColor(250, 5, 100) << QList<int>{0, 0, 0, 10, -10, 0, 0} << QColor(255, 0, 100);
    QTest::newRow("alpha down") << QColor(0, 0, 0, 255) << QList<int>{0, 0, 0, 0, 0, 0, -50} << QColor(0, 0, 0, 127);
    QTest::newRow("hue half turn") << QColor::fromHsl(0, 255, 128) << QList<int>{50, 0, 0, 0, 0, 0, 0}
                                   << QColor::fromHsl(180, 255, 128);
    QTest::newRow("hue wraps negative") << QColor::fromHsl(10, 255, 128) << QList<int>{-10, 0, 0, 0, 0, 0, 0}
                                        << QColor::fromHsl(334, 255, 128);
    QTest::newRow("grey keeps no hue") << grey << QList<int>{30, 0, 0, 0, 0, 0, 0} << grey;
    QTest::newRow("desaturate fully") << QColor::fromHsl(200, 200, 100) << QList<int>{0, -100, 0, 0, 0, 0, 0}
                                      << QColor::fromHsl(0, 0, 100);
    // An amount above 100 counts as 100, so +127 on lightness gives white, just as +100 does.
    QTest::newRow("out of range clamps to 100") << grey << QList<int>{0, 0, 127, 0, 0, 0, 0} << QColor(Qt::white);
    // An invalid input colour comes back invalid, whatever the adjustment.
    QTest::newRow("invalid stays invalid") << QColor() << QList<int>{0, 0, 10, 0, 0, 0, 0} << QColor();
}

void ColorsTest::adjustColor()
{
    QFETCH(QColor, base);
    QFETCH(QList<int>, adjust);
    QFETCH(QColor, expected);
    const QColor result = GuiApplicationHelper::adjustColor(base, adjust[0], adjust[1], adjust[2], adjust[3],
                                                           adjust[4], adjust[5], adjust[6]);
    // Validity is compared first. Only valid results go on to the per-channel comparison, which
    // allows ±1.
    QCOMPARE(result.isValid(), expected.isValid());
    if (!expected.isValid())
        return;
    // HSL round trips may be off by one in a channel.
    const QColor r = result.toRgb(), e = expected.toRgb();
    QVERIFY2(qAbs(r.red() - e.red()) <= 1 && qAbs(r.green() - e.green()) <= 1 && qAbs(r.blue() - e.blue()) <= 1
                 && qAbs(r.alpha() - e.alpha()) <= 1,
             qPrintable(r.name(QColor::HexArgb) + QLatin1String(" != ") + e.name(QColor::HexArgb)));
}

// The rows follow normal "source over" blending. Black at alpha 128 over white gives 255 × (1 −
// 128/255) ≈ 127 in each channel. On a fully transparent base the result is the overlay itself,
// alpha included, and an invalid overlay leaves the base unchanged.
void ColorsTest::blendColor_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QColor>("overlay");
    QTest::addColumn<QColor>("expected");

    QTest::newRow("opaque overlay wins") << QColor(Qt::white) << QColor(Qt::red) << QColor(Qt::red);
    QTest::newRow("transparent overlay") << QColor(Qt::white) << QColor(0, 0, 0, 0) << QColor(Qt::white);
    QTest::newRow("half black on white") << QColor(Qt::white) << QColor(0, 0, 0, 128) << QColor(127, 127, 127);
    QTest::newRow("on transparent base") << QColor(0, 0, 0, 0) << QColor(10, 20, 30, 100) << QColor(10, 20, 30, 100);
    QTest::newRow("invalid overlay") << QColor(Qt::blue) << QColor() << QColor(Qt::blue);
}

void ColorsTest::blendColor()
{
    QFETCH(QColor, base);
    QFETCH(QColor, overlay);
    QFETCH(QColor, expected);
    // Converted to RGB, so the channel getters compare like with like, whatever colour spec
    // blendColor returns.
    const QColor r = GuiApplicationHelper::blendColor(base, overlay).toRgb();
    QVERIFY2(qAbs(r.red() - expected.red()) <= 1 && qAbs(r.green() - expected.green()) <= 1
                 && qAbs(r.blue() - expected.blue()) <= 1 && qAbs(r.alpha() - expected.alpha()) <= 1,
             qPrintable(r.name(QColor::HexArgb)));
}

void ColorsTest::standardPalettes_matchTheirType()
{
    const Palette light = GuiApplicationHelper::standardPalette(GuiApplicationHelper::LightType);
    const Palette dark = GuiApplicationHelper::standardPalette(GuiApplicationHelper::DarkType);
    QCOMPARE(GuiApplicationHelper::toColorType(light), GuiApplicationHelper::LightType);
    QCOMPARE(GuiApplicationHelper::toColorType(dark), GuiApplicationHelper::DarkType);
    // Text must stand out from the surfaces it is drawn on in both themes.
    for (const Palette &p : {light, dark}) {
        const auto windowType = GuiApplicationHelper::toColorType(p.color(QPalette::Window));
        QVERIFY(GuiApplicationHelper::toColorType(p.color(QPalette::WindowText)) != windowType);
        QVERIFY(GuiApplicationHelper::toColorType(p.color(QPalette::Text)) != windowType);
        QVERIFY(GuiApplicationHelper::toColorType(p.color(Palette::TextTitle)) != windowType);
        // Disabled text is drawn more transparent than active text.
        QVERIFY(p.color(QPalette::Disabled, QPalette::Text).alpha() < p.color(QPalette::Active, QPalette::Text).alpha());
    }
    QCOMPARE(light.color(Palette::TextTips), QColor(0x8A, 0xA1, 0xB4));
    QVERIFY(light.color(Palette::ItemBackground) != dark.color(Palette::ItemBackground));
}

void ColorsTest::paletteExtras_followThemeOfQtRoles()
{
    QPalette plainDark;
    plainDark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    const Palette fromDark(plainDark);
    // A Palette built from a plain QPalette with a dark Window takes the dark theme's extra roles.
    QCOMPARE(fromDark.color(QPalette::Active, Palette::ItemBackground),
             Palette::darkPalette().color(QPalette::Active, Palette::ItemBackground));

    Palette p = Palette::lightPalette();
    p.setColor(QPalette::Active, Palette::ItemBackground, Qt::red);
    QCOMPARE(p.color(QPalette::Active, Palette::ItemBackground), QColor(Qt::red));
    // Setting a colour for Active only leaves the Inactive group unchanged.
    QVERIFY(p.color(QPalette::Inactive, Palette::ItemBackground) != QColor(Qt::red));
    p.setColor(QPalette::All, Palette::TextTips, Qt::green);
    // QPalette::All sets every colour group, Disabled included.
    QCOMPARE(p.color(QPalette::Disabled, Palette::TextTips), QColor(Qt::green));
    // Copies keep the extra roles; the Qt roles are untouched by them.
    const Palette copy = p;
    QCOMPARE(copy.color(QPalette::Active, Palette::ItemBackground), QColor(Qt::red));
    QCOMPARE(copy.color(QPalette::Window), Palette::lightPalette().color(QPalette::Window));
    QVERIFY(copy == p);
    // The Qt roles of copy still match the light palette, so this difference comes only from the
    // changed extra roles. Equality must therefore take the extra roles into account.
    QVERIFY(copy != Palette::lightPalette());
}

void ColorsTest::themeType_flipsWithApplicationPalette()
{
    auto *helper = GuiApplicationHelper::instance();
    // Light here because init() installed the light palette.
    QCOMPARE(helper->themeType(), GuiApplicationHelper::LightType);
    QSignalSpy spy(helper, &GuiApplicationHelper::themeTypeChanged);

    QApplication::setPalette(Palette::darkPalette());
    QCOMPARE(helper->themeType(), GuiApplicationHelper::DarkType);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<GuiApplicationHelper::ColorType>(), GuiApplicationHelper::DarkType);
    // applicationPalette() changes type along with QApplication's palette, and it carries the dark
    // extras.
    QCOMPARE(GuiApplicationHelper::toColorType(helper->applicationPalette()), GuiApplicationHelper::DarkType);
    QCOMPARE(helper->applicationPalette().color(QPalette::Active, Palette::ItemBackground),
             Palette::darkPalette().color(QPalette::Active, Palette::ItemBackground));

    // A palette change that keeps the type is no theme change.
    QPalette stillDark = Palette::darkPalette();
    // 0x30 is still below the threshold, so the type stays dark and no signal is sent.
    stillDark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    QApplication::setPalette(stillDark);
    QCOMPARE(spy.count(), 1);

    QApplication::setPalette(Palette::lightPalette());
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).value<GuiApplicationHelper::ColorType>(), GuiApplicationHelper::LightType);
}

void ColorsTest::setPaletteType_overridesPersistsAndSignals()
{
    auto *helper = GuiApplicationHelper::instance();
    // Taken before the override, so the test can check that clearing the type brings this palette
    // back.
    const QColor originalWindow = QApplication::palette().color(QPalette::Window);
    QSignalSpy themeSpy(helper, &GuiApplicationHelper::themeTypeChanged);
    QSignalSpy typeSpy(helper, &GuiApplicationHelper::paletteTypeChanged);

    helper->setPaletteType(GuiApplicationHelper::DarkType);
    QCOMPARE(helper->paletteType(), GuiApplicationHelper::DarkType);
    QCOMPARE(helper->themeType(), GuiApplicationHelper::DarkType);
    // The override replaces the palette QApplication itself reports, not just the helper's own
    // type.
    QCOMPARE(GuiApplicationHelper::toColorType(QApplication::palette()), GuiApplicationHelper::DarkType);
    QCOMPARE(themeSpy.count(), 1);
    QCOMPARE(typeSpy.count(), 1);

    // Setting the same type again changes nothing and says nothing.
    helper->setPaletteType(GuiApplicationHelper::DarkType);
    // A repeated call with the same type sends no themeTypeChanged.
    QCOMPARE(themeSpy.count(), 1);

    // Another object reading the same file sees the choice.
    Htk::ApplicationSettings settings;
    QCOMPARE(settings.paletteType(), GuiApplicationHelper::DarkType);

    helper->setPaletteType(GuiApplicationHelper::UnknownType);
    QCOMPARE(helper->paletteType(), GuiApplicationHelper::UnknownType);
    // Clearing the choice brings back the palette that was in place before the override, which
    // here is init()'s light palette.
    QCOMPARE(QApplication::palette().color(QPalette::Window), originalWindow);
    QCOMPARE(helper->themeType(), GuiApplicationHelper::LightType);
    QCOMPARE(themeSpy.count(), 2);
    QCOMPARE(settings.paletteType(), GuiApplicationHelper::UnknownType);
}

void ColorsTest::applicationSettings_seeEachOthersChanges()
{
    Htk::ApplicationSettings a;
    Htk::ApplicationSettings b;
    QSignalSpy spy(&b, &Htk::ApplicationSettings::paletteTypeChanged);
    QSignalSpy themeSpy(GuiApplicationHelper::instance(), &GuiApplicationHelper::themeTypeChanged);
    a.setPaletteType(GuiApplicationHelper::LightType);
    // Checked at once, with no event-loop turn, so the notice from a to b must arrive
    // synchronously.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(b.paletteType(), GuiApplicationHelper::LightType);
    // Light over a light palette: the theme does not flip.
    QCOMPARE(themeSpy.count(), 0);
    a.setPaletteType(GuiApplicationHelper::DarkType);
    // The helper reacts to a choice made through any settings object.
    QCOMPARE(GuiApplicationHelper::instance()->themeType(), GuiApplicationHelper::DarkType);
    // The flip to dark sends exactly one theme signal.
    QCOMPARE(themeSpy.count(), 1);
    // Clears the choice, so the stored file holds no type while the raw write below is made.
    a.setPaletteType(GuiApplicationHelper::UnknownType);

    // A damaged value reads as "no choice".
    {
        // Scoped so that QSettings writes the file when it is destroyed, before a reads it.
        QSettings raw(Htk::ApplicationSettings::filePath(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Theme/PaletteType"), QStringLiteral("purple"));
    }
    QCOMPARE(a.paletteType(), GuiApplicationHelper::UnknownType);
}

// Shows that extra roles set on a parent through PaletteHelper reach its children, and that
// resetting goes back to the theme defaults.
void ColorsTest::paletteHelper_extrasInheritedByChildren()
{
    QWidget parent;
    // Owned by parent, so it is deleted with it.
    auto *child = new QWidget(&parent);
    auto *helper = Htk::PaletteHelper::instance();

    // Without own extras a widget gets the defaults of its theme.
    QCOMPARE(helper->palette(child).color(QPalette::Active, Palette::ItemBackground),
             Palette::lightPalette().color(QPalette::Active, Palette::ItemBackground));

    // Starts from the palette the helper already reports for parent, so only the two roles set
    // below differ.
    Palette p = helper->palette(&parent);
    p.setColor(QPalette::All, Palette::ItemBackground, QColor(1, 2, 3));
    p.setColor(QPalette::Base, QColor(4, 5, 6));
    helper->setPalette(&parent, p);
    QCOMPARE(helper->palette(&parent).color(QPalette::Active, Palette::ItemBackground), QColor(1, 2, 3));
    QCOMPARE(helper->palette(child).color(QPalette::Active, Palette::ItemBackground), QColor(1, 2, 3));
    // The plain Qt role reaches the child's own QWidget::palette(), just as the extra role reaches
    // it through the helper.
    QCOMPARE(child->palette().color(QPalette::Base), QColor(4, 5, 6));

    helper->resetPalette(&parent);
    // After reset, the child falls back to the theme default again.
    QCOMPARE(helper->palette(child).color(QPalette::Active, Palette::ItemBackground),
             Palette::lightPalette().color(QPalette::Active, Palette::ItemBackground));
}

// QTEST_MAIN creates the QApplication that the palette and widget cases need.
QTEST_MAIN(ColorsTest)
#include "colors_test.moc"
