// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/base64.h"
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"
#include "sharequorum/tests/exceptiontext.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <numeric>

using namespace sharequorum;

namespace {

// The bytes come from the given seeded generator, so each test row reproduces the same data.
std::vector<byte> randomBytes(QRandomGenerator &rng, std::size_t n)
{
    std::vector<byte> v(n);
    for (byte &b : v)
        b = byte(rng.bounded(256));
    return v;
}

// Byte-wise Lagrange interpolation exactly as written down: the reference
// the table-driven decode_secret() must match.
std::vector<byte> referenceDecode(const std::vector<share> &shares)
{
    // The output length is taken from the first share, and an empty share set gives an empty
    // result.
    std::vector<byte> out(shares.empty() ? 0 : shares[0].data.size());
    std::vector<point> points(shares.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // The i-th byte of every share becomes one point, and interpolating these points at x = 0
        // gives the secret's i-th byte.
        for (std::size_t s = 0; s < shares.size(); ++s)
            points[s] = point{shares[s].x, shares[s].data[i]};
        out[i] = poly_interpolate(points, gf256(0)).value();
    }
    return out;
}

QString text(unsigned K, const share &s)
{
    // With true, share_to_text appends the four-character CRC straight after the Base64 data, with
    // no separator.
    std::string data = share_to_text(K, s, true);
    // Splits off the last four characters as the CRC. For example, "AQIDwxyz" becomes "AQID-wxyz",
    // and the caller adds "K-x-" in front.
    data.insert(data.size() - 4, 1, '-');
    return QString::fromStdString(std::to_string(K) + '-' + std::to_string(s.x) + '-' + data);
}

} // namespace

class SecretShareTest : public QObject
{
    Q_OBJECT

private slots:
    void splitAndDecode_roundTrip_data()
    {
        QTest::addColumn<unsigned>("K");
        QTest::addColumn<unsigned>("N");
        QTest::addColumn<int>("length");
        QTest::newRow("K1 N1") << 1u << 1u << 33;
        QTest::newRow("K1 N4") << 1u << 4u << 33;
        QTest::newRow("K2 N2") << 2u << 2u << 1;
        QTest::newRow("K2 N3") << 2u << 3u << 100;
        QTest::newRow("K3 N5") << 3u << 5u << 1000;
        // A zero-length secret must still give N shares, each with empty data.
        QTest::newRow("K3 N5 empty") << 3u << 5u << 0;
        QTest::newRow("K5 N5 (two table passes)") << 5u << 5u << 257;
        QTest::newRow("K9 N12") << 9u << 12u << 70;
        QTest::newRow("K3 N5 several chunks") << 3u << 5u << 100000;
        // 255 is the largest K and N the split accepts.
        QTest::newRow("K255 N255") << 255u << 255u << 40;
    }
    void splitAndDecode_roundTrip()
    {
        QFETCH(unsigned, K);
        QFETCH(unsigned, N);
        QFETCH(int, length);
        // The seed depends on K and N, so every row has a different but reproducible secret.
        QRandomGenerator rng(K * 1000 + N);
        const std::vector<byte> secret = randomBytes(rng, std::size_t(length));

        const std::vector<share> shares = secret_share(secret, K, N);
        QCOMPARE(shares.size(), std::size_t(N));
        for (unsigned j = 0; j < N; ++j) {
            // Shares are numbered 1 to N in order, and each has exactly as many bytes as the
            // secret.
            QCOMPARE(unsigned(shares[j].x), j + 1);
            QCOMPARE(shares[j].data.size(), secret.size());
        }
        // Several subsets of exactly K shares, in shuffled order.
        for (int round = 0; round < 4; ++round) {
            std::vector<share> subset = shares;
            // QRandomGenerator works as the random generator for std::shuffle, so the subsets are
            // reproducible too.
            std::shuffle(subset.begin(), subset.end(), rng);
            subset.resize(K);
            QVERIFY(decode_secret(subset) == secret);
        }
        // K - 1 shares fix only a polynomial of lower degree, and its value at zero matches a
        // given byte only by chance. Requiring 16 or more bytes makes a full match too unlikely to
        // make the test flaky.
        if (K >= 2 && length >= 16)
            QVERIFY(decode_secret(std::vector<share>(shares.begin(), shares.begin() + K - 1)) != secret);
    }

