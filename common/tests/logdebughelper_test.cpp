// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/logcategory.h"
#include "common/logdebughelper.h"
#include "common/tests/messagecapture.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QLoggingCategory>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// A category outside the program's own names, used to see how rules such as "*.debug" reach other
// code.
Q_LOGGING_CATEGORY(probeLog, "tss.probe")

const QString kAppId = QString::fromLatin1(kLogRulesAppId);
const QString kName = QString::fromLatin1(kGuiLogCategory);
const QString kConfigService = QStringLiteral("org.desktopspec.ConfigManager");
const QString kLogRulesKey = QStringLiteral("log_rules");

// Opens the helper's internal operations to the tests.
class TestHelper : public LogDebugHelper
{
public:
    using LogDebugHelper::appendRules;
    using LogDebugHelper::setRules;
};

using TssTest::FakeServices;

// Writes log_rules in the fake service under the same app id and name that the helper is
// initialised with.
bool setLogRules(const QString &value)
{
    return FakeServices::setConfigValue(kLogRulesKey, value, kAppId, kName);
}

} // namespace

class LogDebugHelperTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructor_dropsEnvironmentRules();
    void appendRules_data();
    void appendRules();
    void setRules_keepsOrder_data();
    void setRules_keepsOrder();

    void init_appliesServiceRules();
    void liveChange_replacesRules_data();
    void liveChange_replacesRules();
    void otherKeyChange_ignoredSilently();
    void acquireFails_defaultsWithWarning();
    void serviceMissing_defaultsWithWarning();

private:
    std::unique_ptr<MessageCapture> m_capture;
    bool m_haveFakes = false;
};

void LogDebugHelperTest::initTestCase()
{
    // Checked once; each test that needs the service skips when it is absent.
    m_haveFakes = FakeServices::available();
}

void LogDebugHelperTest::init()
{
    // Clearing the filter and resetting the fakes keeps one test's rules from leaking into the
    // next.
    QLoggingCategory::setFilterRules(QString());
    if (m_haveFakes)
        QVERIFY(FakeServices::reset());
    m_capture = std::make_unique<MessageCapture>();
}

void LogDebugHelperTest::cleanup()
{
    m_capture.reset();
    QLoggingCategory::setFilterRules(QString());
}

void LogDebugHelperTest::constructor_dropsEnvironmentRules()
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    const LogDebugHelper helper;
    // The variable is removed even when it was set.
    QVERIFY(!qEnvironmentVariableIsSet("QT_LOGGING_RULES"));
}

void LogDebugHelperTest::appendRules_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<QString>("expected");

    // Parts are split on ";" or line breaks, and empty parts are dropped. Each part is checked
    // only against what was stored before, as the duplicates row shows.
    QTest::newRow("nothing stored takes all") << "" << "a.debug=false;b.debug=true" << "a.debug=false\nb.debug=true";
    QTest::newRow("new rule on its own line") << "a.debug=false" << "b.info=true" << "a.debug=false\nb.info=true";
    QTest::newRow("same rule dropped") << "a.debug=false" << "a.debug=false" << "a.debug=false";
    // The substring test treats "a.debug=false" as present inside "x.a.debug=false", so it is
    // dropped although it is a different rule.
    QTest::newRow("substring of a longer rule dropped") << "x.a.debug=false" << "a.debug=false" << "x.a.debug=false";
    QTest::newRow("only the missing ones added") << "a.debug=false\nb.debug=true" << "b.debug=true;c.debug=true"
                                                 << "a.debug=false\nb.debug=true\nc.debug=true";
    QTest::newRow("case matters") << "a.debug=false" << "A.debug=false" << "a.debug=false\nA.debug=false";
    QTest::newRow("duplicates within the text both added") << "" << "a.debug=true;a.debug=true"
                                                           << "a.debug=true\na.debug=true";
    QTest::newRow("line breaks act like semicolons") << "" << "a.debug=false\nb.debug=true"
                                                     << "a.debug=false\nb.debug=true";
    QTest::newRow("empty value adds nothing") << "a.debug=false" << "" << "a.debug=false";
    QTest::newRow("empty parts add nothing") << "" << ";a.debug=false;;" << "a.debug=false";
}

