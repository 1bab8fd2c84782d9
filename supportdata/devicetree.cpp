// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetree.h"

#include "common/agentlimits.h"
#include "common/contract.h"
#include "common/damagedfile.h"
#include "common/logcategory.h"
#include "common/productfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

// A stored tree larger than this is not read: the agent stores none larger,
// so a larger one was put there some other way.
constexpr qint64 kMaxTreeFileBytes = AgentLimits::kMaxDataFileBytes;

const QString &serverTreeSource()
{
    static const QString source = QStringLiteral("device tree from the server");
    return source;
}

const QString &serverAgentsSource()
{
    static const QString source = QStringLiteral("agents list from the server");
    return source;
}

} // namespace

Devicetree *Devicetree::instance()
{
    // Never destroyed: the client thread may still parse into it while the
    // program winds down.
    static Devicetree *tree = new Devicetree;
    return tree;
}

Devicetree::Devicetree(QObject *parent)
    : QObject(parent)
    , m_data(std::make_shared<const DeviceTreeSnapshot>())
    , m_uiLanguages(QLocale::system().uiLanguages())
{
}

Devicetree::~Devicetree() = default;

void Devicetree::setServer(const QString &host, const QString &port)
{
    m_explicitServer = true;
    m_host = host;
    m_port = port;
}

bool Devicetree::explicitServer() const
{
    return m_explicitServer;
}

QString Devicetree::dataDir()
{
    return ProductFolder::dataDir();
}

QString Devicetree::treeFilePath()
{
    return ProductFolder::filePath(QLatin1String(Contract::kDeviceTreeFile));
}

QString Devicetree::nameMember(const QString &firstUiLanguage)
{
    return DeviceTreeParser::nameMember(firstUiLanguage);
}

void Devicetree::setUiLanguages(const QStringList &languages)
{
    const std::lock_guard<std::mutex> writer(m_writeMutex);
    m_uiLanguages = languages;
}

QStringList Devicetree::uiLanguages() const
{
    const std::lock_guard<std::mutex> writer(m_writeMutex);
    return m_uiLanguages;
}

Devicetree::SnapshotPtr Devicetree::snapshot() const
{
    const std::shared_lock<std::shared_mutex> reader(m_lock);
    return m_data;
}

void Devicetree::publish(SnapshotPtr next)
{
    SnapshotPtr previous;
    {
        const std::lock_guard<std::shared_mutex> writer(m_lock);
        previous = std::move(m_data);
        m_data = std::move(next);
    }
    // The old snapshot dies here (or with its last reader), outside the lock.
}

void Devicetree::loadTreeFile()
{
    const QString path = treeFilePath();
    QFile file(path);
    const QFileInfo info(file);
    // Only a regular file: opening a FIFO under that name would block start-up.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open file fail";
        if (info.exists() || info.isSymLink())
            DamagedFile::report(path, info.isFile() ? file.errorString() : DamagedFile::notARegularFile(info));
        return;
    }
    if (info.size() > kMaxTreeFileBytes) {
        qCWarning(appLog) << "open file fail";
        DamagedFile::report(path, DamagedFile::tooLarge(info.size(), kMaxTreeFileBytes));
        return;
    }
    parseTreeFrom(file.readAll(), path);
}

void Devicetree::parseDeviceTree(const QByteArray &json)
{
    parseTreeFrom(json, serverTreeSource());
}

void Devicetree::parseCustomers(const QByteArray &json)
{
    parseCustomersFrom(json, serverAgentsSource());
}

void Devicetree::parseTreeFrom(const QByteArray &json, const QString &source)
{
    const QString nameKey = nameMember(uiLanguages().value(0));
    // Built outside every lock: readers keep the old data meanwhile.  The
    // data it builds on is taken again under the writers' lock below; only
    // when another writer came in between is the work done a second time.
    SnapshotPtr base = snapshot();
    DeviceTreeParser::TreeResult parsed = DeviceTreeParser::parseTree(json, nameKey, m_maxTreeEntries, base.get());
    switch (parsed.outcome) {
    case DeviceTreeParser::Outcome::Parsed:
        break;
    case DeviceTreeParser::Outcome::BadJson:
        qCWarning(appLog) << "json error!";
        DamagedFile::report(source, parsed.problem);
        return;
    case DeviceTreeParser::Outcome::TooLarge:
        qCWarning(appLog) << "device tree refused:" << parsed.problem;
        DamagedFile::report(source, parsed.problem);
        return;
    case DeviceTreeParser::Outcome::Empty:
        // No categories: the tree in place stays, without a word (the server
        // may have none to give yet).
        qCDebug(appLog).noquote() << source << "ignored:" << parsed.problem;
        return;
    }

    {
        const std::lock_guard<std::mutex> writer(m_writeMutex);
        const SnapshotPtr current = snapshot();
        if (current != base) {
            // A customer reply or the page changed the store meanwhile:
            // build on what is there now, so neither change is lost.
            base = current;
            parsed = DeviceTreeParser::parseTree(json, nameKey, m_maxTreeEntries, base.get());
        }
        publish(std::make_shared<const DeviceTreeSnapshot>(std::move(parsed.tree)));
    }

    Q_EMIT updataDeviceTreeCombox();
    Q_EMIT writeDeviceJsonFile(json);
}

