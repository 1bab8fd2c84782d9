// SPDX-License-Identifier: GPL-3.0-or-later
// libgfshare works over the same field (0x11D, generator 2) with the secret
// at x = 0: an independent peer whose shares ours must interoperate with.
#include "sharequorum/base64.h"
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"

#include <QRandomGenerator>
#include <QTest>

extern "C" {
#include <libgfshare.h>
}

using namespace sharequorum;

namespace {

// Has the form of libgfshare's random-fill callback and routes its coefficient bytes through the
// library's own get_random.
void fillFromDevice(unsigned char *buffer, unsigned int count)
{
    get_random(slice<byte>(buffer, count));
}

QString text(unsigned K, const share &s)
{
    // Builds the full "K-x-data-crc" text. The CRC covers K, the share number and the data, so a
    // share text only checks out with its own K and x.
    return QString::fromStdString(std::to_string(K) + '-' + std::to_string(s.x) + '-' + base64_enc(s.data) + '-'
                                  + crc24_to_text(compute_crc24(K, s.x, s.data)));
}

} // namespace

class GfsharePeerTest : public QObject
{
    Q_OBJECT

private slots:
    // libgfshare reads the callback pointer globally, so it is set once before any test slot
    // creates a context.
    void initTestCase() { gfshare_fill_rand = fillFromDevice; }

    void cases_data()
    {
        QTest::addColumn<unsigned>("K");
        QTest::addColumn<QByteArray>("numbers"); // share numbers made
        // Each entry in used is a position in numbers, not a share number. For example, 0002 picks
        // the first and third numbers.
        QTest::addColumn<QByteArray>("used");    // indexes into numbers used to recover
        QTest::addColumn<int>("length");
        QTest::newRow("K2 of 1,2,3 using 1,3") << 2u << QByteArray::fromHex("010203") << QByteArray::fromHex("0002") << 50;
        QTest::newRow("K3 of 1..5 using 5,2,4") << 3u << QByteArray::fromHex("0102030405") << QByteArray::fromHex("040103")
                                               << 1024;
        // Share numbers that neither start at 1 nor run consecutively.
        QTest::newRow("K3 sparse numbers") << 3u << QByteArray::fromHex("07c811ff") << QByteArray::fromHex("000103") << 451;
        QTest::newRow("K6 of 6") << 6u << QByteArray::fromHex("010203040506") << QByteArray::fromHex("000102030405") << 99;
    }

    void gfshareShares_recoverWithOurs_data() { cases_data(); }
    void gfshareShares_recoverWithOurs()
    {
        QFETCH(unsigned, K);
        QFETCH(QByteArray, numbers);
        QFETCH(QByteArray, used);
        QFETCH(int, length);
        // The seed depends on K, so each row gets its own reproducible secret.
        QRandomGenerator rng(42 + K);
        std::vector<byte> secret(static_cast<std::size_t>(length));
        for (byte &b : secret)
            b = byte(rng.bounded(256));

        std::vector<unsigned char> nrs(numbers.begin(), numbers.end());
        // libgfshare takes the list of share numbers up front and makes shares of the secret's
        // full length.
        gfshare_ctx *enc = gfshare_ctx_init_enc(nrs.data(), unsigned(nrs.size()), byte(K), unsigned(length));
        QVERIFY(enc);
        gfshare_ctx_enc_setsecret(enc, secret.data());
        QStringList texts;
        for (char index : used) {
            // libgfshare asks for a position in nrs, while our share records the actual x
            // coordinate taken from nrs.
            share s{nrs[std::size_t(index)], std::vector<byte>(std::size_t(length))};
            gfshare_ctx_enc_getshare(enc, byte(index), s.data.data());
            texts << text(K, s);
        }
        gfshare_ctx_free(enc);

        // Our own decoder must give back every byte of the peer's secret.
        QVERIFY(decode_secret(read_shares_from(texts)) == secret);
        // recoverSecretKey drops the last decoded byte (here a random one, not a zero), so the
        // expected result is the secret without it.
        secret.pop_back();
        const QByteArray expected(reinterpret_cast<const char *>(secret.data()), int(secret.size()));
        QCOMPARE(SecretkeySplit::recoverSecretKey(texts), expected);
    }

    void ourShares_combineWithGfshare()
    {
        QRandomGenerator rng(7);
        // K = 1 splits into shares that all equal the secret. The larger K values check real
        // interpolation against the peer.
        for (unsigned K : {1u, 2u, 3u, 5u}) {
            std::vector<byte> secret(777);
            for (byte &b : secret)
                b = byte(rng.bounded(256));
            // Our shares have the numbers 1 to K + 2, in order.
            const std::vector<share> shares = secret_share(secret, K, K + 2);
            // The last K shares, to stay clear of the trivial prefix case.
            std::vector<unsigned char> nrs;
            for (unsigned i = 2; i < K + 2; ++i)
                nrs.push_back(shares[i].x);
            // The decoder context takes the x coordinates in the same order in which the shares
            // are handed over.
            gfshare_ctx *dec = gfshare_ctx_init_dec(nrs.data(), unsigned(nrs.size()), unsigned(secret.size()));
            QVERIFY(dec);
            for (unsigned i = 2; i < K + 2; ++i)
                gfshare_ctx_dec_giveshare(dec, byte(i - 2), const_cast<unsigned char *>(shares[i].data.data()));
            std::vector<byte> recovered(secret.size());
            // extract interpolates at x = 0 and writes one secret byte per share byte.
            gfshare_ctx_dec_extract(dec, recovered.data());
            gfshare_ctx_free(dec);
            QVERIFY2(recovered == secret, qPrintable(QStringLiteral("K = %1").arg(K)));
        }
    }
};

QTEST_GUILESS_MAIN(GfsharePeerTest)
#include "gfsharepeer_test.moc"
