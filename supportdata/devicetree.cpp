// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetree.h"

#include "common/contract.h"
#include "common/logcategory.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

struct Devicetree::Snapshot
{
    QStringList topNames;
    QHash<QString, QStringList> middleNamesByTop;
    QHash<QString, QStringList> leafNamesByMiddle;
    // Hashes, not maps: paths share long prefixes, which makes the ordered
    // comparisons of a map the bulk of a large tree's parse.
    QHash<QString, int> agentIdByPath;
    QHash<QString, CustomerRecord> customerByPath;
    QHash<QString, QRCodeMap> qrCodesByPath;
};

namespace {

const QLatin1String kMaxCategories("max_categories");
// "cateories": the server's spelling of these two keys, kept on purpose.
const QLatin1String kMidCategories("mid_cateories");
const QLatin1String kMinCategories("min_cateories");
const QLatin1String kQrCodes("qr_codes");
const QLatin1String kAgentId("agent_id");
const QLatin1String kEname("ename");
const QLatin1String kUrl("url");
const QLatin1String kOfficialCommunity("Official Community");

// Leading/trailing blanks around a server reply are not a syntax error.
bool parseJson(const QByteArray &json, QJsonDocument *doc)
{
    QJsonParseError error;
    *doc = QJsonDocument::fromJson(json.trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(appLog) << "json error!";
        return false;
    }
    return true;
}

// Labels keep the code's position in the array even when an earlier entry
// is skipped, e.g. [A, "Official Community", C] -> {"1-A": .., "3-C": ..}:
// the contact page picks the image to show by that position.
QRCodeMap qrCodeMap(const QJsonArray &codes, const QString &nameKey)
{
    QRCodeMap map;
    for (int i = 0; i < codes.size(); ++i) {
        const QJsonValue value = codes.at(i);
        if (!value.isObject())
            continue;
        const QJsonObject code = value.toObject();
        if (code.value(kEname).toString() == kOfficialCommunity)
            continue;
        map.insert(QString::number(i + 1) + QLatin1Char('-') + code.value(nameKey).toString(),
                   code.value(kUrl).toString());
    }
    return map;
}

// Adds the entries of a path-keyed collection that a new tree does not
// overwrite. Cheaper than copying the old one and overwriting it: a tree
// sent again leaves nothing to copy.
template<typename Hash>
void keepMissing(Hash &fresh, const Hash &previous)
{
    for (auto it = previous.cbegin(); it != previous.cend(); ++it) {
        if (!fresh.contains(it.key()))
            fresh.insert(it.key(), it.value());
    }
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
    , m_data(std::make_shared<const Snapshot>())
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
    return QString::fromLatin1(Contract::kDataDir);
}

QString Devicetree::treeFilePath()
{
    return dataDir() + QLatin1String(Contract::kDeviceTreeFile);
}

QString Devicetree::nameMember(const QString &firstUiLanguage)
{
    if (firstUiLanguage == QLatin1String("zh-CN"))
        return QStringLiteral("name");
    if (firstUiLanguage == QLatin1String("zh-TW"))
        return QStringLiteral("tname");
    if (firstUiLanguage == QLatin1String("zh-HK"))
        return QStringLiteral("hname");
    if (firstUiLanguage == QLatin1String("ug-CN"))
        return QStringLiteral("wname");
    if (firstUiLanguage == QLatin1String("bo-CN"))
        return QStringLiteral("zname");
    return QStringLiteral("ename");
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
    QFile file(treeFilePath());
    // Only a regular file: opening a FIFO under that name would block start-up.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open file fail";
        return;
    }
    parseDeviceTree(file.readAll());
}

