// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatchannel.h"

#include "chat/emoticons.h"
#include "common/damagedfile.h"
#include "common/logcategory.h"
#include "common/fileutils.h"
#include "common/salvage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <iterator>

namespace {

// Used for nothing else. Every byte of a line is combined with each key byte
// in turn, so the whole key acts as the XOR of its bytes, which is a line
// feed (0x0a): a scrambled line never holds a line feed (the text holds no
// NUL), and the unscrambled line end becomes a NUL that reading drops.
constexpr char kHistoryKey[] = "birch-harbor-frost";
static_assert(sizeof(kHistoryKey) - 1 == 18, "the history key is 18 characters");

constexpr char keyXor()
{
    char x = 0;
    for (std::size_t i = 0; i + 1 < sizeof(kHistoryKey); ++i)
        x = char(x ^ kHistoryKey[i]);
    return x;
}
static_assert(keyXor() == '\n', "a scrambled history line must not contain a line feed");

const QString kDayFormat = QStringLiteral("yyyy.MM.dd");

QString dayFilePath(const QString &dir, const QString &day)
{
    return dir + day + QStringLiteral(".msg");
}

// Whether simplified() would leave text as it is (the lines the program
// writes are), which spares a copy of every line.
bool isSimplified(const QByteArray &text)
{
    const char *p = text.constData();
    const int n = text.size();
    if (n == 0)
        return true;
    if (p[0] == ' ' || p[n - 1] == ' ')
        return false;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if ((c >= '\t' && c <= '\r') || (c == ' ' && p[i + 1] == ' '))
            return false;
    }
    return true;
}

// The members of a history line, in the order a JSON object keeps them
// (sorted), with their types.
struct Member
{
    QLatin1String key;
    QJsonValue::Type type;
};
const Member kHistoryMembers[] = {
    {QLatin1String("content"), QJsonValue::String},   {QLatin1String("datetime"), QJsonValue::String},
    {QLatin1String("direct"), QJsonValue::String},    {QLatin1String("evaluate"), QJsonValue::Bool},
    {QLatin1String("fileIcon"), QJsonValue::String},  {QLatin1String("filename"), QJsonValue::String},
    {QLatin1String("filesize"), QJsonValue::String},  {QLatin1String("icon"), QJsonValue::String},
    {QLatin1String("message_id"), QJsonValue::String}, {QLatin1String("msgList"), QJsonValue::Array},
    {QLatin1String("name"), QJsonValue::String},      {QLatin1String("type"), QJsonValue::String},
};

// A line exactly as the program writes it: every member there with its type
// and nothing else.
bool isCompleteHistoryLine(const QJsonObject &o)
{
    if (o.size() != int(std::size(kHistoryMembers)))
        return false;
    int i = 0;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it, ++i) {
        if (it.key() != kHistoryMembers[i].key || it.value().type() != kHistoryMembers[i].type)
            return false;
    }
    return true;
}

// "hh:mm:ss" with a valid time.
bool isTimeOfDay(const QStringRef &text)
{
    if (text.size() != 8 || text.at(2) != QLatin1Char(':') || text.at(5) != QLatin1Char(':'))
        return false;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        const QChar a = text.at(i * 3), b = text.at(i * 3 + 1);
        if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
            return false;
        parts[i] = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    }
    return parts[0] < 24 && parts[1] < 60 && parts[2] < 60;
}

} // namespace

ChatChannel::ChatChannel(QObject *parent)
    : ChatChannel(defaultHistoryDir(), parent)
{
}

ChatChannel::ChatChannel(const QString &historyDir, QObject *parent)
    : QObject(parent)
    , m_dir(historyDir.endsWith(QLatin1Char('/')) ? historyDir : historyDir + QLatin1Char('/'))
{
    if (!Emoticons::isLoaded())
        Emoticons::loadEmoticonTable();
    scanIndex();
}

QString ChatChannel::defaultHistoryDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/chat/");
}

void ChatChannel::scanIndex()
{
    FileUtils::makePrivateFolder(m_dir);
    qint64 total = 0;
    const QFileInfoList entries = QDir(m_dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() != QLatin1String("msg"))
            continue;
        total += entry.size();
        if (entry.size() != 0)
            m_days.append(entry.completeBaseName());
    }
    m_hasHistory = total != 0;
    // Newest first; names that are not dates (invalid) sort last, by name.
    std::stable_sort(m_days.begin(), m_days.end(), [](const QString &a, const QString &b) {
        const QDate da = QDate::fromString(a, kDayFormat);
        const QDate db = QDate::fromString(b, kDayFormat);
        if (da.isValid() != db.isValid())
            return da.isValid();
        if (!da.isValid())
            return a < b;
        return da > db;
    });
}

