// SPDX-License-Identifier: GPL-3.0-or-later
// What the redactor replaces, what it leaves, and how it numbers.
#include "capture/capturereview.h"
#include "capture/redactor.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
// "mark" is also a word; "jdoe42" is not.
Redactor::Identity identity()
{
    // The names include single words and a two-word full name, and the home folder lies outside
    // /home. The first user name is an ordinary word, so it is replaced only where it stands as a
    // name. The second is distinctive and is replaced wherever it stands alone.
    Redactor::Identity id;
    id.userNames = {"mark", "jdoe42", "Mark Ellis"};
    id.hostNames = {"mark-pc"};
    id.homeDirectories = {"/srv/users/mark"};
    return id;
}
} // namespace

class RedactorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a text and its redaction with every kind on. A placeholder is [kind-N], where N
    // counts the distinct values of that kind in the order they are first seen.
    void redact_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");

        // IPv4
        QTest::newRow("ipv4") << QByteArray("from 192.168.1.20 port 22") << QByteArray("from [ipv4-1] port 22");
        // The first address becomes 1 and the second 2. The third repeats the first, so it gets 1
        // again.
        QTest::newRow("ipv4 with port and twice")
            << QByteArray("10.0.0.7:443 then 10.0.0.8 then 10.0.0.7") << QByteArray("[ipv4-1]:443 then [ipv4-2] then [ipv4-1]");
        QTest::newRow("ipv4 loopback and unspecified stay") << QByteArray("127.0.0.1 0.0.0.0") << QByteArray("127.0.0.1 0.0.0.0");
        // Five dotted numbers read as a version, and an octet above 255 makes no address, so both
        // rows stay as they are.
        QTest::newRow("five numbers are a version") << QByteArray("kernel 5.10.0.21.1") << QByteArray("kernel 5.10.0.21.1");
        QTest::newRow("octet above 255") << QByteArray("999.1.1.1") << QByteArray("999.1.1.1");
        // Characters outside ASCII next to the address do not stop it from matching.
        QTest::newRow("ipv4 in CJK text") << QByteArray("地址10.1.2.3。") << QByteArray("地址[ipv4-1]。");
        // IPv6
        QTest::newRow("ipv6 full") << QByteArray("addr 2001:0db8:0000:0000:0000:ff00:0042:8329 up")
                                   << QByteArray("addr [ipv6-1] up");
        QTest::newRow("ipv6 compressed with zone") << QByteArray("via fe80::1ff:fe23:4567:890a%eth0 dev")
                                                   << QByteArray("via [ipv6-1] dev");
        // Both forms get one placeholder, so values are compared as addresses, not as text.
        QTest::newRow("compressed and full forms: one placeholder")
            << QByteArray("2001:db8::1 and 2001:db8:0:0:0:0:0:1") << QByteArray("[ipv6-1] and [ipv6-1]");
        QTest::newRow("ipv6 with trailing ::") << QByteArray("prefix 2001:db8:: set") << QByteArray("prefix [ipv6-1] set");
        // The mapped form is taken whole as one IPv6 address, not as an IPv4 address inside one.
        QTest::newRow("ipv6 mapped ipv4") << QByteArray("peer ::ffff:192.0.2.1") << QByteArray("peer [ipv6-1]");
        QTest::newRow("ipv6 in brackets with port") << QByteArray("[2001:db8::5]:8080") << QByteArray("[[ipv6-1]]:8080");
        QTest::newRow("ipv6 ending a sentence") << QByteArray("gone fe80::2.") << QByteArray("gone [ipv6-1].");
        // Loopback and unspecified addresses stay, and colon groups in times or C++ scope names
        // are not taken for addresses.
        QTest::newRow("ipv6 loopback stays") << QByteArray("bind ::1 and ::") << QByteArray("bind ::1 and ::");
        QTest::newRow("clock time is no address") << QByteArray("at 12:34:56 ok") << QByteArray("at 12:34:56 ok");
        QTest::newRow("scope operator is no address") << QByteArray("std::vector a::b") << QByteArray("std::vector a::b");
        // MAC
        QTest::newRow("mac with colons") << QByteArray("ether 3c:22:fb:a1:0e:9d brd") << QByteArray("ether [mac-1] brd");
        // Dash and colon forms in any case are one value. Mixed separators, or a run of twenty
        // groups, are not a MAC address.
        QTest::newRow("mac with dashes, same value") << QByteArray("3C-22-FB-A1-0E-9D = 3c:22:fb:a1:0e:9d")
                                                     << QByteArray("[mac-1] = [mac-1]");
        QTest::newRow("mixed separators are no mac") << QByteArray("3c:22-fb:a1:0e:9d") << QByteArray("3c:22-fb:a1:0e:9d");
        QTest::newRow("fingerprint is no mac")
            << QByteArray("SHA1 AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01")
            << QByteArray("SHA1 AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01");
        // e-mail
        QTest::newRow("email") << QByteArray("mail alice.smith+tag@example.co.uk now") << QByteArray("mail [email-1] now");
        // E-mail addresses are compared case-folded, and one needs a dotted domain.
        QTest::newRow("email case folded") << QByteArray("Bob@Example.org bob@example.org") << QByteArray("[email-1] [email-1]");
        QTest::newRow("no top-level domain") << QByteArray("root@localhost") << QByteArray("root@localhost");
        // home folders
        QTest::newRow("home path, rest kept") << QByteArray("open /home/mark/Documents/a.txt")
                                              << QByteArray("open [home-1]/Documents/a.txt");
        // Any /home/<name> is replaced, numbered like other kinds; the identity's own home is
        // replaced wherever it lies. The rest of the path is kept.
        QTest::newRow("other homes numbered") << QByteArray("/home/bob/x /home/mark/y /home/bob")
                                              << QByteArray("[home-1]/x [home-2]/y [home-1]");
        QTest::newRow("own home elsewhere") << QByteArray("cwd=/srv/users/mark/src") << QByteArray("cwd=[home-1]/src");
        QTest::newRow("not a home") << QByteArray("/homeless/x /home/") << QByteArray("/homeless/x /home/");
        // user names
        QTest::newRow("distinctive user anywhere") << QByteArray("jdoe42 logged in; xjdoe42 not")
                                                   << QByteArray("[user-1] logged in; xjdoe42 not");
        QTest::newRow("common-word user left as a word") << QByteArray("mark the task as done, Mark")
                                                         << QByteArray("mark the task as done, Mark");
        // The common-word name is replaced only in name positions: a path component, after "=",
        // after "user", in quotes, before "(" or "@". In plain prose, in any case, it is left
        // alone.
        QTest::newRow("common-word user as a path component") << QByteArray("/var/lib/mark/cache")
                                                              << QByteArray("/var/lib/[user-1]/cache");
        QTest::newRow("common-word user as a field")
            << QByteArray("USER=mark pam: session opened for user mark(uid=1000) by login: 'mark'")
            << QByteArray("USER=[user-1] pam: session opened for user [user-1](uid=1000) by login: '[user-1]'");
        QTest::newRow("user before @") << QByteArray("mark@mark-pc:~$") << QByteArray("[user-1]@[host-1]:~$");
        QTest::newRow("full name") << QByteArray("GECOS Mark Ellis,,,") << QByteArray("GECOS [user-1],,,");
        // host names
        QTest::newRow("host any case, with domain") << QByteArray("Mark-PC.local mark-pc sshd") << QByteArray("[host-1].local [host-1] sshd");
        QTest::newRow("host inside a longer name") << QByteArray("mark-pc2") << QByteArray("mark-pc2");
        // bytes
        QTest::newRow("non-UTF-8 bytes kept") << QByteArray("\xff\xfe from 10.0.0.1 \xc3(\x80")
                                              << QByteArray("\xff\xfe from [ipv4-1] \xc3(\x80");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // The explicit length keeps the NUL bytes; the const char* constructor alone would stop at
        // the first one.
        QTest::newRow("NUL bytes kept") << QByteArray("a\0b 10.0.0.1\0", 14) << QByteArray("a\0b [ipv4-1]\0", 14);
    }

    void redact()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        // A fresh Redactor per row, so numbering starts at 1 in each row.
        Redactor redactor(identity());
        const QVector<Redactor::Match> matches = redactor.find(text);
        QCOMPARE(Redactor::apply(text, matches, Redactor::kAllKinds), expected);
        // Nothing switched on: the text as it was, byte for byte.
        QCOMPARE(Redactor::apply(text, matches, 0), text);
    }

    // The same value keeps its placeholder from one call to the next.
    void numberingAcrossCalls()
    {
        // One Redactor keeps its numbering across calls. The second text's first address was
        // already number 2, so it keeps that number, and three distinct values exist in all.
        Redactor redactor(identity());
        const QByteArray a("10.0.0.1 10.0.0.2");
        const QByteArray b("10.0.0.2 10.0.0.3");
        QCOMPARE(Redactor::apply(a, redactor.find(a), Redactor::kAllKinds), QByteArray("[ipv4-1] [ipv4-2]"));
        QCOMPARE(Redactor::apply(b, redactor.find(b), Redactor::kAllKinds), QByteArray("[ipv4-2] [ipv4-3]"));
        QCOMPARE(redactor.distinctValues(Redactor::IPv4), 3);
    }

    void commonWords_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("common");
        // Dictionary words in any case and names of two letters count as common; a name with
        // digits, or a two-word name, does not.
        QTest::newRow("mark") << QByteArray("mark") << true;
        QTest::newRow("Admin") << QByteArray("Admin") << true;
        QTest::newRow("two letters") << QByteArray("jo") << true;
        QTest::newRow("jdoe42") << QByteArray("jdoe42") << false;
        QTest::newRow("full name") << QByteArray("Will Smith") << false;
    }

    void commonWords()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, common);
        QCOMPARE(Redactor::isCommonWord(name), common);
    }

    // Each switch of the preview changes exactly its own kind.
    void reviewToggles_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray all("[user-1] on [host-1]: [home-1]/f [ipv4-1] [ipv6-1] [mac-1] [email-1]\n");
        // −1 leaves every kind on; every other row turns off one kind.
        QTest::newRow("all on") << -1 << all;
        QTest::newRow("user off") << int(Redactor::UserName)
                                  << QByteArray("jdoe42 on [host-1]: [home-1]/f [ipv4-1] [ipv6-1] [mac-1] [email-1]\n");
        QTest::newRow("host off") << int(Redactor::HostName)
                                  << QByteArray("[user-1] on mark-pc: [home-1]/f [ipv4-1] [ipv6-1] [mac-1] [email-1]\n");
        QTest::newRow("home off") << int(Redactor::HomePath)
                                  << QByteArray("[user-1] on [host-1]: /home/mark/f [ipv4-1] [ipv6-1] [mac-1] [email-1]\n");
        QTest::newRow("ipv4 off") << int(Redactor::IPv4)
                                  << QByteArray("[user-1] on [host-1]: [home-1]/f 192.0.2.4 [ipv6-1] [mac-1] [email-1]\n");
        QTest::newRow("ipv6 off") << int(Redactor::IPv6)
                                  << QByteArray("[user-1] on [host-1]: [home-1]/f [ipv4-1] 2001:db8::4 [mac-1] [email-1]\n");
        QTest::newRow("mac off") << int(Redactor::Mac)
                                 << QByteArray("[user-1] on [host-1]: [home-1]/f [ipv4-1] [ipv6-1] 00-1a-2b-3c-4d-5e [email-1]\n");
        QTest::newRow("email off") << int(Redactor::Email)
                                   << QByteArray("[user-1] on [host-1]: [home-1]/f [ipv4-1] [ipv6-1] [mac-1] m@x.org\n");
    }

    void reviewToggles()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, expected);
        const QByteArray text("jdoe42 on mark-pc: /home/mark/f 192.0.2.4 2001:db8::4 00-1a-2b-3c-4d-5e m@x.org\n");
        CaptureReview review(text, identity());
        // The text holds exactly one match of each kind. The home path hides the user name inside
        // it: with home off, the path returns whole, and no user placeholder appears there.
        for (int k = 0; k < Redactor::kKindCount; ++k)
            QCOMPARE(review.occurrences(Redactor::Kind(k)), 1);
        if (kind >= 0)
            review.setEnabled(Redactor::Kind(kind), false);
        QCOMPARE(review.redactedText(), expected);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("capture.txt"));
        QString error;
        // The written file must hold the same bytes as redactedText.
        QVERIFY(review.write(path, &error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
    }

    void reviewPreviewMarksAndCuts()
    {
        QByteArray text;
        for (int i = 0; i < 100; ++i)
            text += "line " + QByteArray::number(i) + " from 10.0.0." + QByteArray::number(i) + " <b>\n";
        // One hundred lines, each with its own address, so there are 100 occurrences and 100
        // distinct values.
        CaptureReview review(text, identity());
        QCOMPARE(review.occurrences(Redactor::IPv4), 100);
        QCOMPARE(review.distinctValues(Redactor::IPv4), 100);
        bool cut = false;
        const QString html = review.previewHtml(200, &cut);
        QVERIFY(cut);
        QVERIFY(html.contains(QStringLiteral("<span class=\"ipv4\">[ipv4-1]</span>")));
        QVERIFY(html.contains(QStringLiteral("&lt;b&gt;")));
        QVERIFY(!html.contains(QStringLiteral("10.0.0.")));
        QVERIFY(!html.contains(QStringLiteral("line 50 ")));
        review.setEnabled(Redactor::IPv4, false);
        QVERIFY(!review.previewHtml(200).contains(QStringLiteral("<span")));
        QVERIFY(review.previewHtml(1 << 20, &cut).contains(QStringLiteral("line 99 from 10.0.0.99")));
        QVERIFY(!cut);
    }

    void writeToMissingFolder_fails()
    {
        CaptureReview review("x", identity());
        QString error;
        // Writing does not create missing folders; it fails with an error text.
        QVERIFY(!review.write(QStringLiteral("/nonexistent-folder/x/capture.txt"), &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(RedactorTest)
#include "redactor_test.moc"
