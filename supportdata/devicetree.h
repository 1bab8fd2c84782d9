// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "supportdata/devicetreeparser.h"
#include "supportdata/qrdownload.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

/*
 * Store of the support data: the three-level product categories, the agent
 * (customer) records and the QR-code links per category path
 * ("<top>-<middle>-<leaf>" in the display language).  The texts are read by
 * DeviceTreeParser and the QR images fetched by QRDownload; this keeps the
 * result, decides what of the old data stays, and announces changes.
 *
 * Threads: the store takes the API client's replies in the client's own
 * thread while the pages read it from the GUI thread.  All data lives in one
 * immutable snapshot behind a shared pointer.  A reader only copies that
 * pointer under a read lock and then works on data nobody will ever change;
 * a writer builds the next snapshot aside (serialised with the other writers,
 * so a contact-page update and a server reply cannot lose each other's
 * changes) and swaps it in under the write lock.  Parsing a large tree thus
 * never blocks the GUI, and no reader sees half of a replacement.  Signals go
 * out after the swap, from the writer's thread, so receivers in the GUI
 * thread get them queued and read the new data.  Several getter calls in a
 * row may still straddle two snapshots; each one is consistent in itself.
 * The locks are the standard library's rather than Qt's: they rest on
 * pthreads, which ThreadSanitizer understands, so the stress test can
 * actually prove the design (Qt's own locks are invisible to it).
 *
 * The program uses the one instance(); tests and benchmarks may build
 * private stores.
 */
class Devicetree : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Devicetree)

public:
    static constexpr int kDefaultDownloadTimeoutMs = QRDownload::kDefaultTimeoutMs;
    // Work bounds per parse: a tree of more categories and QR codes in all,
    // or an agents list of more entries, is refused whole (the store keeps
    // what it had).  Real ones hold a few thousand at most; these leave room
    // for several times that while a hostile reply costs well under a second.
    static constexpr int kMaxTreeEntries = 50000;
    static constexpr int kMaxCustomers = 20000;
    // Other bounds for this store (values <= 0 restore the defaults); lets
    // tests try the edges without parsing tens of thousands of entries.
    void setWorkBounds(int maxTreeEntries, int maxCustomers);
    static constexpr qint64 kMaxImageBytes = QRDownload::kMaxImageBytes;

    static Devicetree *instance();

    explicit Devicetree(QObject *parent = nullptr);
    ~Devicetree() override;

    // Host and port given on the command line: QR downloads then skip the
    // certificate check, since such servers typically use a self-made one.
    void setServer(const QString &host, const QString &port);
    bool explicitServer() const;

    // Folder and name of the stored tree that loadTreeFile() reads.
    static QString dataDir();
    static QString treeFilePath();

    // Name member of the categories for a first UI language (see
    // DeviceTreeParser::nameMember).
    static QString nameMember(const QString &firstUiLanguage);
    // The UI languages the names are chosen by (first entry counts); the
    // system's list unless replaced.  Takes effect with the next tree parse.
    void setUiLanguages(const QStringList &languages);
    QStringList uiLanguages() const;

    void loadTreeFile();
    // Both may be called from any thread.
    void parseDeviceTree(const QByteArray &json);
    void parseCustomers(const QByteArray &json);

    // Getters: absent keys give empty results.
    QStringList topNames() const;
    QStringList middleNames(const QString &top) const;
    QStringList leafNames(const QString &middle) const;
    int agentId(const QString &path) const;
    QRCodeMap qrCodes(const QString &path) const;
    bool hasCustomer(const QString &path) const;
    CustomerRecord customer(const QString &path) const;
    void setCustomer(const QString &path, const CustomerRecord &record);

    // Fetches one QR image without blocking and, once it has arrived whole,
    // emits saveFileQRCode(qrCodeType, saveName, bytes, delCacheFile) for the
    // agent to store; a failed download is logged and emits nothing.  Runs in
    // the event loop of the store's thread (call it from there).  A download
    // is abandoned after downloadTimeout() ms in all.
    void downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                        bool delCacheFile);
    // The same, and then `done` (true when the image arrived) runs unless
    // `context` has gone meanwhile; lets a caller fetch one after another.
    void downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                        bool delCacheFile, QObject *context, std::function<void(bool)> done);
    // Values <= 0 restore the default.
    void setDownloadTimeout(int ms);
    int downloadTimeout() const;

Q_SIGNALS:
    void updataDeviceTreeCombox(); // spelled so on purpose: the pages connect to this name
    void writeDeviceJsonFile(const QByteArray &data);
    // The default argument also gives the three-argument signature
    // saveFileQRCode(QString,QString,QByteArray) to string-based connections.
    void saveFileQRCode(const QString &qrCodeType, const QString &savename, const QByteArray &data,
                        bool delCacheFile = false);

private:
    // `source` names where the text came from, for the log.
    void parseTreeFrom(const QByteArray &json, const QString &source);
    void parseCustomersFrom(const QByteArray &json, const QString &source);

    using SnapshotPtr = std::shared_ptr<const DeviceTreeSnapshot>;

    SnapshotPtr snapshot() const;
    void publish(SnapshotPtr next);

    mutable std::shared_mutex m_lock;   // guards m_data (the pointer only)
    SnapshotPtr m_data;
    mutable std::mutex m_writeMutex;    // one read-modify-publish at a time
    QStringList m_uiLanguages;          // guarded by m_writeMutex

    std::atomic<bool> m_explicitServer{false};
    std::atomic<int> m_downloadTimeoutMs{kDefaultDownloadTimeoutMs};
    std::atomic<int> m_maxTreeEntries{kMaxTreeEntries};
    std::atomic<int> m_maxCustomers{kMaxCustomers};
    QString m_host;
    QString m_port;
};