void LogDebugHelperTest::appendRules()
{
    QFETCH(QString, stored);
    QFETCH(QString, appended);
    QFETCH(QString, expected);

    TestHelper helper;
    // setRules fixes the stored text; appendRules then only adds to it, as the header says.
    helper.setRules(stored);
    helper.appendRules(appended);
    QCOMPARE(helper.rules(), expected);
}

void LogDebugHelperTest::setRules_keepsOrder_data()
{
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<bool>("probeDebug");
    QTest::addColumn<bool>("appDebug");

    // The later rule wins in Qt's filter, so the order must survive.
    QTest::newRow("all off, then ours on")
        << "*.debug=false;org.halvin.tarvo-service-support.gui.debug=true"
        << "*.debug=false\norg.halvin.tarvo-service-support.gui.debug=true" << false << true;
    QTest::newRow("ours on, then all off")
        << "org.halvin.tarvo-service-support.gui.debug=true;*.debug=false"
        << "org.halvin.tarvo-service-support.gui.debug=true\n*.debug=false" << false << false;
    // Defaults return although "*.debug=false" was set first, so setRules replaces the whole
    // filter rather than adding to it.
    QTest::newRow("empty restores defaults") << "" << "" << true << true;
}

void LogDebugHelperTest::setRules_keepsOrder()
{
    QFETCH(QString, rules);
    QFETCH(QString, lines);
    QFETCH(bool, probeDebug);
    QFETCH(bool, appDebug);

    // The rule set here is what setRules must override.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    TestHelper helper;
    helper.setRules(rules);
    QCOMPARE(helper.rules(), lines);
    QCOMPARE(probeLog().isDebugEnabled(), probeDebug);
    QCOMPARE(appLog().isDebugEnabled(), appDebug);
}

void LogDebugHelperTest::init_appliesServiceRules()
{
    if (!m_haveFakes)
        QSKIP("the fake configuration service is not on the system bus");
    QVERIFY(setLogRules(QStringLiteral("*.debug=false;org.halvin.tarvo-service-support.gui.debug=true")));

    LogDebugHelper helper;
    // Before init(), Qt's defaults apply, because init() in the test fixture cleared the filter.
    QVERIFY(probeLog().isDebugEnabled());
    helper.init(kAppId, kName);

    QVERIFY(!helper.configurationPath().isEmpty());
    // The ";" of the service value becomes one rule per line.
    QCOMPARE(helper.rules(), QStringLiteral("*.debug=false\norg.halvin.tarvo-service-support.gui.debug=true"));
    QVERIFY(!probeLog().isDebugEnabled());
    QVERIFY(appLog().isDebugEnabled());
    QCOMPARE(m_capture->warnings(), QStringList());
}

void LogDebugHelperTest::liveChange_replacesRules_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("probeDebug");
    QTest::addColumn<bool>("probeInfo");

    // The old tss.probe.debug=false is gone after the change, so debug is enabled again.
    QTest::newRow("new rule replaces the old") << "tss.probe.info=false" << "tss.probe.info=false" << true << false;
    QTest::newRow("two rules") << "tss.probe.info=false;tss.probe.debug=false"
                               << "tss.probe.info=false\ntss.probe.debug=false" << false << false;
    // An empty value clears the rules and restores the defaults.
    QTest::newRow("empty value clears") << "" << "" << true << true;
}

void LogDebugHelperTest::liveChange_replacesRules()
{
    QFETCH(QString, value);
    QFETCH(QString, rules);
    QFETCH(bool, probeDebug);
    QFETCH(bool, probeInfo);

    if (!m_haveFakes)
        QSKIP("the fake configuration service is not on the system bus");
    QVERIFY(setLogRules(QStringLiteral("tss.probe.debug=false")));
    LogDebugHelper helper;
    helper.init(kAppId, kName);
    QVERIFY(!probeLog().isDebugEnabled());

    QVERIFY(setLogRules(value));
    // QTRY_COMPARE lets the event loop deliver the change signal. The helper logs "value changed"
    // as a warning, in the GUI category checked below.
    QTRY_COMPARE(m_capture->warnings(), QStringList(QStringLiteral("value changed: \"log_rules\"")));
    QCOMPARE(helper.rules(), rules);
    QCOMPARE(probeLog().isDebugEnabled(), probeDebug);
    QCOMPARE(probeLog().isInfoEnabled(), probeInfo);
    QCOMPARE(m_capture->messages().constFirst().category, QString::fromLatin1(kGuiLogCategory));
}

