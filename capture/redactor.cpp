// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/redactor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

// These classify ASCII bytes only, whatever the locale. Every byte above 0x7f fails all of them.
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isAlnum(char c) { return isDigit(c) || isAlpha(c); }
inline bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Word characters in the sense of the matchers: bytes above 0x7f count as
// boundaries, so "地址10.0.0.1" still gives up its address.
inline bool isWord(char c) { return isAlnum(c) || c == '_'; }
// The dash counts as part of a name, so "alice-pc" is one name and not "alice" followed by text.
inline bool isNameChar(char c) { return isWord(c) || c == '-'; }
inline bool isEmailLocal(char c) { return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-'; }
inline bool isDomainChar(char c) { return isAlnum(c) || c == '.' || c == '-'; }
// Only ASCII letters are folded; other bytes stay as they are.
inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Common English words and generic account names: a user or host with such
// a name is replaced only where the text uses it as a name.
const QSet<QByteArray> &commonWords()
{
    // The set is built once, on the first call. Its entries are lowercase, and isCommonWord folds
    // a name before the lookup.
    static const QSet<QByteArray> words = [] {
        const char *list[] = {
            "about", "account", "admin", "administrator", "after", "again", "all", "also", "and", "any", "apple",
            "april", "art", "august", "autumn", "back", "backup", "bad", "base", "bear", "bill", "bin", "black",
            "blue", "book", "box", "boy", "brown", "build", "call", "can", "card", "care", "case", "cat", "chance",
            "change", "check", "child", "city", "client", "close", "code", "cold", "common", "computer", "config",
            "core", "count", "daemon", "dark", "data", "date", "dawn", "day", "dear", "default", "demo", "desk",
            "desktop", "dev", "device", "dog", "done", "door", "down", "dream", "east", "echo", "end", "error",
            "event", "fail", "fair", "fall", "file", "find", "fine", "fire", "first", "fish", "floor", "fox",
            "frank", "free", "friend", "game", "games", "gate", "gift", "girl", "given", "glad", "gold", "good",
            "grace", "green", "guest", "hand", "happy", "hard", "head", "heart", "help", "here", "high", "hill",
            "home", "hope", "host", "house", "info", "iris", "ivy", "job", "joy", "june", "just", "key", "kind",
            "king", "lab", "land", "laptop", "last", "late", "lead", "level", "lily", "line", "link", "list",
            "little", "live", "local", "localhost", "lock", "log", "login", "long", "love", "lucky", "machine",
            "mail", "main", "man", "march", "mark", "master", "max", "may", "media", "message", "mind", "miss",
            "mobile", "moon", "name", "network", "new", "news", "nobody", "node", "none", "north", "note", "office",
            "old", "open", "operator", "page", "park", "pass", "path", "pat", "pc", "pearl", "penny", "people",
            "pi", "play", "point", "pool", "port", "post", "power", "press", "printer", "proxy", "public", "queen",
            "read", "ready", "red", "rest", "rich", "ring", "river", "robin", "rock", "room", "root", "rose", "rule",
            "run", "sage", "sandy", "school", "server", "service", "session", "set", "share", "shell", "ship", "side",
            "sky", "small", "snow", "son", "south", "spring", "staff", "star", "start", "state", "status", "stop",
            "storm", "student", "summer", "sun", "support", "sync", "sys", "system", "teacher", "team", "test",
            "tester", "time", "top", "tree", "true", "type", "unit", "unknown", "update", "user", "users", "video",
            "view", "wait", "warning", "water", "web", "west", "white", "will", "win", "wind", "winter", "wood",
            "work", "workstation", "world", "www", "year", "young",
        };
        QSet<QByteArray> set;
        for (const char *w : list)
            set.insert(QByteArray(w));
        return set;
    }();
    return words;
}

// Field names whose value is a user or host name ("USER=mark", "for user
// mark", "hostname: pc1").
bool isNameField(const QByteArray &word)
{
    // These are lowercase; afterNameField lowers the word before the lookup, so "USER=" and
    // "User:" both count.
    static const QSet<QByteArray> fields = {
        "user", "username", "login", "logname", "owner", "ruser", "euser", "account", "uname", "name",
        "_user", "host", "hostname", "_hostname", "nodename", "machine", "rhost",
    };
    return fields.contains(word);
}

// The value of a name field begins at i: text before it is a field name
// followed by "=", ":", a blank or a quote (up to two of them).
bool afterNameField(const QByteArray &text, qint64 i)
{
    qint64 j = i;
    int separators = 0;
    // The walk backs over at most three separator characters. "hostname: 'pc1'" needs all three:
    // the quote, the blank and the colon.
    while (j > 0 && separators < 3) {
        const char c = text.constData()[j - 1];
        if (c == '=' || c == ':' || c == ' ' || c == '\'' || c == '"' || c == '\t') {
            --j;
            ++separators;
        } else {
            break;
        }
    }
    // With no separator right before i, the value cannot follow a field name.
    if (separators == 0)
        return false;
    qint64 k = j;
    // The field name is read back over at most 16 word characters. If a word character still
    // precedes it, or it is empty, it is not taken. For example, "myuser=x" reads "myuser", which
    // is not in the set.
    while (k > 0 && isWord(text.constData()[k - 1]) && j - k < 16)
        --k;
    if (k == j || (k > 0 && isWord(text.constData()[k - 1])))
        return false;
    QByteArray word = text.mid(k, j - k);
    for (char &c : word)
        c = lower(c);
    return isNameField(word);
}

// --- matchers: each returns the length of a match starting at i (0: none) --

int matchEmail(const QByteArray &text, qint64 i, qint64 *localEnd)
{
    // localEnd is reported even when there is no match, so that find can skip the rest of the run.
    const qint64 n = text.size();
    const char *d = text.constData();
    qint64 j = i;
    while (j < n && isEmailLocal(d[j]))
        ++j;
    *localEnd = j;
    // The local part must be non-empty, must not start with ".", and must be followed directly by
    // "@".
    if (j == i || j >= n || d[j] != '@' || d[i] == '.')
        return 0;
    qint64 k = j + 1;
    while (k < n && isDomainChar(d[k]))
        ++k;
    while (k > j + 1 && (d[k - 1] == '.' || d[k - 1] == '-'))
        --k;
    // The last label: two letters at least, letters only.
    qint64 dot = k - 1;
    while (dot > j && d[dot] != '.')
        --dot;
    if (dot <= j + 1 || k - dot - 1 < 2)
        return 0;
    for (qint64 t = dot + 1; t < k; ++t) {
        if (!isAlpha(d[t]))
            return 0;
    }
    return int(k - i);
}

int matchMac(const QByteArray &text, qint64 i)
{
    const qint64 n = text.size();
    const char *d = text.constData();
    // Six hex pairs and five separators make exactly 17 bytes.
    if (i + 17 > n)
        return 0;
    // The separator at i+2 must repeat between every pair, so a mix of ":" and "-" fails.
    const char separator = d[i + 2];
    if (separator != ':' && separator != '-')
        return 0;
    for (int group = 0; group < 6; ++group) {
        const qint64 at = i + group * 3;
        if (!isHex(d[at]) || !isHex(d[at + 1]))
            return 0;
        if (group < 5 && d[at + 2] != separator)
            return 0;
    }
    const qint64 end = i + 17;
    // If a word character follows, or another separator and a hex digit follow, the text is a
    // longer run and is not taken as one address.
    if (end < n && (isWord(d[end]) || (d[end] == separator && end + 1 < n && isHex(d[end + 1]))))
        return 0;
    // A preceding separator likewise means the start lies inside a longer run.
    if (i > 0 && d[i - 1] == separator)
        return 0;
    return 17;
}

// IPv6: keep is set for the loopback and unspecified addresses.
int matchIPv6(const QByteArray &text, qint64 i, QByteArray *key, bool *keep, qint64 *runEnd)
{
    const qint64 n = text.size();
    const char *d = text.constData();
    qint64 j = i;
    int colons = 0;
    bool dots = false;
    // This scans the whole run of hex digits, colons and dots, counting the colons and noting any
    // dot.
    while (j < n && (isHex(d[j]) || d[j] == ':' || d[j] == '.')) {
        colons += d[j] == ':';
        dots |= d[j] == '.';
        ++j;
    }
    *runEnd = j;
    // Fewer than two colons cannot form an IPv6 address.
    if (colons < 2)
        return 0;
    qint64 end = j;
    // A trailing ":" or "." belongs to the sentence, not to the address.
    while (end > i && (d[end - 1] == '.' || (d[end - 1] == ':' && !(end - 2 >= i && d[end - 2] == ':'))))
        --end;
    const QByteArray candidate = text.mid(i, end - i);
    const int c = int(candidate.count(':'));
    // Cheap refusals first: clock times and "a::b" scopes are common.
    if (!candidate.contains("::") && c != 7 && !(c == 6 && dots))
        return 0;
    // "a::b" is a valid address but far more often a scope in a program's
    // name; a real one has a group of three digits or more, or starts "::".
    if (!candidate.startsWith("::")) {
        // This finds the longest group between separators. "a::b" gives 1 and is refused, and
        // "abc::1" gives 3 and passes.
        int group = 0;
        int longest = 0;
        for (const char ch : candidate) {
            group = ch == ':' || ch == '.' ? 0 : group + 1;
            longest = qMax(longest, group);
        }
        if (longest < 3)
            return 0;
    }
    qint64 stop = end;
    // A zone is taken only when nothing was trimmed and "%" follows. For example, "fe80::1%eth0"
    // matches 12 bytes.
    if (stop == j && stop < n && d[stop] == '%') {
        qint64 z = stop + 1;
        while (z < n && (isNameChar(d[z]) || d[z] == '.'))
            ++z;
        if (z > stop + 1)
            stop = z;
    }
    if (stop < n && isWord(d[stop]))
        return 0;
    QHostAddress address;
    // QHostAddress makes the final decision. The key is its canonical form, so "fe80:0::1" and
    // "fe80::1" share a placeholder, and the zone is not part of the key.
    if (!address.setAddress(QString::fromLatin1(candidate)) || address.protocol() != QAbstractSocket::IPv6Protocol)
        return 0;
    *keep = address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv6);
    *key = address.toString().toLatin1();
    return int(stop - i);
}