    void split_usesFreshCoefficients()
    {
        // A constant secret, so that any difference between splits can only come from the random
        // coefficients.
        const std::vector<byte> secret(64, 0x5A);
        // Every share, drawn or computed, changes from one split to the next.
        for (unsigned K : {2u, 3u}) {
            const std::vector<share> a = secret_share(secret, K, 5);
            const std::vector<share> b = secret_share(secret, K, 5);
            for (unsigned j = 0; j < 5; ++j) {
                QVERIFY2(a[j].data != b[j].data, qPrintable(QStringLiteral("K %1, share %2").arg(K).arg(j + 1)));
                // With K of 2 or more, a share must not simply repeat the secret.
                QVERIFY(a[j].data != secret);
            }
        }
        // With K = 1 the polynomial is constant: every share is the secret.
        for (const share &s : secret_share(secret, 1, 3))
            QVERIFY(s.data == secret);
    }

    void split_illegalParameters_data()
    {
        QTest::addColumn<unsigned>("K");
        QTest::addColumn<unsigned>("N");
        // Together these rows fix the legal range as 1 to 255 for K and K to 255 for N.
        QTest::newRow("K 0") << 0u << 3u;
        QTest::newRow("K 256") << 256u << 256u;
        QTest::newRow("N 256") << 3u << 256u;
        // Fewer shares than the threshold could never recover the secret, so this case is rejected
        // too.
        QTest::newRow("N below K") << 3u << 2u;
        QTest::newRow("N 0") << 1u << 0u;
    }
    void split_illegalParameters()
    {
        QFETCH(unsigned, K);
        QFETCH(unsigned, N);
        const std::vector<byte> secret{1, 2, 3};
        QCOMPARE(thrownBy([&] { secret_share(secret, K, N); }),
                 QStringLiteral("runtime_error: Illegal K/N parameters"));
    }

    // Random x coordinates (not just 1..N) and share counts on both sides of
    // the kernel's four-rows-per-pass grouping.
    void decode_equalsBytewiseInterpolation_data()
    {
        QTest::addColumn<int>("count");
        // The counts fall below, on and just past multiples of four, to exercise full and partial
        // passes of the kernel.
        for (int count : {1, 2, 3, 4, 5, 8, 9, 17})
            QTest::newRow(qPrintable(QString::number(count))) << count;
    }
    void decode_equalsBytewiseInterpolation()
    {
        QFETCH(int, count);
        QRandomGenerator rng(static_cast<quint32>(count));
        for (int round = 0; round < 20; ++round) {
            // iota from 1 fills xs with 1 to 255, and the shuffle makes the first count entries
            // distinct random nonzero x coordinates.
            std::vector<byte> xs(255);
            std::iota(xs.begin(), xs.end(), byte(1));
            std::shuffle(xs.begin(), xs.end(), rng);
            std::vector<share> shares(static_cast<std::size_t>(count));
            // bounded(1, 300) excludes its upper bound, so shares are 1 to 299 bytes long.
            const std::size_t length = rng.bounded(1, 300);
            for (int i = 0; i < count; ++i)
                shares[i] = share{xs[i], randomBytes(rng, length)};
            // The shares are random bytes, not the output of a split, but decoding must still
            // equal plain interpolation byte by byte.
            QVERIFY(decode_secret(shares) == referenceDecode(shares));
        }
    }

    void decode_badShareSets()
    {
        // No shares decode to an empty secret without an error.
        QVERIFY(decode_secret(std::vector<share>{}).empty());
        const std::vector<share> duplicate{share{1, {7, 8}}, share{1, {7, 8}}};
        // Two shares with the same x make interpolation divide by zero.
        QCOMPARE(thrownBy([&] { decode_secret(duplicate); }), QStringLiteral("domain_error: division by zero"));
        const std::vector<share> uneven{share{1, {7, 8}}, share{2, {7}}};
        // Shares of different lengths are rejected as incompatible before any byte is
        // interpolated.
        QCOMPARE(thrownBy([&] { decode_secret(uneven); }), QStringLiteral("runtime_error: Incompatible shares"));
    }

