// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbusinterface.h"

#include "testing/support/fakeservices.h"

#include <QtTest>

using TssTest::FakeServices;

// Each test runs DBusInterface against fake bus services, which init() resets, so no state carries
// from one test to the next.
class DBusInterfaceTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void sizeMode_data();
    void sizeMode();
    void sizeMode_serviceMissing_isNormal();
    void sizeMode_noticeBeforeFirstReading_asksAgain();
    void anyChangedNotice_emitsFontSizeChanged_data();
    void anyChangedNotice_emitsFontSizeChanged();
    void init_again_doesNotDoubleNotices();
    void serviceAppearingLater_isAnnouncedAndHeard();
};

void DBusInterfaceTest::init()
{
    // Without the fake services every test would read the real desktop, so the test fails here
    // instead.
    QVERIFY(FakeServices::available());
    QVERIFY(FakeServices::reset());
}

void DBusInterfaceTest::sizeMode_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("expected");

    // Only integers pass through as they are; any text, even "1", reads as 0, the normal size.
    QTest::newRow("normal") << QVariant(0) << 0;
    QTest::newRow("compact") << QVariant(1) << 1;
    QTest::newRow("another compact value") << QVariant(2) << 2;
    QTest::newRow("text") << QVariant(QStringLiteral("compact")) << 0;
    QTest::newRow("numeric text") << QVariant(QStringLiteral("1")) << 0;
}

void DBusInterfaceTest::sizeMode()
{
    QFETCH(QVariant, value);
    QFETCH(int, expected);

    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), value));
    DBusInterface appearance;
    QCOMPARE(appearance.sizeMode(), expected);
}

void DBusInterfaceTest::sizeMode_serviceMissing_isNormal()
{
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    // Stopped before construction, so the first reading fails and sizeMode() falls back to 0.
    QVERIFY(FakeServices::setServiceRunning(QString::fromLatin1(DBusInterface::kService), false));
    DBusInterface appearance;
    QCOMPARE(appearance.sizeMode(), 0);

    // The proxy is renewed by init(): once the service is back, it counts.
    QVERIFY(FakeServices::setServiceRunning(QString::fromLatin1(DBusInterface::kService), true));
    appearance.init();
    QCOMPARE(appearance.sizeMode(), 1);
}

// The first reading is asked for when the object is made; after a notice
// that answer may be old, and the service is asked again.
void DBusInterfaceTest::sizeMode_noticeBeforeFirstReading_asksAgain()
{
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    // The first reading is asked for here, while the property still holds 1.
    DBusInterface appearance;
    QSignalSpy changed(&appearance, &DBusInterface::systemFontSizeChanged);
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 0));
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("12")));
    // The signal comes only after the fresh reading, so sizeMode() already shows 0 instead of the
    // earlier answer of 1.
    QVERIFY(changed.wait(5000));
    QCOMPARE(appearance.sizeMode(), 0);
}

void DBusInterfaceTest::anyChangedNotice_emitsFontSizeChanged_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    // The notice's type and value are not checked: a theme change or an empty notice also gives
    // exactly one signal.
    QTest::newRow("font size") << QStringLiteral("fontsize") << QStringLiteral("12");
    QTest::newRow("theme, not a font") << QStringLiteral("gtk") << QStringLiteral("dark");
    QTest::newRow("empty") << QString() << QString();
}

void DBusInterfaceTest::anyChangedNotice_emitsFontSizeChanged()
{
    QFETCH(QString, type);
    QFETCH(QString, value);

    DBusInterface appearance;
    QSignalSpy changed(&appearance, &DBusInterface::systemFontSizeChanged);
    QVERIFY(FakeServices::emitAppearanceChanged(type, value));
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.count(), 1);
}

void DBusInterfaceTest::init_again_doesNotDoubleNotices()
{
    DBusInterface appearance;
    // Each init() must replace the old subscription; a second one would double every notice.
    appearance.init();
    appearance.init();
    QSignalSpy changed(&appearance, &DBusInterface::systemFontSizeChanged);
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("11")));
    QVERIFY(changed.wait(5000));
    // Gives any duplicate notice time to arrive before the count is checked.
    QTest::qWait(200);
    QCOMPARE(changed.count(), 1);
}

void DBusInterfaceTest::serviceAppearingLater_isAnnouncedAndHeard()
{
    const QString service = QString::fromLatin1(DBusInterface::kService);
    QVERIFY(FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 1));
    QVERIFY(FakeServices::setServiceRunning(service, false));
    DBusInterface appearance;
    QSignalSpy changed(&appearance, &DBusInterface::systemFontSizeChanged);
    // No service and no init() call yet, so the size mode reads as normal.
    QCOMPARE(appearance.sizeMode(), 0);

    // Its arrival counts as a change: the size mode may now be another.
    QVERIFY(FakeServices::setServiceRunning(service, true));
    // Starting the service alone must raise the signal and bring in the value 1 without any call
    // to init().
    QVERIFY(changed.wait(5000));
    QCOMPARE(appearance.sizeMode(), 1);

    // Its notices are heard without renewing anything.
    changed.clear();
    QVERIFY(FakeServices::emitAppearanceChanged(QStringLiteral("fontsize"), QStringLiteral("12")));
    QVERIFY(changed.wait(5000));
    QCOMPARE(changed.count(), 1);
}

// A QCoreApplication is enough: the bus signals and QSignalSpy::wait need only an event loop.
QTEST_GUILESS_MAIN(DBusInterfaceTest)
#include "dbusinterface_test.moc"
