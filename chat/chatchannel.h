// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chatrecord.h"

#include <QDate>
#include <QJsonArray>
#include <QObject>
#include <QStringList>

#include <functional>

// The chat history: one file per calendar day ("yyyy.MM.dd.msg") in the
// application's data folder + "/chat/", one scrambled JSON line per record.
// The days are listed once, at construction; replay walks them newest first.
class ChatChannel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatChannel)

public:
    // Creating the channel also loads the emoticon table, so that codes in
    // stored and shown messages become images from the first message on.
    explicit ChatChannel(QObject *parent = nullptr);
    // The same on another folder (tests, tools).
    ChatChannel(const QString &historyDir, QObject *parent);

    static QString defaultHistoryDir();
    QString historyDir() const { return m_dir; }

    // Converts emoticon codes in the record's content (the caller's record
    // changes), then appends the record to today's file.
    void saveRecord(ChatRecord &record);

    // Reads the next older day that has records into loadedDay().
    void loadNextHistoryDay();

    bool hasHistory() const { return m_hasHistory; }
    QJsonArray loadedDay() const { return m_loadedDay; }
    QStringList dayList() const { return m_days; }
    int nextDay() const { return m_nextDay; }

    QString convertEmoticons(const QString &text) const;

    // The next older day as the page's "historyData" argument:
    // {"data": [page records], "hasHistory": bool}. Today's records carry
    // only their time of day; file records get the icon of their type.
    QJsonObject nextHistoryPage(const QDate &today = QDate::currentDate());

    // History file form of a record ("message_id"), and back.
    static QJsonObject recordToHistoryJson(const ChatRecord &record);
    static ChatRecord recordFromHistoryJson(const QJsonObject &object);

    // Scrambling of a history line with the built-in key, and its inverse.
    static QByteArray scramble(QByteArray line);
    static QByteArray unscramble(QByteArray line);

    // The records of one day file, in file order; lines that do not parse are
    // skipped with a warning; a file that cannot be read gives nothing.
    static QJsonArray readDayFile(const QString &path);
    // Walks a day file's lines: take(number, object) for each line holding a
    // JSON object, damaged(number, reason) for each other non-empty line
    // (numbers count every line from 0). False when the file cannot be read.
    static bool forEachDayLine(const QString &path, const std::function<void(int, const QJsonObject &)> &take,
                               const std::function<void(int, const QString &)> &damaged);
    // The same walk before parsing: take(number, text) for each non-empty
    // line, unscrambled and with its white space simplified.
    static bool forEachDayLineText(const QString &path, const std::function<void(int, const QByteArray &)> &take);

public Q_SLOTS:
    void readHistroy();

Q_SIGNALS:
    // A damaged day file was found before appending to it: its readable
    // records were kept, the damaged file moved aside (see Salvage).
    void historySalvaged(int recovered, int lost);

private:
    void scanIndex();
    // Before the first append of this run to a day file: a file with lines
    // that do not read (or a torn last line) is rewritten with its readable
    // lines, the damaged one kept beside it. False when it could not be.
    bool repairDayFile(const QString &path);

    QString m_dir;
    QStringList m_days; // newest first
    int m_nextDay = 0;
    bool m_hasHistory = false;
    QJsonArray m_loadedDay;
    QStringList m_checkedFiles;
};

// The notice for the user when saved chat messages were found damaged.
QString salvageNotice(int recovered, int lost);
