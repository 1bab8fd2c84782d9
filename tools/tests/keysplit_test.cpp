// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/secretkeysplit.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// TSS_SOURCE_DIR must expand to a string literal, since it is joined to one at compile time.
const QString keysDir = QStringLiteral(TSS_SOURCE_DIR "/data/keys/");

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Waits up to 30 seconds; an abnormal end reports exit code -1, which no test accepts as success
// or as the expected failure code.
Run keysplit(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TSS_KEYSPLIT), args);
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class KeysplitTest : public QObject
{
    Q_OBJECT

private slots:
    void publicKey_givesThreeSharesThatRebuildIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("length");
        // The length column is the exact size every share line must have; 0, as in the PKCS#1 row,
        // skips that check.
        QTest::newRow("SubjectPublicKeyInfo, 2048 bits") << QStringLiteral("log-key-public.pem") << 612;
        QTest::newRow("PKCS#1") << QStringLiteral("log-key-public-pkcs1.pem") << 0;
    }
    void publicKey_givesThreeSharesThatRebuildIt()
    {
        QFETCH(QString, key);
        QFETCH(int, length);
        const Run run = keysplit({keysDir + key});
        QCOMPARE(run.exitCode, 0);
        // SkipEmptyParts drops the empty piece after the final newline, so exactly three lines
        // must remain.
        const QStringList lines = QString::fromLatin1(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // Each line starts with "3-", its own position from 1 to 3 and a dash, and has a dash
            // five characters from its end.
            QVERIFY(lines.at(i).startsWith(QStringLiteral("3-%1-").arg(i + 1)));
            QCOMPARE(lines.at(i).at(lines.at(i).size() - 5), QLatin1Char('-'));
            if (length)
                QCOMPARE(lines.at(i).size(), length);
        }
        // The rebuilt key must equal the input file byte for byte, PEM armour and line breaks
        // included.
        QCOMPARE(SecretkeySplit::recoverSecretKey(lines), readFile(keysDir + key));
        // Any three of the texts suffice, in any order.
        QCOMPARE(SecretkeySplit::recoverSecretKey({lines[2], lines[0], lines[1]}), readFile(keysDir + key));
    }

    void checkedInShares_matchProjectKey()
    {
        const QStringList lines = QString::fromLatin1(readFile(keysDir + QStringLiteral("log-key.shares")))
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // The shares file kept with the keys must rebuild the public key file beside it, so the
        // two cannot drift apart unnoticed.
        QCOMPARE(SecretkeySplit::recoverSecretKey(lines), readFile(keysDir + QStringLiteral("log-key-public.pem")));
    }

    void outputOption_writesFile()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("shares"));
        const Run run = keysplit({QStringLiteral("--output"), out, keysDir + QStringLiteral("log-key-public.pem")});
        QCOMPARE(run.exitCode, 0);
        // With --output the shares go only to the file; three newlines there mean three share
        // lines.
        QVERIFY(run.out.isEmpty());
        QCOMPARE(readFile(out).count('\n'), 3);
    }

    void unsuitableInput_fails_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("private key") << QStringList{keysDir + QStringLiteral("log-key-private.TEST-ONLY.pem")};
        QTest::newRow("not a key") << QStringList{keysDir + QStringLiteral("SharesToHeader.cmake")};
        QTest::newRow("missing file") << QStringList{keysDir + QStringLiteral("no-such-file.pem")};
    }
    void unsuitableInput_fails()
    {
        QFETCH(QStringList, args);
        const Run run = keysplit(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.out.isEmpty());
        // Every refusal exits with 1, writes nothing to standard output and reports on standard
        // error with the tool's name first.
        QVERIFY(run.err.startsWith("tss-keysplit: "));
    }
};

QTEST_GUILESS_MAIN(KeysplitTest)
#include "keysplit_test.moc"
