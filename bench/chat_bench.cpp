// SPDX-License-Identifier: GPL-3.0-or-later
// The chat history and the emoticons.
//
//   replay/ours/10000     replay of a day of 10 000 records as the page gets
//                         it (index scan, unscramble, parse, page JSON text)
//   replayobject/ours     the same up to the page call's object, before its
//                         text is written
//   replay/bare/10000     reading the same records from a plain JSON-lines
//                         file and parsing each line, the floor of any replay
//   emoticons/ours/1000   convertEmoticons over 1 000 typical messages
//   emoticons/naive/1000  one QString::replace per code, the obvious way
//
// Goal: replay at most twice the bare read, i.e. a printed speed-up of ours
// over the peer of at least 0.5.
#include "bench/ratioreporter.h"
#include "chat/chatchannel.h"
#include "chat/emoticons.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace {

const QStringList kPhrases{
    QStringLiteral("My printer is not found after the update"),
    QStringLiteral("Open Settings → Printers and choose \"Add printer\"."),
    QStringLiteral("Thank you, that worked!"),
    QStringLiteral("The Wi-Fi keeps dropping every few minutes when the laptop runs on battery"),
    QStringLiteral("Could you send the log from /var/log/syslog?"),
    QStringLiteral("打印机在更新后找不到了"),
    QStringLiteral("Restart the service:\nsudo systemctl restart cups"),
    QStringLiteral("See https://support.tarvo.example/kb/1234 for the steps."),
};

QString typicalMessage(int i)
{
    QString text = kPhrases.at(i % kPhrases.size());
    // About one message in four carries an emoticon code or two.
    if (i % 4 == 0)
        text += QStringLiteral(" /::)");
    if (i % 12 == 0)
        text.prepend(QStringLiteral("/:strong "));
    return text;
}

ChatRecord typicalRecord(int i)
{
    ChatRecord r;
    r.name = i % 2 ? QStringLiteral("Tarvo Assistant") : QStringLiteral("tarvo");
    r.icon = QStringLiteral("/var/lib/AccountsService/icons/tarvo.png");
    r.datetime = QStringLiteral("2024.03.14 17:%1:%2").arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
    r.type = QStringLiteral("Message");
    r.direct = i % 2 ? QStringLiteral("Receive") : QStringLiteral("Send");
    r.messageId = QStringLiteral("2f0c3b7e-8d1a-4c55-9b36-%1").arg(i, 12, 10, QLatin1Char('0'));
    r.content = Emoticons::convertEmoticons(typicalMessage(i));
    r.evaluate = i % 2;
    return r;
}

struct DayFiles
{
    QTemporaryDir dir;
    QString scrambledDir;
    QString plainFile;

    explicit DayFiles(int records)
    {
        scrambledDir = dir.filePath(QStringLiteral("chat"));
        QDir().mkpath(scrambledDir);
        QFile scrambled(scrambledDir + QStringLiteral("/2024.03.14.msg"));
        QFile plain(dir.filePath(QStringLiteral("plain.jsonl")));
        scrambled.open(QIODevice::WriteOnly);
        plain.open(QIODevice::WriteOnly);
        for (int i = 0; i < records; ++i) {
            const QByteArray line = ChatJson::simplified(ChatChannel::recordToHistoryJson(typicalRecord(i)));
            scrambled.write(ChatChannel::scramble(line) + '\n');
            plain.write(line + '\n');
        }
        plainFile = plain.fileName();
    }
};

// Written once per size: writing is not what is measured.
const DayFiles &dayFiles(int records)
{
    static std::map<int, std::unique_ptr<DayFiles>> made;
    auto &files = made[records];
    if (!files)
        files = std::make_unique<DayFiles>(records);
    return *files;
}

void replayOurs(benchmark::State &state)
{
    const DayFiles &files = dayFiles(int(state.range(0)));
    for (auto _ : state) {
        ChatChannel channel(files.scrambledDir, nullptr);
        const QByteArray page = ChatJson::simplified(channel.nextHistoryPage(QDate(2026, 1, 1)));
        benchmark::DoNotOptimize(page.size());
    }
}

// The same, up to the object the page call is made of: what the history
// replay itself costs, without writing the call's text.
void replayObjectOurs(benchmark::State &state)
{
    const DayFiles &files = dayFiles(int(state.range(0)));
    for (auto _ : state) {
        ChatChannel channel(files.scrambledDir, nullptr);
        benchmark::DoNotOptimize(channel.nextHistoryPage(QDate(2026, 1, 1)).size());
    }
}

void replayBare(benchmark::State &state)
{
    const DayFiles &files = dayFiles(int(state.range(0)));
    for (auto _ : state) {
        QFile file(files.plainFile);
        file.open(QIODevice::ReadOnly);
        const QList<QByteArray> lines = file.readAll().split('\n');
        QJsonArray records;
        for (const QByteArray &line : lines) {
            if (!line.isEmpty())
                records.append(QJsonDocument::fromJson(line).object());
        }
        benchmark::DoNotOptimize(records.size());
    }
}

QStringList messages(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list.append(typicalMessage(i));
    return list;
}

void emoticonsOurs(benchmark::State &state)
{
    const QStringList texts = messages(int(state.range(0)));
    for (auto _ : state) {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(Emoticons::convertEmoticons(text).size());
    }
}

// Longest codes first so that "/::" does not eat "/::)".
void emoticonsNaive(benchmark::State &state)
{
    const QStringList texts = messages(int(state.range(0)));
    QList<QPair<QString, QString>> codes;
    for (auto it = Emoticons::emoticonTable().cbegin(); it != Emoticons::emoticonTable().cend(); ++it)
        codes.append({it.value(), Emoticons::imageTag(it.key())});
    std::sort(codes.begin(), codes.end(), [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (auto _ : state) {
        for (QString text : texts) {
            for (const auto &code : codes)
                text.replace(code.first, code.second);
            benchmark::DoNotOptimize(text.size());
        }
    }
}

} // namespace

BENCHMARK(replayOurs)->Name("replay/ours")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(replayObjectOurs)->Name("replayobject/ours")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(replayBare)->Name("replayobject/bare")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(replayBare)->Name("replay/bare")->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(emoticonsOurs)->Name("emoticons/ours")->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(emoticonsNaive)->Name("emoticons/naive")->Arg(1000)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Quiet: the conversion logs its positions at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    Emoticons::loadEmoticonTable();
    return runWithRatios(argc, argv);
}
