// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logencrypt.h"
#include "sharequorum/secretkeysplit.h"
#include "tools/logreader/logdecryptor.h"

#include <QFile>
#include <QTest>

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Prefix that encryptForLog puts before the Base64 text; the tests strip exactly this many bytes
// before decoding.
const QByteArray marker("LicenseLogEncryptSign");
constexpr int blockSize = 256; // the test keys are RSA-2048
// PKCS#1 v1.5 padding takes 11 bytes of each block, so a 256-byte block carries at most 245 plain
// bytes.
constexpr int piece = blockSize - 11;

QByteArray keyFile(const char *name)
{
    // TSS_SOURCE_DIR comes from the build; a missing key stops the whole run instead of letting
    // each test fail on empty input.
    QFile f(QStringLiteral(TSS_SOURCE_DIR "/data/keys/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test key %s", name);
    return f.readAll();
}

QByteArray spkiKey() { return keyFile("log-key-public.pem"); }
QByteArray pkcs1Key() { return keyFile("log-key-public-pkcs1.pem"); }
QByteArray privateKey() { return keyFile("log-key-private.TEST-ONLY.pem"); }

QByteArray pemOf(EVP_PKEY *key)
{
    // Writes the key as a SubjectPublicKeyInfo PEM into a memory BIO; the bytes are copied into
    // the QByteArray before BIO_free releases the memory they live in.
    BIO *bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

QByteArray ecPublicKey()
{
    // A freshly generated P-256 key is a well-formed public key that is simply not RSA.
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    const QByteArray pem = pemOf(key);
    EVP_PKEY_free(key);
    return pem;
}

// An RSA public key with a 64-bit modulus: too small for even the padding.
QByteArray toyRsaKey()
{
    // The key is assembled from modulus and exponent through the parameter builder; if
    // EVP_PKEY_fromdata fails, key stays null and an empty text is returned.
    OSSL_PARAM_BLD *bld = OSSL_PARAM_BLD_new();
    BIGNUM *n = nullptr;
    BIGNUM *e = nullptr;
    BN_hex2bn(&n, "C3A5D9E1F7B30A65");
    BN_hex2bn(&e, "010001");
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM *params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY *key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    const QByteArray pem = key ? pemOf(key) : QByteArray();
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(n);
    BN_free(e);
    return pem;
}

// Decrypts block by block, so the tests see every piece, the empty last one included.
QList<QByteArray> decryptBlocks(const QByteArray &cipher)
{
    const LogDecryptor decryptor(privateKey());
    QList<QByteArray> pieces;
    // Each 256-byte slice is one RSA block, Base64-encoded because the decryptor takes text. For
    // example, 490 bytes of plain text (two full pieces) give three blocks, the last decrypting to
    // an empty piece.
    for (int offset = 0; offset < cipher.size(); offset += blockSize) {
        bool ok = false;
        pieces << decryptor.decryptValue(cipher.mid(offset, blockSize).toBase64(), &ok);
        // A failed block gets a visible placeholder, so a comparison shows which piece failed
        // instead of an empty one that could pass as the empty last piece.
        if (!ok)
            pieces.last() = "<undecryptable>";
    }
    return pieces;
}

QByteArray makePlain(int size)
{
    QByteArray plain(size, Qt::Uninitialized);
    // Letters cycle a to z, so a piece that is missing, repeated or out of order changes the text
    // the comparison sees.
    for (int i = 0; i < size; ++i)
        plain[i] = char('a' + i % 26);
    return plain;
}

// The embedded key may be a distributor's of another size: one block of it.
int embeddedBlockSize()
{
    // Encrypting empty input gives exactly one block, so its length is the block size of the key
    // rebuilt from the embedded shares; an unusable key gives 0.
    return rsaPublicEncrypt(QByteArray(), SecretkeySplit::recoverSecretKey(logKeyShareTexts())).size();
}

bool embeddedKeyIsTestKey()
{
    QFile configured(QStringLiteral(TSS_LOG_PUBLIC_KEY_PEM));
    // True only when the configured key file can be read and equals the SPKI test key byte for
    // byte.
    return configured.open(QIODevice::ReadOnly) && configured.readAll() == spkiKey();
}

} // namespace

class LogEncryptTest : public QObject
{
    Q_OBJECT

private slots:
    void rsaPublicEncrypt_cutsIntoPieces_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("blocks");
        // Both encodings of the same key must cut the text the same way.
        const QList<QPair<const char *, QByteArray>> keys{{"SPKI", spkiKey()}, {"PKCS#1", pkcs1Key()}};
        for (const auto &[name, key] : keys) {
            // With 245 bytes per piece: 244 bytes fit in one block, and 245 fill it and force a
            // trailing empty block. 4 * 245 + 10 = 990 bytes give four full pieces plus one of 10
            // bytes, hence 5 blocks.
            QTest::addRow("%s empty: one block", name) << key << 0 << 1;
            QTest::addRow("%s one byte", name) << key << 1 << 1;
            QTest::addRow("%s k-12 bytes", name) << key << piece - 1 << 1;
            QTest::addRow("%s exactly k-11: second block empty", name) << key << piece << 2;
            QTest::addRow("%s k-10", name) << key << piece + 1 << 2;
            QTest::addRow("%s several blocks", name) << key << 4 * piece + 10 << 5;
        }
    }
    void rsaPublicEncrypt_cutsIntoPieces()
    {
        QFETCH(QByteArray, key);
        QFETCH(int, size);
        QFETCH(int, blocks);
        const QByteArray plain = makePlain(size);
        const QByteArray cipher = rsaPublicEncrypt(plain, key);
        // Every block is exactly 256 bytes of ciphertext, so the total length alone fixes the
        // block count.
        QCOMPARE(cipher.size(), blocks * blockSize);

        const QList<QByteArray> pieces = decryptBlocks(cipher);
        QCOMPARE(pieces.size(), blocks);
        // mid past the end of plain returns an empty array, which is what the empty last block
        // must decrypt to.
        for (int i = 0; i < blocks; ++i)
            QCOMPARE(pieces.at(i), plain.mid(i * piece, piece));
        // PKCS#1 v1.5 padding is randomised: the same value never gives the same text.
        QVERIFY(rsaPublicEncrypt(plain, key) != cipher);
    }

    void rsaPublicEncrypt_unusableKey_isEmpty_data()
    {
        QTest::addColumn<QByteArray>("key");
        QByteArray pkcs1Header = spkiKey();
        pkcs1Header.replace("PUBLIC KEY", "RSA PUBLIC KEY"); // SPKI body under a PKCS#1 header
        QByteArray truncated = spkiKey();
        // Cutting 40 bytes from inside the Base64 body keeps both PEM markers but breaks the key
        // data.
        truncated.remove(100, 40);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("no marker") << QByteArray("MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA");
        QTest::newRow("private key") << privateKey();
        QTest::newRow("marker, no PEM") << QByteArray("BEGIN PUBLIC KEY");
        QTest::newRow("damaged body") << truncated;
        QTest::newRow("SPKI body, PKCS#1 header") << pkcs1Header;
        QTest::newRow("EC key") << ecPublicKey();
        QTest::newRow("RSA modulus too small for padding") << toyRsaKey();
    }
    void rsaPublicEncrypt_unusableKey_isEmpty()
    {
        QFETCH(QByteArray, key);
        // Empty input must give nothing too, since with a usable key it would still yield one
        // block.
        QVERIFY(rsaPublicEncrypt("secret", key).isEmpty());
        QVERIFY(rsaPublicEncrypt(QByteArray(), key).isEmpty());
    }

    void embeddedShares_rebuildConfiguredKey()
    {
        const QStringList shares = logKeyShareTexts();
        QCOMPARE(shares.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY(shares.at(i).startsWith(QStringLiteral("3-%1-").arg(i + 1)));
        QFile configured(QStringLiteral(TSS_LOG_PUBLIC_KEY_PEM));
        QVERIFY(configured.open(QIODevice::ReadOnly));
        const QByteArray pem = configured.readAll();
        // Recovering from all three shares must give back the configured PEM byte for byte,
        // whichever key the build embeds.
        QCOMPARE(SecretkeySplit::recoverSecretKey(shares), pem);
        if (pem == spkiKey()) {
            for (const QString &s : shares)
                QCOMPARE(s.size(), 612);
        }
    }

    void encryptForLog_readableWithPrivateKey_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("token") << QByteArray("3f1c0a9e-6b7d-4c2e-9a51-0d8e7f6a5b4c");
        // A value exactly one piece long fills its block, so this row expects two blocks, the
        // second empty.
        QTest::newRow("exactly one piece") << makePlain(embeddedBlockSize() - 11);
        QTest::newRow("signed URL")
            << QByteArray("https://support.example.org/api/createticker?open_api_token=0123456789abcdef&timestamp="
                          "1700000000&nonce=8f14e45fceea167a&sign=")
                   + makePlain(600);
    }
    void encryptForLog_readableWithPrivateKey()
    {
        QFETCH(QByteArray, plain);
        const int block = embeddedBlockSize();
        QVERIFY(block > 0);
        const QByteArray line = encryptForLog(plain);
        QVERIFY(line.startsWith(marker));
        const auto decoded = QByteArray::fromBase64Encoding(line.mid(marker.size()),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        QVERIFY(decoded);
        // Worked through with 256-byte blocks: empty input gives 256 bytes, and a 245-byte value
        // gives 512.
        QCOMPARE(decoded.decoded.size(), (plain.size() / (block - 11) + 1) * block);
        // The length check holds for any embedded key; decryption needs the test private key, so
        // other builds stop after it.
        if (!embeddedKeyIsTestKey())
            QSKIP("the build embeds a distributor's key; its private half is not here");
        QCOMPARE(decryptBlocks(decoded.decoded).join(), plain);

        const LogDecryptor reader(privateKey());
        // failures starts at -1 so the comparison with 0 proves decryptText actually set it.
        int failures = -1;
        // decryptText must find the marked Base64 inside surrounding log text and put the plain
        // value back in its place, keeping the text around it.
        QCOMPARE(reader.decryptText("warning: HostNotFoundError" + line + "\n", &failures),
                 "warning: HostNotFoundError" + plain + "\n");
        QCOMPARE(failures, 0);
    }

    // Called from the API client's thread while the GUI thread may log too.
    void encryptForLog_concurrentCalls()
    {
        // Inputs have at most three digits (t * 100 + i is at most 309), so every line is the
        // marker plus one block in Base64: (256 + 2) / 3 * 4 = 344 bytes for 256-byte blocks.
        const int expectedSize = marker.size() + (embeddedBlockSize() + 2) / 3 * 4;
        std::atomic<int> bad{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&bad, t, expectedSize] {
                for (int i = 0; i < 10; ++i) {
                    const QByteArray line = encryptForLog(QByteArray::number(t * 100 + i));
                    // The counter is atomic because four threads may bump it at once; any wrong
                    // length means a call broke while the others ran.
                    if (line.size() != expectedSize)
                        ++bad;
                }
            });
        }
        for (auto &th : threads)
            th.join();
        QCOMPARE(bad.load(), 0);
    }
};

QTEST_GUILESS_MAIN(LogEncryptTest)
#include "logencrypt_test.moc"
