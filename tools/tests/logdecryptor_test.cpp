// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logencrypt.h"
#include "tools/logreader/logdecryptor.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

QByteArray keyFile(const char *name)
{
    QFile f(QStringLiteral(TSS_SOURCE_DIR "/data/keys/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray encrypted(const QByteArray &plain)
{
    // Builds a log value the client's way: the marker, then the Base64 of rsaPublicEncrypt's
    // output under the public log key.
    return "LicenseLogEncryptSign" + rsaPublicEncrypt(plain, keyFile("log-key-public.pem")).toBase64();
}

// A second key pair, made on the fly: its values must stay unreadable.
QByteArray otherPublicKey()
{
    // A fresh 2048-bit RSA pair on each run, written out as SubjectPublicKeyInfo PEM.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048));
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    const QByteArray pem(data, int(size));
    BIO_free(bio);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace

class LogDecryptorTest : public QObject
{
    Q_OBJECT

private slots:
    void decryptText_data()
    {
        const QByteArray url("https://support.example.org/api/agents?open_api_token=abc&sign=0f3e");
        const QByteArray foreign = "LicenseLogEncryptSign" + rsaPublicEncrypt("hidden", otherPublicKey()).toBase64();
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<int>("failures");
        QTest::newRow("no value") << QByteArray("plain line\n") << QByteArray("plain line\n") << 0;
        QTest::newRow("one value") << "[warning] createticker postUrl" + encrypted(url) + "\n"
                                   << "[warning] createticker postUrl" + url + "\n" << 0;
        QTest::newRow("two values, empty one") << "a " + encrypted("x") + " b " + encrypted("") + " c"
                                               << QByteArray("a x b  c") << 0;
        // 245 bytes is the most one PKCS#1 v1.5 block of a 2048-bit key carries, so per the row's
        // name the value ends in an empty piece that decryptValue appends as nothing.
        QTest::newRow("empty last piece skipped") << encrypted(QByteArray(245, 'q')) << QByteArray(245, 'q') << 0;
        QTest::newRow("several blocks") << encrypted(QByteArray(1000, 'z')) << QByteArray(1000, 'z') << 0;
        QTest::newRow("bare marker kept") << QByteArray("token LicenseLogEncryptSign\n")
                                          << QByteArray("token LicenseLogEncryptSign\n") << 0;
        // With 245-byte pieces the 497 bytes make three 256-byte blocks, 768 bytes whose Base64 is
        // 1024 letters with no "=" to stop the scan; it takes 1028 letters, maxBlocks is
        // 1028*3/4/256 = 3, and three blocks fit in 1024, so the last four letters stay as text.
        QTest::newRow("Base64 letters right after")
            << encrypted(QByteArray(2 * 245 + 7, 'm')) + "Zm9v" << QByteArray(2 * 245 + 7, 'm') + "Zm9v" << 0;
        // Every block count fails under the wrong key, so the value stays as it was and counts
        // once.
        QTest::newRow("other key: left as is") << "v=" + foreign + "\n" << "v=" + foreign + "\n" << 1;
        // 200 characters keep the 21-character marker and 179 Base64 letters; 179*3/4/256 is 0, so
        // no decryption is tried and the value counts as one failure.
        const QByteArray cut = encrypted("abc").left(200);
        QTest::newRow("cut short: left as is") << cut << cut << 1;
    }
    void decryptText()
    {
        QFETCH(QByteArray, log);
        QFETCH(QByteArray, expected);
        QFETCH(int, failures);
        const LogDecryptor decryptor(keyFile("log-key-private.TEST-ONLY.pem"));
        QVERIFY(decryptor.isValid());
        // Starting at -1 shows that decryptText writes the count even when it is 0.
        int failed = -1;
        QCOMPARE(decryptor.decryptText(log, &failed), expected);
        QCOMPARE(failed, failures);
    }

    void unusableKey_isInvalid()
    {
        // A public key is no private key and junk is no PEM at all, so neither gives the decryptor
        // a key.
        QVERIFY(!LogDecryptor(keyFile("log-key-public.pem")).isValid());
        QVERIFY(!LogDecryptor(QByteArray("junk")).isValid());
    }

    void tool_decryptsStandardInput()
    {
        QProcess p;
        // Without a log argument the tool reads standard input, line by line.
        p.start(QStringLiteral(TSS_LOGREADER),
                {QStringLiteral("--key"), QStringLiteral(TSS_SOURCE_DIR "/data/keys/log-key-private.TEST-ONLY.pem")});
        QVERIFY(p.waitForStarted());
        p.write("line1 " + encrypted("token-123") + "\nline2 " + encrypted("abc") + "\n");
        // Closing the write channel gives the tool end of input, so its read loop ends and it can
        // exit.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(30000));
        // Exit code 0 means every value was decrypted; the tool returns 3 when any stays
        // encrypted.
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardOutput(), QByteArray("line1 token-123\nline2 abc\n"));
    }
};

QTEST_GUILESS_MAIN(LogDecryptorTest)
#include "logdecryptor_test.moc"