    void recoverSecretKey_fourByteSecret_dropsTerminatingByte()
    {
        const std::vector<byte> secret{'k', 'e', 'y', 0};
        const std::vector<share> shares = secret_share(secret, 2, 3);
        // Shares 1 and 3, so the middle share is not needed.
        const QStringList texts{text(2, shares[0]), text(2, shares[2])};
        // recoverSecretKey drops the final zero, while decode_secret keeps all four bytes.
        QCOMPARE(SecretkeySplit::recoverSecretKey(texts), QByteArray("key"));
        QVERIFY(decode_secret(read_shares_from(texts)) == secret);
    }

    void recoverSecretKey_shareLists_data()
    {
        const QByteArray pem("-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA\n-----END PUBLIC KEY-----\n");
        std::vector<byte> secret(pem.begin(), pem.end());
        // The appended zero is the byte that recoverSecretKey drops, so the expected value is the
        // PEM text alone.
        secret.push_back(0);
        const std::vector<share> s = secret_share(secret, 3, 5);
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("error");
        QTest::newRow("1 2 3") << QStringList{text(3, s[0]), text(3, s[1]), text(3, s[2])} << pem << QString();
        QTest::newRow("5 3 1") << QStringList{text(3, s[4]), text(3, s[2]), text(3, s[0])} << pem << QString();
        // The repeated s[3] counts once, so s[3], s[1] and s[4] reach K = 3 before the fourth text
        // is ever parsed.
        QTest::newRow("four: the first three distinct used")
            << QStringList{text(3, s[3]), text(3, s[3]), text(3, s[1]), text(3, s[4]), QStringLiteral("not read")}
            << pem << QString();
        // Two shares are fewer than K = 3, so recovery fails.
        QTest::newRow("only two") << QStringList{text(3, s[0]), text(3, s[1])} << QByteArray()
                                  << QStringLiteral("runtime_error: Not enough shares provided");
        QString damaged = text(3, s[1]);
        // Position 10 lies inside the Base64 data after "3-2-". Swapping between 'A' and 'B'
        // always changes the character, which turns the CRC check into a mismatch.
        damaged[10] = damaged[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        QTest::newRow("damaged share rejected") << QStringList{text(3, s[0]), damaged, text(3, s[2])} << QByteArray()
                                                << QStringLiteral("runtime_error: CRC-24 mismatch");
        // Texts without a CRC carry empty data, and recovery gives an empty result without an
        // error even though there is no byte to drop.
        QTest::newRow("empty data") << QStringList{QStringLiteral("2-1-"), QStringLiteral("2-2-")} << QByteArray()
                                    << QString();
    }
    void recoverSecretKey_shareLists()
    {
        QFETCH(QStringList, texts);
        QFETCH(QByteArray, expected);
        QFETCH(QString, error);
        QByteArray got;
        // On error the assignment never happens, so got stays empty, as the error rows expect.
        QCOMPARE(thrownBy([&] { got = SecretkeySplit::recoverSecretKey(texts); }), error);
        QCOMPARE(got, expected);
    }

    void getRandom_fillsWholeBuffer()
    {
        std::vector<byte> buffer(1 << 16, 0);
        get_random(buffer);
        // 64 KiB of zeros, or a run of 64 zeros at the end, would mean a short read.
        QVERIFY(std::count(buffer.begin(), buffer.end(), byte(0)) < 1024);
        QVERIFY(std::any_of(buffer.end() - 64, buffer.end(), [](byte b) { return b != 0; }));
        // An empty slice must return without error.
        get_random(slice<byte>());
    }
};

QTEST_GUILESS_MAIN(SecretShareTest)
#include "secretshare_test.moc"
