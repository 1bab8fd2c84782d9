// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/logdebughelper.h"

#include "common/logcategory.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QStringList>

namespace {

// Service and manager interface share one name; each configuration object answers on the Manager
// interface.
const QString kConfigService = QStringLiteral("org.desktopspec.ConfigManager");
const QString kConfigManagerInterface = QStringLiteral("org.desktopspec.ConfigManager");
const QString kConfigInterface = QStringLiteral("org.desktopspec.ConfigManager.Manager");
const QString kLogRulesKey = QStringLiteral("log_rules");

// Stored rules separate entries with ';' while QLoggingCategory::setFilterRules wants one per
// line: "a.debug=true;b.debug=false" becomes two lines.
QString rulesAsLines(QString rules)
{
    return rules.replace(QLatin1Char(';'), QLatin1Char('\n'));
}

} // namespace

LogDebugHelper::LogDebugHelper(QObject *parent)
    : QObject(parent)
{
    // Rules from the environment would override every rule set through the
    // API, so the configuration service could never switch anything back.
    qunsetenv("QT_LOGGING_RULES");
}

LogDebugHelper::~LogDebugHelper() = default;

void LogDebugHelper::setRules(const QString &rules)
{
    // m_rules is replaced, not merged, so the given text becomes the whole filter at once.
    m_rules = rulesAsLines(rules);
    QLoggingCategory::setFilterRules(m_rules);
}

void LogDebugHelper::appendRules(const QString &rules)
{
    QStringList fresh;
    // Only merges into m_rules without applying them; init() applies the result afterwards through
    // setRules().
    const QStringList lines = rulesAsLines(rules).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // An empty line is contained in any text, stored rules or none.
        if (!line.isEmpty() && !m_rules.contains(line))
            fresh.append(line);
    }
    // A line already found as text in m_rules is skipped, so rules repeated by the service are not
    // added twice.
    if (fresh.isEmpty())
        return;

    const QString joined = fresh.join(QLatin1Char('\n'));
    // Joined with a newline only after existing text, so the stored rules never start with a blank
    // line.
    if (m_rules.isEmpty())
        m_rules = joined;
    else
        m_rules += QLatin1Char('\n') + joined;
}

QString LogDebugHelper::acquireConfigurationPath(const QString &appId, const QString &name) const
{
    // Plain messages rather than proxies: a proxy would first introspect the
    // service, a blocking round trip on the way to the window.
    QDBusMessage call = QDBusMessage::createMethodCall(kConfigService, QStringLiteral("/"), kConfigManagerInterface,
                                                       QStringLiteral("acquireManager"));
    call << appId << name << QString();
    // Blocking call on the system bus; an error gives an empty path, which init() treats as
    // failure.
    const QDBusReply<QDBusObjectPath> reply = QDBusConnection::systemBus().call(call);
    if (!reply.isValid()) {
        qCWarning(appLog) << "D-Bus Error:" << reply.error();
        return QString();
    }
    return reply.value().path();
}

QVariant LogDebugHelper::getValue(const QString &key) const
{
    // Without a path from init() the service is not asked and the caller gets an invalid QVariant.
    if (m_path.isEmpty()) {
        qCWarning(appLog) << "codestack: " << "get path failed.";
        return QVariant();
    }

    QDBusMessage call = QDBusMessage::createMethodCall(kConfigService, m_path, kConfigInterface, QStringLiteral("value"));
    call << key;
    const QDBusReply<QDBusVariant> reply = QDBusConnection::systemBus().call(call);
    if (!reply.isValid()) {
        qCWarning(appLog) << "D-Bus Error:" << reply.error();
        return QVariant();
    }
    return reply.value().variant();
}

void LogDebugHelper::init(const QString &appId, const QString &name)
{
    // Order matters: subscribing to valueChanged before reading the current rules means a change
    // made in between still arrives as a signal.
    m_path = acquireConfigurationPath(appId, name);
    if (m_path.isEmpty()) {
        qCWarning(appLog) << "codestack: " << "get path failed.";
        return;
    }

    QDBusConnection::systemBus().connect(kConfigService, m_path, kConfigInterface, QStringLiteral("valueChanged"),
                                         this, SLOT(onValueChanged(QString)));

    appendRules(getValue(kLogRulesKey).toString());
    setRules(m_rules);
}

void LogDebugHelper::onValueChanged(const QString &key)
{
    // Only the log-rules key counts; its new value replaces the whole rule set, including whatever
    // init() merged in.
    if (key != kLogRulesKey)
        return;

    qCWarning(appLog) << "value changed:" << key;
    setRules(getValue(kLogRulesKey).toString());
}