int matchIPv4(const QByteArray &text, qint64 i, bool *keep)
{
    const qint64 n = text.size();
    const char *d = text.constData();
    // A preceding "digit." means this is the tail of a longer dotted number.
    if (i > 1 && d[i - 1] == '.' && isDigit(d[i - 2]))
        return 0;
    qint64 j = i;
    int octets[4];
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (j >= n || d[j] != '.')
                return 0;
            ++j;
        }
        const qint64 start = j;
        int value = 0;
        while (j < n && isDigit(d[j]) && j - start < 3)
            value = value * 10 + (d[j++] - '0');
        if (j == start || value > 255 || (j < n && isDigit(d[j])))
            return 0;
        octets[part] = value;
    }
    // A following word character, or ".digit", refuses the match, so "1.2.3.4.5" yields nothing.
    if (j < n && (isWord(d[j]) || (d[j] == '.' && j + 1 < n && isDigit(d[j + 1]))))
        return 0;
    *keep = octets[0] == 127 || (octets[0] == 0 && octets[1] == 0 && octets[2] == 0 && octets[3] == 0);
    return int(j - i);
}

bool startsWith(const QByteArray &text, qint64 i, const QByteArray &what)
{
    // The bounds are checked first, so memcmp never reads past the text.
    return i + what.size() <= text.size() && std::memcmp(text.constData() + i, what.constData(), size_t(what.size())) == 0;
}