QString ChatChannel::convertEmoticons(const QString &text) const
{
    return Emoticons::convertEmoticons(text);
}

QJsonObject ChatChannel::recordToHistoryJson(const ChatRecord &r)
{
    return QJsonObject{
        {QStringLiteral("datetime"), r.datetime},
        {QStringLiteral("type"), r.type},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("icon"), r.icon},
        {QStringLiteral("direct"), r.direct},
        {QStringLiteral("message_id"), r.messageId},
        {QStringLiteral("content"), r.content},
        {QStringLiteral("filename"), r.filename},
        {QStringLiteral("filesize"), r.filesize},
        {QStringLiteral("fileIcon"), r.fileIcon},
        {QStringLiteral("evaluate"), r.evaluate},
        {QStringLiteral("msgList"), r.msgList},
    };
}

ChatRecord ChatChannel::recordFromHistoryJson(const QJsonObject &o)
{
    ChatRecord r;
    r.name = o.value(QLatin1String("name")).toString();
    r.icon = o.value(QLatin1String("icon")).toString();
    r.datetime = o.value(QLatin1String("datetime")).toString();
    r.type = o.value(QLatin1String("type")).toString();
    r.direct = o.value(QLatin1String("direct")).toString();
    r.messageId = o.value(QLatin1String("message_id")).toString();
    r.content = o.value(QLatin1String("content")).toString();
    r.filename = o.value(QLatin1String("filename")).toString();
    r.filesize = o.value(QLatin1String("filesize")).toString();
    r.fileIcon = o.value(QLatin1String("fileIcon")).toString();
    r.evaluate = o.value(QLatin1String("evaluate")).toBool();
    r.msgList = o.value(QLatin1String("msgList")).toArray();
    return r;
}

QByteArray ChatChannel::scramble(QByteArray line)
{
    constexpr char k = keyXor();
    for (char &b : line)
        b = char(b ^ k);
    return line;
}

QByteArray ChatChannel::unscramble(QByteArray line)
{
    // The key's bytes from last to first combine to the same value.
    return scramble(std::move(line));
}

void ChatChannel::saveRecord(ChatRecord &record)
{
    record.content = convertEmoticons(record.content);
    const QByteArray line = scramble(ChatJson::simplified(recordToHistoryJson(record))) + '\n';

    FileUtils::makePrivateFolder(m_dir);
    const QString path = dayFilePath(m_dir, QDate::currentDate().toString(kDayFormat));
    if (!m_checkedFiles.contains(path)) {
        if (!repairDayFile(path)) {
            // Appending behind the garbage would bury the new line in it.
            qCWarning(appLog) << "historyFile open failed";
            return;
        }
        m_checkedFiles.append(path);
    }
    const bool isNew = !QFileInfo::exists(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        qCWarning(appLog) << "historyFile open failed";
        return;
    }
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // One write of the whole line, so a line is never torn between runs.
    if (file.write(line) != line.size())
        qCWarning(appLog) << "historyFile write failed" << file.errorString();
}

bool ChatChannel::repairDayFile(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray raw = file.readAll();
    file.close();
    if (raw.isEmpty())
        return true;

    // Line by line as the reader takes them (see readDayFile): the scrambled
    // bytes of each readable line are kept as they are.
    QByteArray kept;
    int recovered = 0;
    int lost = 0;
    bool tornEnd = false;
    int start = 0;
    while (start < raw.size()) {
        int end = raw.indexOf('\n', start);
        const bool torn = end < 0;
        if (torn)
            end = raw.size();
        const QByteArray scrambled = raw.mid(start, end - start);
        start = end + 1;
        QByteArray text = unscramble(scrambled);
        text.replace('\0', QByteArray());
        text = text.simplified();
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            ++lost;
            continue;
        }
        tornEnd = tornEnd || torn;
        kept += scrambled + '\n';
        ++recovered;
    }
    if (lost == 0 && !tornEnd)
        return true;
    if (lost == 0) {
        // Only the last line end is missing: the next line must not join it.
        QFile end(path);
        return end.open(QIODevice::WriteOnly | QIODevice::Append) && end.write("\n", 1) == 1;
    }

    const QString damaged =
        Salvage::keepDamagedCopy(path, QStringLiteral("%1 unreadable history lines").arg(lost));
    if (damaged.isEmpty())
        return false;
    QSaveFile repaired(path);
    if (repaired.open(QIODevice::WriteOnly))
        repaired.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!repaired.isOpen() || repaired.write(kept) != kept.size() || !repaired.commit()) {
        qCWarning(appLog) << "historyFile repair failed" << repaired.errorString();
        QFile::rename(damaged, path);
        return false;
    }
    qCWarning(appLog).noquote() << path << ":" << recovered << "history records recovered," << lost << "lost";
    Q_EMIT historySalvaged(recovered, lost);
    return true;
}

