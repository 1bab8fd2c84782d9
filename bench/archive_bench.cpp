// SPDX-License-Identifier: GPL-3.0-or-later
// The support history's search index.
//
//   build/ours/N        the index built from N records in day files (1 000
//                       a day), from nothing: read, parse, insert, full-text
//   build/parse/N       reading and parsing the same day files alone, as the
//                       chat reads them (the build itself reads them its
//                       own quicker way, with simdjson)
//   search/ours/<q>     ArchiveIndex::search: the query made, messages and
//                       tickets (20 of them) searched, hits with snippets
//                       and highlights
//   search/bare/<q>     the same full-text query on the same index through
//                       SQLite's own interface, newest 200 rows read, nothing
//                       else (for the two-character term, which the trigram
//                       index cannot find, the same substring scan)
//
// Goals: search within 50 ms a query over 100 000 messages and at most twice
// the bare query; build at most twice the parse. In the speed-ups printed at
// the end (peer time / our time), both mean a figure of at least 0.5.
//
// archive_bench [--records N] [Google Benchmark options]; N is 100000 by
// default (the smoke run uses fewer).
#include "archive/archiveindex.h"
#include "bench/ratioreporter.h"
#include "chat/chatchannel.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstring>
#include <memory>

namespace {

int g_records = 100000;
constexpr int kPerDay = 1000;
constexpr int kLimit = 200;

const QStringList kPhrases{
    QStringLiteral("My printer is not found after the update"),
    QStringLiteral("Open Settings and choose \"Add printer\"."),
    QStringLiteral("Thank you, that worked!"),
    QStringLiteral("The Wi-Fi keeps dropping every few minutes when the laptop runs on battery"),
    QStringLiteral("Could you send the log from /var/log/syslog?"),
    QStringLiteral("打印机在更新后找不到了"),
    QStringLiteral("我的电脑无法连接网络，怎么办？"),
    QStringLiteral("Der Drucker druckt nur leere Seiten"),
    QStringLiteral("See the knowledge base article for the steps."),
    QStringLiteral("请检查网络设置，然后重启电脑。"),
};

struct Fixture
{
    QTemporaryDir dir;
    ArchivePaths paths;
    QStringList dayFiles;
};

Fixture &fixture()
{
    static std::unique_ptr<Fixture> f;
    if (f)
        return *f;
    f = std::make_unique<Fixture>();
    f->paths = ArchivePaths::below(f->dir.path());
    QDir().mkpath(f->paths.historyDir);
    QRandomGenerator random(20240314);
    const QDate first(2024, 1, 1);
    for (int day = 0; day * kPerDay < g_records; ++day) {
        const QDate date = first.addDays(day);
        QByteArray lines;
        for (int i = 0; i < kPerDay && day * kPerDay + i < g_records; ++i) {
            ChatRecord r;
            const bool sent = i % 2 == 0;
            r.name = sent ? QStringLiteral("alice") : (i % 10 < 5 ? QStringLiteral("Tia") : QStringLiteral("李娜"));
            r.icon = QStringLiteral(":/images/Avatar.svg");
            // A conversation every 50 messages, a minute apart within it.
            r.datetime = date.toString(QStringLiteral("yyyy.MM.dd ")) +
                         QTime(0, 0).addSecs(i / 50 * 3600 + i % 50 * 60).toString(QStringLiteral("hh:mm:ss"));
            r.type = QStringLiteral("Message");
            r.direct = sent ? QStringLiteral("Send") : QStringLiteral("Receive");
            r.messageId = QStringLiteral("%1-%2").arg(day).arg(i);
            // A phrase and a word of its own that few messages share.
            r.content = kPhrases.at(random.bounded(kPhrases.size())) + QStringLiteral(" zq")
                        + QString::number(random.bounded(20000));
            lines += ChatChannel::scramble(ChatJson::simplified(ChatChannel::recordToHistoryJson(r))) + '\n';
        }
        const QString path = f->paths.historyDir + date.toString(QStringLiteral("yyyy.MM.dd")) + QStringLiteral(".msg");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            qFatal("cannot write the fixture");
        f->dayFiles << path;
    }
    // And the tickets of a user who writes some.
    QJsonArray tickets;
    for (int i = 0; i < 20; ++i) {
        tickets.append(QJsonObject{
            {QStringLiteral("ticket_id"), 40000 + i},
            {QStringLiteral("time"), first.addDays(i * 5).startOfDay(Qt::UTC).toString(Qt::ISODate)},
            {QStringLiteral("title"), kPhrases.at(i % kPhrases.size()).left(31)},
            {QStringLiteral("category"), QJsonObject{{QStringLiteral("system"), QStringLiteral("Desktop")},
                                                     {QStringLiteral("block"), QStringLiteral("Hardware")},
                                                     {QStringLiteral("item"), QStringLiteral("Printer")}}},
            {QStringLiteral("files"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("log.txt")},
                                                             {QStringLiteral("size"), 100}}}}});
    }
    QFile record(f->paths.ticketRecord);
    if (!record.open(QIODevice::WriteOnly) || record.write(QJsonDocument(tickets).toJson()) <= 0)
        qFatal("cannot write the ticket record");
    return *f;
}