inline bool isPathStop(char c)
{
    // These are the bytes that end a path component.
    return c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':' || c == '\'' || c == '"'
        || c == ',' || c == ';' || c == ')' || c == ']' || c == '>' || c == '\0';
}

int matchHome(const QByteArray &text, qint64 i, const QList<QByteArray> &homes)
{
    const qint64 n = text.size();
    // The user's own homes are tried first. Each must end at a path stop or at the end of the
    // text, so a home "/home/al" does not match "/home/alice".
    for (const QByteArray &home : homes) {
        if (startsWith(text, i, home) && (i + home.size() == n || isPathStop(text.constData()[i + home.size()])))
            return int(home.size());
    }
    static const QByteArray prefix("/home/");
    if (!startsWith(text, i, prefix))
        return 0;
    // Only the first component after "/home/" is taken. For example, "/home/bob/x.txt" matches 9
    // bytes and "/x.txt" stays, while a bare "/home/" matches nothing.
    qint64 j = i + prefix.size();
    while (j < n && !isPathStop(text.constData()[j]))
        ++j;
    return j > i + prefix.size() ? int(j - i) : 0;
}

} // namespace

Redactor::Identity Redactor::Identity::ofThisSession()
{
    Identity identity;
    // The passwd fields are copied into QByteArrays right away.
    if (const passwd *pw = getpwuid(getuid())) {
        identity.userNames << QByteArray(pw->pw_name);
        // The full name is the first comma-separated part of the GECOS field.
        const QByteArray full = QByteArray(pw->pw_gecos ? pw->pw_gecos : "").split(',').value(0).trimmed();
        if (!full.isEmpty())
            identity.userNames << full;
        // A home of "/" is left out, as it would match the start of every absolute path.
        if (pw->pw_dir && std::strlen(pw->pw_dir) > 1)
            identity.homeDirectories << QByteArray(pw->pw_dir);
    }
    const QByteArray env = qgetenv("USER");
    if (!env.isEmpty() && !identity.userNames.contains(env))
        identity.userNames << env;
    const QByteArray home = QFile::encodeName(QDir::homePath());
    if (home.size() > 1 && !identity.homeDirectories.contains(home))
        identity.homeDirectories << home;
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    if (!host.isEmpty()) {
        identity.hostNames << host;
        // The short name is added too. For example, "pc1.example.org" also gives "pc1", and a
        // leading dot adds nothing.
        const int dot = host.indexOf('.');
        if (dot > 0)
            identity.hostNames << host.left(dot);
    }
    return identity;
}