void LogDebugHelperTest::otherKeyChange_ignoredSilently()
{
    if (!m_haveFakes)
        QSKIP("the fake configuration service is not on the system bus");
    QVERIFY(setLogRules(QStringLiteral("tss.probe.debug=false")));
    LogDebugHelper helper;
    helper.init(kAppId, kName);

    const QString rule = QStringLiteral("tss.probe.info=false");
    // Both a different key and the same key with a different case must be ignored.
    QVERIFY(FakeServices::setConfigValue(QStringLiteral("log_rules_extra"), rule, kAppId, kName));
    QVERIFY(FakeServices::setConfigValue(QStringLiteral("Log_rules"), rule, kAppId, kName));
    // Signals arrive in order: once the log_rules change is seen, the two
    // before it have been handled (and must have done nothing).
    QVERIFY(setLogRules(QStringLiteral("tss.probe.warning=false")));
    QTRY_COMPARE(helper.rules(), QStringLiteral("tss.probe.warning=false"));

    QCOMPARE(m_capture->warnings(), QStringList(QStringLiteral("value changed: \"log_rules\"")));
    // Info still being enabled shows that neither of the other keys was applied.
    QVERIFY(probeLog().isInfoEnabled());
}

void LogDebugHelperTest::acquireFails_defaultsWithWarning()
{
    if (!m_haveFakes)
        QSKIP("the fake configuration service is not on the system bus");
    QVERIFY(setLogRules(QStringLiteral("tss.probe.debug=false")));
    // With acquire failing, the helper gets no configuration path, so no rules are read and the
    // defaults stay.
    QVERIFY(FakeServices::setConfigAcquireFails(true));

    LogDebugHelper helper;
    helper.init(kAppId, kName);

    QCOMPARE(helper.configurationPath(), QString());
    QCOMPARE(helper.rules(), QString());
    QVERIFY(probeLog().isDebugEnabled());
    const QStringList warnings = m_capture->warnings();
    // Exactly two warnings are expected: the D-Bus error naming AcquireFailed, then "codestack:
    // get path failed.".
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings.at(0).startsWith(QLatin1String("D-Bus Error: QDBusError(")), qPrintable(warnings.at(0)));
    QVERIFY(warnings.at(0).contains(QLatin1String("AcquireFailed")));
    QCOMPARE(warnings.at(1), QStringLiteral("codestack:  get path failed."));
}

void LogDebugHelperTest::serviceMissing_defaultsWithWarning()
{
    // Without the fakes the private system bus has no such service anyway.
    TSS_REQUIRE_SANDBOX();
    // With the fakes present, the service is stopped so that the helper cannot reach it.
    if (m_haveFakes)
        QVERIFY(FakeServices::setServiceRunning(kConfigService, false));

    LogDebugHelper helper;
    helper.init(kAppId, kName);

    QCOMPARE(helper.configurationPath(), QString());
    QCOMPARE(helper.rules(), QString());
    const QStringList warnings = m_capture->warnings();
    // The number of warnings is not fixed; the test checks only that both kinds appear.
    QVERIFY2(warnings.size() >= 2, qPrintable(warnings.join(QLatin1Char('|'))));
    QVERIFY(warnings.contains(QStringLiteral("codestack:  get path failed.")));
    QVERIFY(std::any_of(warnings.cbegin(), warnings.cend(),
                        [](const QString &w) { return w.startsWith(QLatin1String("D-Bus Error:")); }));
}

QTEST_GUILESS_MAIN(LogDebugHelperTest)
#include "logdebughelper_test.moc"
