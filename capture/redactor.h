// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVector>

#include <array>

/*
 * Finds what identifies a person or a machine in log text and replaces it by
 * stable placeholders: the same value always gives the same placeholder
 * ("[ipv4-1]", "[user-1]"...), so the text still shows that two lines speak
 * of the same address.
 *
 * Works on bytes: text that is not UTF-8 passes through untouched, and
 * nothing outside a match changes.
 *
 * What is found:
 *   - e-mail addresses;
 *   - MAC addresses, six pairs joined by colons or by dashes;
 *   - IPv6 addresses, full or compressed, with a zone or an embedded IPv4
 *     part (the loopback and unspecified addresses stay: they name nobody);
 *   - IPv4 addresses (127.x.x.x and 0.0.0.0 stay);
 *   - home folders: the user's own and any "/home/NAME" (the rest of the
 *     path stays);
 *   - the user's names and the host's names. A name that is also a common
 *     word ("mark", "admin") is replaced only where it stands as a name: as
 *     a path component, as the value of a name field ("USER=mark", "for user
 *     mark") or before "@". Other names are replaced wherever they stand
 *     as a whole word.
 */
class Redactor
{
public:
    enum Kind : quint8 { UserName, HostName, HomePath, IPv4, IPv6, Mac, Email };
    static constexpr int kKindCount = 7;
    static constexpr quint32 kAllKinds = (1u << kKindCount) - 1;
    static constexpr quint32 bit(Kind kind) { return 1u << kind; }

    struct Match
    {
        qint64 offset = 0;
        int length = 0;
        Kind kind = UserName;
        int number = 0; // of the placeholder, from 1 within the kind
    };

    struct Identity
    {
        QList<QByteArray> userNames;
        QList<QByteArray> hostNames;
        QList<QByteArray> homeDirectories;
        // The user running this program, this machine and this home.
        static Identity ofThisSession();
    };

    explicit Redactor(const Identity &identity = Identity());

    // The matches of text, in order, without overlaps. Values met for the
    // first time get the next placeholder of their kind; the numbering goes
    // on across calls.
    QVector<Match> find(const QByteArray &text);

    // text with the matches of the kinds in kinds replaced.
    static QByteArray apply(const QByteArray &text, const QVector<Match> &matches, quint32 kinds);
    static QByteArray placeholder(Kind kind, int number);
    static QByteArray placeholder(const Match &match) { return placeholder(match.kind, match.number); }

    // How many different values of kind have been met.
    int distinctValues(Kind kind) const { return m_seen[kind].size(); }

    // A label for the user ("IP addresses (v4)").
    static QString kindLabel(Kind kind);
    // Whether a name is too common a word to be replaced wherever it stands.
    static bool isCommonWord(const QByteArray &name);

private:
    struct Name
    {
        QByteArray text;
        bool common = false;
    };
    int numberOf(Kind kind, const QByteArray &key);
    int matchName(const QByteArray &text, qint64 i, const QVector<Name> &names, bool caseless) const;

    QVector<Name> m_users;
    QVector<Name> m_hosts;
    QList<QByteArray> m_homes;
    std::array<QHash<QByteArray, int>, kKindCount> m_seen;
};