Redactor::Redactor(const Identity &identity)
{
    const auto names = [](const QList<QByteArray> &list) {
        QVector<Name> out;
        for (const QByteArray &name : list) {
            if (name.isEmpty())
                continue;
            // Each name's common flag is fixed here, once. Empty names are dropped.
            out.append(Name{name, isCommonWord(name)});
        }
        // Longer names first, so that "alice-pc" wins over "alice".
        std::stable_sort(out.begin(), out.end(),
                         [](const Name &a, const Name &b) { return a.text.size() > b.text.size(); });
        return out;
    };
    m_users = names(identity.userNames);
    m_hosts = names(identity.hostNames);
    for (const QByteArray &home : identity.homeDirectories) {
        QByteArray h = home;
        // Trailing slashes are removed so that the path-stop check after a home works. "/" or "//"
        // reduces to "/" and is dropped.
        while (h.size() > 1 && h.endsWith('/'))
            h.chop(1);
        if (h.size() > 1)
            m_homes << h;
    }
}

bool Redactor::isCommonWord(const QByteArray &name)
{
    // Names of one or two bytes, such as "pc", always count as common.
    if (name.size() <= 2)
        return true;
    // A name containing a blank, like a full name, is never treated as common.
    if (name.contains(' '))
        return false;
    QByteArray folded = name;
    for (char &c : folded)
        c = lower(c);
    return commonWords().contains(folded);
}

int Redactor::numberOf(Kind kind, const QByteArray &key)
{
    QHash<QByteArray, int> &seen = m_seen[kind];
    auto it = seen.constFind(key);
    if (it != seen.constEnd())
        return it.value();
    const int number = seen.size() + 1;
    seen.insert(key, number);
    return number;
}

// A name standing on its own at i; common words only where the text uses
// them as a name.
int Redactor::matchName(const QByteArray &text, qint64 i, const QVector<Name> &names, bool caseless) const
{
    const qint64 n = text.size();
    const char *d = text.constData();
    // A preceding name character, as in "xalice" or "-alice", rules out a match here.
    if (i > 0 && isNameChar(d[i - 1]))
        return 0;
    // The first name that fits wins, and the constructor's sort puts longer names first.
    for (const Name &name : names) {
        const qint64 size = name.text.size();
        if (i + size > n)
            continue;
        bool equal = true;
        for (qint64 t = 0; t < size && equal; ++t)
            equal = caseless ? lower(d[i + t]) == lower(name.text.constData()[int(t)]) : d[i + t] == name.text.constData()[int(t)];
        if (!equal)
            continue;
        const qint64 end = i + size;
        // A following name character, as in "alice2" or "alice-pc", rules out this name.
        if (end < n && isNameChar(d[end]))
            continue;
        if (name.common) {
            // A common name needs a context: a whole path component, a position next to "@", or
            // the value of a name field. For example, "USER=admin" is replaced, while "admin
            // rights" is not.
            const bool pathComponent = i > 0 && d[i - 1] == '/' && (end == n || isPathStop(d[end]));
            const bool beforeAt = end < n && d[end] == '@';
            const bool afterAt = i > 0 && d[i - 1] == '@';
            if (!pathComponent && !beforeAt && !afterAt && !afterNameField(text, i))
                continue;
        }
        return int(size);
    }
    return 0;
}