void Devicetree::parseCustomersFrom(const QByteArray &json, const QString &source)
{
    const DeviceTreeParser::CustomersResult parsed = DeviceTreeParser::parseCustomers(json, m_maxCustomers);
    switch (parsed.outcome) {
    case DeviceTreeParser::Outcome::Parsed:
        break;
    case DeviceTreeParser::Outcome::BadJson:
        qCWarning(appLog) << "json error!";
        DamagedFile::report(source, parsed.problem);
        return;
    case DeviceTreeParser::Outcome::TooLarge:
        qCWarning(appLog) << "agents refused:" << parsed.problem;
        DamagedFile::report(source, parsed.problem);
        return;
    case DeviceTreeParser::Outcome::Empty:
        // An empty list changes nothing; one that is not a list of agents at
        // all is worth a line.
        if (!parsed.problem.isEmpty())
            DamagedFile::report(source, parsed.problem);
        return;
    }

    const std::lock_guard<std::mutex> writer(m_writeMutex);
    const SnapshotPtr current = snapshot();
    auto next = std::make_shared<DeviceTreeSnapshot>(*current);
    bool changed = false;
    // A later agent with the same id has already won in byAgentId.
    for (auto it = current->categories.cbegin(); it != current->categories.cend(); ++it) {
        const auto match = parsed.byAgentId.constFind(it.value().agentId);
        if (match == parsed.byAgentId.cend())
            continue;
        next->customerByPath.insert(it.key(), match.value());
        changed = true;
    }
    if (changed)
        publish(std::move(next));
}

QStringList Devicetree::topNames() const
{
    return snapshot()->topNames;
}

QStringList Devicetree::middleNames(const QString &top) const
{
    return snapshot()->middleNamesByTop.value(top);
}

QStringList Devicetree::leafNames(const QString &middle) const
{
    return snapshot()->leafNamesByMiddle.value(middle);
}

int Devicetree::agentId(const QString &path) const
{
    return snapshot()->categories.value(path).agentId;
}

QRCodeMap Devicetree::qrCodes(const QString &path) const
{
    return snapshot()->categories.value(path).qrCodes;
}

bool Devicetree::hasCustomer(const QString &path) const
{
    return snapshot()->customerByPath.contains(path);
}

CustomerRecord Devicetree::customer(const QString &path) const
{
    return snapshot()->customerByPath.value(path);
}

void Devicetree::setCustomer(const QString &path, const CustomerRecord &record)
{
    const std::lock_guard<std::mutex> writer(m_writeMutex);
    auto next = std::make_shared<DeviceTreeSnapshot>(*snapshot());
    next->customerByPath.insert(path, record);
    publish(std::move(next));
}

void Devicetree::setWorkBounds(int maxTreeEntries, int maxCustomers)
{
    m_maxTreeEntries = maxTreeEntries > 0 ? maxTreeEntries : kMaxTreeEntries;
    m_maxCustomers = maxCustomers > 0 ? maxCustomers : kMaxCustomers;
}

void Devicetree::setDownloadTimeout(int ms)
{
    m_downloadTimeoutMs = ms > 0 ? ms : kDefaultDownloadTimeoutMs;
}

int Devicetree::downloadTimeout() const
{
    return m_downloadTimeoutMs;
}

void Devicetree::downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                                bool delCacheFile)
{
    downloadQRCode(url, qrCodeType, saveName, delCacheFile, nullptr, {});
}

void Devicetree::downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                                bool delCacheFile, QObject *context, std::function<void(bool)> done)
{
    QRDownload::Options options;
    options.skipCertificateCheck = explicitServer();
    options.timeoutMs = downloadTimeout();
    // Owned by the store: a download still running goes with it.
    auto *download = new QRDownload(url, options, this);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    connect(download, &QRDownload::finished, this,
            [this, qrCodeType, saveName, delCacheFile, guard, hasContext,
             done = std::move(done)](bool ok, const QByteArray &bytes) {
                if (ok)
                    Q_EMIT saveFileQRCode(qrCodeType, saveName, bytes, delCacheFile);
                if (done && (!hasContext || guard))
                    done(ok);
            });
    download->start();
}