void Devicetree::parseDeviceTree(const QByteArray &json)
{
    QJsonDocument doc;
    if (!parseJson(json, &doc))
        return;
    const QJsonArray tops = doc.object().value(kMaxCategories).toArray();
    if (tops.isEmpty())
        return;

    const QString nameKey = nameMember(uiLanguages().value(0));
    // Counts categories and QR codes as they are taken in, so that a huge
    // tree is given up after a bounded amount of work.
    int entries = 0;
    const int maxEntries = m_maxTreeEntries;
    const auto tooLarge = [&entries, maxEntries](int more) {
        entries += more;
        if (entries <= maxEntries)
            return false;
        qCWarning(appLog) << "device tree refused: more than" << maxEntries << "categories and QR codes";
        return true;
    };

    // Built outside every lock: readers keep the old data meanwhile.
    Snapshot fresh;
    {
        const SnapshotPtr sizeHint = snapshot();
        fresh.agentIdByPath.reserve(sizeHint->agentIdByPath.size());
        fresh.qrCodesByPath.reserve(sizeHint->qrCodesByPath.size());
    }
    for (const QJsonValue topValue : tops) {
        if (!topValue.isObject())
            continue;
        const QJsonObject top = topValue.toObject();
        const QJsonArray topCodeArray = top.value(kQrCodes).toArray();
        if (tooLarge(1 + topCodeArray.size()))
            return;
        const QString t = top.value(nameKey).toString();
        fresh.topNames.append(t);
        const QRCodeMap topCodes = qrCodeMap(topCodeArray, nameKey);

        QStringList middles;
        for (const QJsonValue middleValue : top.value(kMidCategories).toArray()) {
            if (!middleValue.isObject())
                continue;
            const QJsonObject middle = middleValue.toObject();
            const QJsonArray middleCodeArray = middle.value(kQrCodes).toArray();
            if (tooLarge(1 + middleCodeArray.size()))
                return;
            const QString m = middle.value(nameKey).toString();
            QRCodeMap middleCodes = qrCodeMap(middleCodeArray, nameKey);
            if (middleCodes.isEmpty())
                middleCodes = topCodes;

            QStringList leaves;
            for (const QJsonValue leafValue : middle.value(kMinCategories).toArray()) {
                if (!leafValue.isObject())
                    continue;
                const QJsonObject leaf = leafValue.toObject();
                const QJsonArray leafCodeArray = leaf.value(kQrCodes).toArray();
                if (tooLarge(1 + leafCodeArray.size()))
                    return;
                const QString l = leaf.value(nameKey).toString();
                const QString path = t + QLatin1Char('-') + m + QLatin1Char('-') + l;
                fresh.agentIdByPath.insert(path, leaf.value(kAgentId).toInt());
                QRCodeMap leafCodes = qrCodeMap(leafCodeArray, nameKey);
                fresh.qrCodesByPath.insert(path, leafCodes.isEmpty() ? middleCodes : leafCodes);
                leaves.append(l);
            }
            // Middle names are keyed alone, so a later middle of the same name
            // (under another top) replaces the leaves of an earlier one.
            fresh.leafNamesByMiddle.insert(m, leaves);
            middles.append(m);
        }
        fresh.middleNamesByTop.insert(t, middles);
    }

    {
        const std::lock_guard<std::mutex> writer(m_writeMutex);
        const SnapshotPtr current = snapshot();
        // Agent ids and QR codes of paths that left the tree stay: a customer
        // record or stored image of them may still be asked for.
        keepMissing(fresh.agentIdByPath, current->agentIdByPath);
        keepMissing(fresh.qrCodesByPath, current->qrCodesByPath);
        fresh.customerByPath = current->customerByPath;
        publish(std::make_shared<const Snapshot>(std::move(fresh)));
    }

    Q_EMIT updataDeviceTreeCombox();
    Q_EMIT writeDeviceJsonFile(json);
}