// The index of the fixture, built once for the searches.
ArchiveIndex &searchIndex()
{
    static std::unique_ptr<ArchiveIndex> index;
    if (!index) {
        index = std::make_unique<ArchiveIndex>(fixture().paths);
        if (!index->open())
            qFatal("cannot build the index");
    }
    return *index;
}

void buildOurs(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(f.paths.index);
        state.ResumeTiming();
        ArchiveIndex index(f.paths);
        if (!index.open() || index.messageCount() != g_records)
            state.SkipWithError("the index is incomplete");
    }
}

void buildParse(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        int n = 0;
        for (const QString &path : qAsConst(f.dayFiles)) {
            const QJsonArray records = ChatChannel::readDayFile(path);
            for (const QJsonValue &v : records) {
                const ChatRecord r = ChatChannel::recordFromHistoryJson(v.toObject());
                benchmark::DoNotOptimize(r.content.size());
                ++n;
            }
        }
        if (n != g_records)
            state.SkipWithError("records missing");
    }
}

void searchOurs(benchmark::State &state, const QString &query)
{
    ArchiveIndex &index = searchIndex();
    qint64 hits = 0;
    for (auto _ : state)
        hits = index.search(query, kLimit).size();
    state.counters["hits"] = double(hits);
}

void searchBare(benchmark::State &state, const QString &query)
{
    searchIndex();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(fixture().paths.index).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("cannot open the index");
        return;
    }
    QStringList shortTerms;
    const QString match = ArchiveIndex::matchExpression(query, &shortTerms);
    const bool substring = match.isEmpty();
    const char *sql = substring
                          ? "SELECT id, text FROM messages WHERE text LIKE ? ORDER BY id DESC LIMIT ?"
                          : "SELECT rowid, text FROM message_fts WHERE message_fts MATCH ? ORDER BY rowid DESC LIMIT ?";
    const QByteArray argument = (substring ? QStringLiteral("%") + shortTerms.value(0) + QStringLiteral("%") : match).toUtf8();
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, argument.constData(), argument.size(), SQLITE_STATIC);
        sqlite3_bind_int(statement, 2, kLimit);
        rows = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(statement, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(statement, 1));
            ++rows;
        }
    }
    state.counters["hits"] = double(rows);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

} // namespace

int main(int argc, char **argv)
{
    // Our own option first; the rest goes to Google Benchmark.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--records") == 0) {
            g_records = std::max(1000, std::atoi(argv[i + 1]));
            for (int j = i; j + 2 < argc + 1; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    const std::string n = std::to_string(g_records);
    benchmark::RegisterBenchmark(("build/ours/" + n).c_str(), buildOurs)->Unit(benchmark::kMillisecond)->Iterations(2);
    benchmark::RegisterBenchmark(("build/parse/" + n).c_str(), buildParse)->Unit(benchmark::kMillisecond)->Iterations(2);
    const QList<QPair<const char *, QString>> queries{
        {"printer", QStringLiteral("printer")},
        {"chinese3", QStringLiteral("打印机")},
        {"twowords", QStringLiteral("laptop battery")},
        {"rare", QStringLiteral("zq12345")},
        {"chinese2", QStringLiteral("网络")},
        {"none", QStringLiteral("toaster")},
    };
    for (const auto &q : queries) {
        const QString query = q.second;
        benchmark::RegisterBenchmark((std::string("search/ours/") + q.first).c_str(),
                                     [query](benchmark::State &s) { searchOurs(s, query); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("search/bare/") + q.first).c_str(),
                                     [query](benchmark::State &s) { searchBare(s, query); })
            ->Unit(benchmark::kMillisecond);
    }
    return runWithRatios(argc, argv);
}
