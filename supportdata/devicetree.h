// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>

// Contact data of the support agent who serves a category path.
struct CustomerRecord
{
    QString name;
    QString team;
    QString moblie;   // the phone number; the server spells the key so
    QString email;
    QString qrcode;

    bool operator==(const CustomerRecord &other) const
    {
        return name == other.name && team == other.team && moblie == other.moblie && email == other.email
            && qrcode == other.qrcode;
    }
    bool operator!=(const CustomerRecord &other) const { return !(*this == other); }
};

// QR-code label ("<1-based position>-<name>") -> image address.
using QRCodeMap = QMap<QString, QString>;

/*
 * Store of the support data: the three-level product categories, the agent
 * (customer) records and the QR-code links per category path
 * ("<top>-<middle>-<leaf>" in the display language).
 *
 * Threads: the API client parses server replies into the store from its own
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
    static constexpr int kDefaultDownloadTimeoutMs = 15000;
    // Work bounds per parse: a tree of more categories and QR codes in all,
    // or an agents list of more entries, is refused whole (the store keeps
    // what it had).  Real ones hold a few thousand at most; these leave room
    // for several times that while a hostile reply costs well under a second.
    static constexpr int kMaxTreeEntries = 50000;
    static constexpr int kMaxCustomers = 20000;
    // Other bounds for this store (values <= 0 restore the defaults); lets
    // tests try the edges without parsing tens of thousands of entries.
    void setWorkBounds(int maxTreeEntries, int maxCustomers);
    // A QR image larger than this is not downloaded (the agent stores none
    // larger, see common/agentlimits.h).
    static constexpr qint64 kMaxImageBytes = qint64(2) << 20;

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

    // Name member of the categories for a first UI language:
    // "zh-CN" -> "name", "zh-TW" -> "tname", "zh-HK" -> "hname",
    // "ug-CN" -> "wname", "bo-CN" -> "zname", anything else ("en-US", "de-DE",
    // a bare "zh") -> "ename".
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

    // Fetches one QR image, blocking in a nested event loop of the calling
    // (GUI) thread, and on success emits saveFileQRCode(qrCodeType, saveName,
    // bytes, delCacheFile) for the agent to store.  A download is abandoned
    // after downloadTimeout() ms in all, so a server that never finishes
    // cannot keep the loop (and the page waiting on it) alive.
    void downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                        bool delCacheFile);
    // The same download without blocking: returns at once and runs in the
    // event loop of the store's thread (call it from there).  On success
    // saveFileQRCode is emitted as above; then, whatever the outcome, `done`
    // runs unless `context` has gone meanwhile.
    void downloadQRCodeAsync(const QString &url, const QString &qrCodeType, const QString &saveName,
                             bool delCacheFile, QObject *context, std::function<void()> done);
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
    // The one download behind both forms: http and https only, redirects
    // checked, the body taken with a bound, a total time limit.  `finished`
    // runs once, from the event loop, with the image bytes on success.
    void startQRCodeDownload(const QString &url, std::function<void(bool, const QByteArray &)> finished);

    struct Snapshot;
    using SnapshotPtr = std::shared_ptr<const Snapshot>;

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