QString salvageNotice(int recovered, int lost)
{
    return QCoreApplication::translate("CustomerChatWidget",
                                       "Saved chat messages were damaged: %1 recovered, %2 lost")
        .arg(recovered)
        .arg(lost);
}

bool ChatChannel::forEachDayLineText(const QString &path, const std::function<void(int, const QByteArray &)> &take)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    // Unscrambling every byte turns each line end into a NUL and nothing
    // else into one (the text holds no line feed once scrambled), so the
    // whole file is unscrambled at once and cut at the NULs.
    const QByteArray all = unscramble(file.readAll());
    const char *const data = all.constData();
    int number = 0;
    for (int start = 0; start < all.size(); ++number) {
        int end = all.indexOf('\0', start);
        if (end < 0)
            end = all.size();
        QByteArray text = QByteArray::fromRawData(data + start, end - start);
        start = end + 1;
        if (!isSimplified(text))
            text = text.simplified();
        if (!text.isEmpty())
            take(number, text);
    }
    return true;
}

bool ChatChannel::forEachDayLine(const QString &path, const std::function<void(int, const QJsonObject &)> &take,
                                 const std::function<void(int, const QString &)> &damaged)
{
    return forEachDayLineText(path, [&take, &damaged](int number, const QByteArray &text) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            damaged(number, doc.isNull() ? DamagedFile::jsonProblem(error) : QStringLiteral("not a JSON object"));
            return;
        }
        take(number, doc.object());
    });
}

QJsonArray ChatChannel::readDayFile(const QString &path)
{
    QJsonArray records;
    forEachDayLine(
        path, [&records](int, const QJsonObject &object) { records.append(object); },
        [&path](int, const QString &reason) {
            qCWarning(appLog) << "json error!";
            DamagedFile::report(path, QStringLiteral("a line passed over, ") + reason);
        });
    return records;
}

void ChatChannel::loadNextHistoryDay()
{
    static const QRegularExpression dateName(QStringLiteral("^[0-9]+[.]+[0-9]+[.]+[0-9]+$"));
    // A day that yields nothing (a name that is not a date, a file that is
    // gone or holds no readable line) is passed over, so that the days
    // behind it stay reachable instead of the replay stopping there for good.
    // A request that finds no further day loads nothing, rather than sending
    // the last day a second time.
    m_loadedDay = QJsonArray();
    while (m_nextDay < m_days.size()) {
        const QString name = m_days.at(m_nextDay++);
        if (!dateName.match(name).hasMatch()) {
            qCWarning(appLog) << "history file name is not a date, skipped:" << name;
            continue;
        }
        const QJsonArray records = readDayFile(dayFilePath(m_dir, name));
        if (records.isEmpty()) {
            qCWarning(appLog) << "history day without records, skipped:" << name;
            continue;
        }
        m_loadedDay = records;
        break;
    }
    if (m_nextDay >= m_days.size())
        m_hasHistory = false;
}

void ChatChannel::readHistroy()
{
    loadNextHistoryDay();
}

QJsonObject ChatChannel::nextHistoryPage(const QDate &today)
{
    loadNextHistoryDay();
    // "yyyy.MM.dd hh:mm:ss" of today shows as its time of day only.
    const QString todayPrefix = today.toString(kDayFormat) + QLatin1Char(' ');
    QJsonArray data;
    for (const QJsonValue &value : qAsConst(m_loadedDay)) {
        QJsonObject page = value.toObject();
        if (isCompleteHistoryLine(page)) {
            // The page's form differs in one name: take the object as it is.
            page.insert(QStringLiteral("messageId"), page.take(QStringLiteral("message_id")));
        } else {
            page = recordToPageObject(recordFromHistoryJson(page));
        }
        const QString datetime = page.value(QLatin1String("datetime")).toString();
        if (datetime.size() == 19 && datetime.startsWith(todayPrefix) && isTimeOfDay(datetime.midRef(11))) {
            page.insert(QStringLiteral("datetime"), datetime.mid(11));
        }
        if (page.value(QLatin1String("type")).toString() == QLatin1String("File"))
            page.insert(QStringLiteral("fileIcon"), fileIconDataUrl(page.value(QLatin1String("content")).toString()));
        data.append(page);
    }
    return QJsonObject{{QStringLiteral("data"), data}, {QStringLiteral("hasHistory"), m_hasHistory}};
}
