// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

/*
 * "What just happened": the units that have failed and the journal entries
 * of the last minutes of the running boot, gathered into one text for a
 * support agent. gather() does the work on the calling thread; start()
 * runs it on a worker thread and reports with finished().
 */
class IncidentCapture : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(IncidentCapture)

public:
    static constexpr int kDefaultMinutes = 15;
    static constexpr int kMaxMinutes = 24 * 60;
    // A window beyond this many entries keeps its oldest ones.
    static constexpr qint64 kMaxEntries = 500000;

    struct Options
    {
        int minutes = kDefaultMinutes;
        QString journalDirectory; // empty: the machine's journal
        int journalFlags = 12;
        QByteArray bootId;        // empty: the running boot
        quint64 nowUsec = 0;      // end of the window; 0: now
        bool failedUnits = true;
    };

    struct Capture
    {
        QByteArray text;
        qint64 journalEntries = 0;
        bool truncated = false;
        int failedUnits = -1; // -1: the service manager did not answer
        QString journalError;
        QString unitsError;
        QDateTime takenAt;
        bool cancelled = false;
    };

    explicit IncidentCapture(QObject *parent = nullptr);
    ~IncidentCapture() override;

    static Capture gather(const Options &options, const std::atomic<bool> *cancel = nullptr);

    bool isRunning() const { return m_thread != nullptr; }

public Q_SLOTS:
    void start(const IncidentCapture::Options &options);
    void cancel();

Q_SIGNALS:
    void finished(const IncidentCapture::Capture &capture);

private:
    void stopThread();

    QThread *m_thread = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    quint64 m_generation = 0;
};

Q_DECLARE_METATYPE(IncidentCapture::Capture)
Q_DECLARE_METATYPE(IncidentCapture::Options)
