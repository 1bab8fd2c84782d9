// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/agentservice.h"

#include "agent/agent.h"
#include "agentadaptor.h"
#include "common/logcategory.h"
#include "common/logdebughelper.h"
#include "simplelog/logmanager.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QTextCodec>

#include <sys/stat.h>

namespace AgentService {

const char *interfaceName()
{
    // Read from the adaptor's "D-Bus Interface" class info, so the name always matches what the
    // generated adaptor exports.
    return AgentAdaptor::staticMetaObject.classInfo(
                                            AgentAdaptor::staticMetaObject.indexOfClassInfo("D-Bus Interface"))
        .value();
}

int claimName(QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        qCWarning(appLog) << "QDBusConnection::systemBus().isConnected() failed";
        return ExitNoBus;
    }
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        qCWarning(appLog) << "registerService Error" << bus.lastError().message();
        // Status 2 tells a name already held by another connection apart from an unreachable bus
        // (1).
        return ExitNameTaken;
    }
    return 0;
}

int publishObject(QDBusConnection &bus, QObject *agent)
{
    // ExportAdaptors exports only adaptors attached to the object, so the Agent's own public
    // methods are reachable solely through AgentAdaptor.
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), agent, QDBusConnection::ExportAdaptors)) {
        qCWarning(appLog) << "registerObject Daemon Error" << bus.lastError().message();
        return ExitObjectNotRegistered;
    }
    return 0;
}

int run(int argc, char **argv)
{
    // Before the application object: Qt reads QT_LOGGING_RULES only once.
    LogDebugHelper logHelper;

    // Local 8-bit text conversions use UTF-8 whatever locale the process is started with.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("tarvo-agent"));

    // What the agent creates must stay readable by the desktop user, whatever
    // umask the bus daemon passes on.
    ::umask(022);

    const QString category = QString::fromLatin1(kAgentLogCategory);
    simplelog::LogManager::setLogFormat(QString::fromLatin1(kLogFormat));
    simplelog::LogManager::setlogFilePath(QString::fromLatin1(kAgentLogDir) + QString::fromLatin1(kAgentLogFileName));
    // The agent's category and the default category each go to the journal and to the log file.
    simplelog::LogManager::registerCategoryJournalAppender(category);
    simplelog::LogManager::registerJournalAppender();
    simplelog::LogManager::registerCategoryFileAppender(category);
    simplelog::LogManager::registerFileAppender();

    logHelper.init(QString::fromLatin1(kLogRulesAppId), category);

    QDBusConnection bus = QDBusConnection::systemBus();
    // The name is claimed before the Agent exists, so a failed claim starts no watcher thread and
    // removes no temporaries.
    if (const int status = claimName(bus))
        return status;

    Agent agent;
    if (const int status = publishObject(bus, &agent))
        return status;

    // Runs until the watcher's queued exit ends the loop with status 0; the agent on the stack is
    // destroyed after that.
    return app.exec();
}

} // namespace AgentService
