// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

// Keeps Qt's logging filter in line with the "log_rules" key that the
// desktop's configuration service holds for this program.
//
// Lifecycle: created first thing in main(), before the application object,
// because its constructor drops QT_LOGGING_RULES from the environment and Qt
// reads that variable only once.  init() runs after the logging library is
// set up; from then on every change of the key is applied at once.  When the
// service cannot be reached, Qt's default rules stay in force.  Lives on the
// main thread; the filter it sets is process-wide.
class LogDebugHelper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LogDebugHelper)

public:
    explicit LogDebugHelper(QObject *parent = nullptr);
    ~LogDebugHelper() override;

    void init(const QString &appId, const QString &name);

    QString rules() const { return m_rules; }
    QString configurationPath() const { return m_path; }

protected:
    // Rules are written with ";" between them in the service and one per
    // line for Qt's filter.
    void setRules(const QString &rules);
    // Adds the rules that are not yet contained in the stored ones (a plain
    // substring test); does not apply them.
    void appendRules(const QString &rules);
    QString acquireConfigurationPath(const QString &appId, const QString &name) const;
    QVariant getValue(const QString &key) const;

private slots:
    void onValueChanged(const QString &key);

private:
    QString m_path;
    QString m_rules;
};