QVector<Redactor::Match> Redactor::find(const QByteArray &text)
{
    QVector<Match> matches;
    const qint64 n = text.size();
    const char *d = text.constData();
    // These marks stop the e-mail and IPv6 matchers from rescanning, at each later position, a run
    // already known to hold no match.
    qint64 emailSkipUntil = 0;
    qint64 ipv6SkipUntil = 0;
    qint64 i = 0;
    while (i < n) {
        const char c = d[i];
        // The start of the text counts as a word start.
        const char prev = i > 0 ? d[i - 1] : ' ';
        const bool atWordStart = !isWord(prev);
        int length = 0;
        Kind kind = UserName;
        QByteArray key;
        bool keep = false;

        // The order of the tests sets priority: e-mail, MAC, IPv6, IPv4, home path, user, host.
        // For example, "aa:bb:cc:dd:ee:ff" becomes a MAC before IPv6 sees it.
        if (atWordStart && i >= emailSkipUntil && isEmailLocal(c) && c != '.') {
            qint64 localEnd = i;
            length = matchEmail(text, i, &localEnd);
            if (length > 0) {
                kind = Email;
                // The key is lowercased, so addresses that differ only in case share a
                // placeholder.
                key = text.mid(i, length).toLower();
            } else if (localEnd < n && d[localEnd] != '@') {
                // No "@" after this run: no e-mail address starts in it.
                emailSkipUntil = localEnd;
            }
        }
        if (!length && atWordStart && isHex(c) && (length = matchMac(text, i)) > 0) {
            kind = Mac;
            // "AA-BB-CC-DD-EE-FF" and "aa:bb:cc:dd:ee:ff" give the same key.
            key = text.mid(i, length).toLower().replace('-', ':');
        }
        if (!length && atWordStart && i >= ipv6SkipUntil && (isHex(c) || c == ':')) {
            qint64 runEnd = i;
            length = matchIPv6(text, i, &key, &keep, &runEnd);
            if (length > 0)
                kind = IPv6;
            else
                ipv6SkipUntil = runEnd; // no address starts inside this run either
        }
        if (!length && atWordStart && isDigit(c) && (length = matchIPv4(text, i, &keep)) > 0) {
            kind = IPv4;
            key = text.mid(i, length);
        }
        // A "/" right after a word character or "." is not taken, as in "a/home/x" or "./home/x".
        if (!length && c == '/' && !isWord(prev) && prev != '.' && (length = matchHome(text, i, m_homes)) > 0) {
            kind = HomePath;
            key = text.mid(i, length);
        }
        if (!length && atWordStart && (length = matchName(text, i, m_users, false)) > 0) {
            kind = UserName;
            // User keys are as written, while host keys are lowercased.
            key = text.mid(i, length);
        }
        if (!length && atWordStart && (length = matchName(text, i, m_hosts, true)) > 0) {
            kind = HostName;
            key = text.mid(i, length).toLower();
        }

        if (length > 0) {
            // Kept addresses get no match and no number, but they are still skipped, so no later
            // matcher picks at their parts.
            if (!keep)
                matches.append(Match{i, length, kind, numberOf(kind, key)});
            // Jumping past the match keeps matches from overlapping.
            i += length;
        } else {
            ++i;
        }
    }
    return matches;
}

QByteArray Redactor::placeholder(Kind kind, int number)
{
    // The order of the names follows the Kind enum. For example, placeholder(IPv4, 2) gives
    // "[ipv4-2]".
    static const char *const names[kKindCount] = {"user", "host", "home", "ipv4", "ipv6", "mac", "email"};
    return QByteArray("[") + names[kind] + '-' + QByteArray::number(number) + ']';
}

QByteArray Redactor::apply(const QByteArray &text, const QVector<Match> &matches, quint32 kinds)
{
    QByteArray out;
    out.reserve(text.size());
    qint64 at = 0;
    for (const Match &m : matches) {
        if (!(kinds & bit(m.kind)))
            continue;
        out.append(text.constData() + at, int(m.offset - at));
        out.append(placeholder(m));
        at = m.offset + m.length;
    }
    out.append(text.constData() + at, int(text.size() - at));
    return out;
}

QString Redactor::kindLabel(Kind kind)
{
    switch (kind) {
    case UserName:
        return QCoreApplication::translate("Redactor", "User names");
    case HostName:
        return QCoreApplication::translate("Redactor", "Computer names");
    case HomePath:
        return QCoreApplication::translate("Redactor", "Home folders");
    case IPv4:
        return QCoreApplication::translate("Redactor", "IPv4 addresses");
    case IPv6:
        return QCoreApplication::translate("Redactor", "IPv6 addresses");
    case Mac:
        return QCoreApplication::translate("Redactor", "Hardware (MAC) addresses");
    case Email:
        return QCoreApplication::translate("Redactor", "E-mail addresses");
    }
    // A value outside the enum gives an empty label.
    return QString();
}