void Devicetree::parseCustomers(const QByteArray &json)
{
    QJsonDocument doc;
    if (!parseJson(json, &doc))
        return;

    // A later agent with the same id wins, as it would when assigning one
    // agent after the other.
    const QJsonArray agents = doc.array();
    const int maxCustomers = m_maxCustomers;
    if (agents.size() > maxCustomers) {
        qCWarning(appLog) << "agents refused: more than" << maxCustomers;
        return;
    }
    QHash<int, CustomerRecord> byId;
    for (const QJsonValue value : agents) {
        // Anything but an object carries no agent; taking it as id 0 would
        // give every leaf without an agent id an empty record.
        if (!value.isObject())
            continue;
        const QJsonObject agent = value.toObject();
        byId.insert(agent.value(QLatin1String("id")).toInt(),
                    {agent.value(QLatin1String("name")).toString(), agent.value(QLatin1String("team")).toString(),
                     agent.value(QLatin1String("moblie")).toString(), agent.value(QLatin1String("email")).toString(),
                     agent.value(QLatin1String("qrcode")).toString()});
    }
    if (byId.isEmpty())
        return;

    const std::lock_guard<std::mutex> writer(m_writeMutex);
    const SnapshotPtr current = snapshot();
    auto next = std::make_shared<Snapshot>(*current);
    bool changed = false;
    for (auto it = current->agentIdByPath.cbegin(); it != current->agentIdByPath.cend(); ++it) {
        const auto match = byId.constFind(it.value());
        if (match == byId.cend())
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
    return snapshot()->agentIdByPath.value(path);
}

QRCodeMap Devicetree::qrCodes(const QString &path) const
{
    return snapshot()->qrCodesByPath.value(path);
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
    auto next = std::make_shared<Snapshot>(*snapshot());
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

namespace {

// Images come from the network only: a file: (or any other) address would
// hand a local file, readable only by the user, to the root agent, which
// stores it in a folder everyone can read.
bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

constexpr int kMaxRedirects = 5;

} // namespace

void Devicetree::startQRCodeDownload(const QString &url, std::function<void(bool, const QByteArray &)> finished)
{
    const QUrl address(url);
    if (!isWebUrl(address)) {
        qCWarning(appLog) << "download QRcode fail";
        qCDebug(appLog) << "QR code address is not an http or https address";
        QTimer::singleShot(0, this, [finished] { finished(false, QByteArray()); });
        return;
    }

    // One manager per download, owned by the store: it goes with the store,
    // and with it its reply.
    auto *manager = new QNetworkAccessManager(this);
    QNetworkRequest request{address};
    // Without following, a moved image would "succeed" with the redirect's
    // empty body, and the agent would empty the category folder for it.
    // Each redirect is looked at: only to http or https, never from https
    // down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    if (explicitServer()) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }

    QNetworkReply *reply = manager->get(request);
    if (!reply) {
        qCWarning(appLog) << "Not get request reply";
        manager->deleteLater();
        QTimer::singleShot(0, this, [finished] { finished(false, QByteArray()); });
        return;
    }

    enum class Stop { No, TimedOut, TooLarge, BadRedirect };
    struct State {
        Stop stop = Stop::No;
        QByteArray body;
    };
    const auto state = std::make_shared<State>();
    const auto abortFor = [reply, state](Stop why) {
        if (state->stop == Stop::No)
            state->stop = why;
        reply->abort();
    };

    connect(reply, &QNetworkReply::redirected, reply, [reply, abortFor](const QUrl &next) {
        const bool downgrade = reply->url().scheme().toLower() == QLatin1String("https")
            && next.scheme().toLower() != QLatin1String("https");
        if (isWebUrl(next) && !downgrade)
            Q_EMIT reply->redirectAllowed();
        else
            abortFor(Stop::BadRedirect);
    });
    // Taken as it comes, so the body never piles up in the reply; a body
    // over the bound (announced or not) ends the download.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, abortFor] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxImageBytes)
            abortFor(Stop::TooLarge);
    });
    const auto take = [reply, state, abortFor] {
        if (reply->bytesAvailable() > kMaxImageBytes - state->body.size()) {
            abortFor(Stop::TooLarge);
            return false;
        }
        state->body += reply->readAll();
        return true;
    };
    connect(reply, &QNetworkReply::readyRead, reply, take);

    // A total limit rather than an idle one: a server trickling a byte now
    // and then would otherwise keep the download alive for ever.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, [abortFor] { abortFor(Stop::TimedOut); });
    connect(reply, &QNetworkReply::finished, manager, [manager, reply, deadline, state, take, finished] {
        deadline->stop();
        bool ok = reply->error() == QNetworkReply::NoError && state->stop == Stop::No && take();
        if (!ok) {
            qCWarning(appLog) << "download QRcode fail";
            qCDebug(appLog) << "QR code download ended with" << reply->error()
                            << (state->stop == Stop::TimedOut ? "(timed out)"
                                    : state->stop == Stop::TooLarge ? "(image too large)"
                                    : state->stop == Stop::BadRedirect ? "(redirect refused)"
                                                                       : "");
        }
        manager->deleteLater();
        finished(ok, ok ? state->body : QByteArray());
    });
    deadline->start(downloadTimeout());
}

void Devicetree::downloadQRCode(const QString &url, const QString &qrCodeType, const QString &saveName,
                                bool delCacheFile)
{
    QEventLoop loop;
    bool done = false;
    bool ok = false;
    QByteArray body;
    startQRCodeDownload(url, [&](bool success, const QByteArray &bytes) {
        done = true;
        ok = success;
        body = bytes;
        loop.quit();
    });
    if (!done)
        loop.exec();
    if (ok)
        Q_EMIT saveFileQRCode(qrCodeType, saveName, body, delCacheFile);
}

void Devicetree::downloadQRCodeAsync(const QString &url, const QString &qrCodeType, const QString &saveName,
                                     bool delCacheFile, QObject *context, std::function<void()> done)
{
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    startQRCodeDownload(url, [this, qrCodeType, saveName, delCacheFile, guard, hasContext,
                              done = std::move(done)](bool ok, const QByteArray &body) {
        if (ok)
            Q_EMIT saveFileQRCode(qrCodeType, saveName, body, delCacheFile);
        if (done && (!hasContext || guard))
            done();
    });
}
