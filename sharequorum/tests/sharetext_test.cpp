// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/base64.h"
#include "sharequorum/crc24hasher.h"
#include "sharequorum/share.h"
#include "sharequorum/tests/exceptiontext.h"

#include <QStringList>
#include <QTest>

using namespace sharequorum;

namespace {

// String literals convert to QByteArray first, so their terminating zero is not included in the
// bytes.
std::vector<byte> bytesOf(const QByteArray &a)
{
    return std::vector<byte>(a.begin(), a.end());
}

QByteArray toQByteArray(const std::vector<byte> &v)
{
    // Copies the raw bytes back; the int cast limits this helper to data that fits a QByteArray.
    return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size()));
}

// The full text form, with the hyphens share_to_text() leaves to its caller.
QString shareText(unsigned K, byte x, const QByteArray &data, bool withCrc = true)
{
    const std::vector<byte> bytes = bytesOf(data);
    // The number parts are written in decimal, and the data in Base64 without padding.
    std::string text = std::to_string(K) + '-' + std::to_string(x) + '-' + base64_enc(bytes);
    // The CRC is computed over K, x and the data, matching what text_to_share checks.
    if (withCrc)
        text += '-' + crc24_to_text(compute_crc24(K, x, bytes));
    return QString::fromStdString(text);
}

} // namespace

class ShareTextTest : public QObject
{
    Q_OBJECT

private slots:
    void base64_roundTrips_data()
    {
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("empty") << QByteArray() << QString();
        // Base64 without padding: one byte gives two characters, two bytes give three, and three
        // bytes give four.
        QTest::newRow("1 byte, 2 chars") << QByteArray("f") << QStringLiteral("Zg");
        QTest::newRow("2 bytes, 3 chars") << QByteArray("fo") << QStringLiteral("Zm8");
        QTest::newRow("3 bytes, 4 chars") << QByteArray("foo") << QStringLiteral("Zm9v");
        QTest::newRow("6 bytes") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
        QTest::newRow("7 bytes") << QByteArray("foobarb") << QStringLiteral("Zm9vYmFyYg");
        QTest::newRow("high bits use + and /") << QByteArray("\xfb\xff\xbf", 3) << QStringLiteral("+/+/");
        // Four bytes are one full group of three plus one byte, so the output has 4 + 2 = 6
        // characters.
        QTest::newRow("zero bytes") << QByteArray(4, '\0') << QStringLiteral("AAAAAA");
    }
    void base64_roundTrips()
    {
        QFETCH(QByteArray, plain);
        QFETCH(QString, encoded);
        QCOMPARE(QString::fromStdString(base64_enc(bytesOf(plain))), encoded);
        QCOMPARE(toQByteArray(base64_dec(encoded.toStdString())), plain);
    }

    void base64_decodesShortGroups_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        // A lone character carries only 6 bits, less than a byte, so it decodes to nothing.
        QTest::newRow("lone char gives nothing") << QStringLiteral("Q") << QByteArray();
        // After the full group "Zm9v", the single leftover 'Q' is dropped.
        QTest::newRow("lone trailing char") << QStringLiteral("Zm9vQ") << QByteArray("foo");
        // "Zh" differs from the canonical "Zg" only in the four bits left over after the byte, and
        // these are ignored.
        QTest::newRow("low bits of a short group ignored") << QStringLiteral("Zh") << QByteArray("f");
        // Qt's own decoder serves as the reference for the whole alphabet: 64 characters are 16
        // full groups, which decode to 48 bytes.
        QTest::newRow("all 64 characters")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
            << QByteArray::fromBase64("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    }
    void base64_decodesShortGroups()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(toQByteArray(base64_dec(text.toStdString())), expected);
    }

    void base64_illegalCharacter_throwsDomainError_data()
    {
        QTest::addColumn<QByteArray>("text");
        // '=' is not part of the alphabet, so padding is rejected rather than skipped.
        QTest::newRow("padding") << QByteArray("Zg==");
        QTest::newRow("single =") << QByteArray("=");
        QTest::newRow("url-safe -") << QByteArray("ab-d");
        QTest::newRow("url-safe _") << QByteArray("ab_d");
        QTest::newRow("blank") << QByteArray("ab d");
        QTest::newRow("newline") << QByteArray("abcd\n");
        QTest::newRow("NUL") << QByteArray("ab\0d", 4);
        QTest::newRow("high byte") << QByteArray("ab\xc3\xa9");
        // The character check also applies to the last, partial group.
        QTest::newRow("in a trailing short group") << QByteArray("abcdA*");
    }
    void base64_illegalCharacter_throwsDomainError()
    {
        QFETCH(QByteArray, text);
        QCOMPARE(thrownBy([&] { base64_dec(text.toStdString()); }),
                 QStringLiteral("domain_error: Illegal Base64 character found"));
    }

    void crc24_knownValues_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<quint32>("crc");
        // With no input, finish() returns the starting register unchanged.
        QTest::newRow("no bytes: the initial value") << QByteArray() << quint32(0xB704CE);
        // The check value of the OpenPGP CRC-24 (RFC 4880, section 6.1).
        QTest::newRow("123456789") << QByteArray("123456789") << quint32(0x21CF02);
    }
    void crc24_knownValues()
    {
        QFETCH(QByteArray, input);
        QFETCH(quint32, crc);
        crc24hasher block;
        // process_block and process_byte must agree, so feeding the data whole or byte by byte
        // gives the same CRC.
        block.process_block(bytesOf(input));
        QCOMPARE(quint32(block.finish()), crc);
        crc24hasher bytewise;
        for (char c : input)
            bytewise.process_byte(byte(c));
        QCOMPARE(quint32(bytewise.finish()), crc);
    }

    void crc24_coversKAndNBeforeData()
    {
        crc24hasher h;
        // compute_crc24 feeds K and then x as single bytes before the data, as this hand-fed
        // hasher shows.
        h.process_byte(3);
        h.process_byte(2);
        h.process_block(bytesOf("abc"));
        QCOMPARE(compute_crc24(3, 2, bytesOf("abc")), h.finish());
        // Swapping K and x changes the CRC, so the order in which they are fed matters.
        QVERIFY(compute_crc24(3, 2, bytesOf("abc")) != compute_crc24(2, 3, bytesOf("abc")));
        // The 24 CRC bits are written as four Base64 characters of 6 bits each, so 0 becomes
        // "AAAA".
        QCOMPARE(QString::fromStdString(crc24_to_text(0x21CF02)), QStringLiteral("Ic8C"));
        QCOMPARE(QString::fromStdString(crc24_to_text(0)), QStringLiteral("AAAA"));
    }

    void shareToText_leavesHyphensToCaller()
    {
        const share s{2, bytesOf("\x01\x02\x03")};
        const std::string crc = crc24_to_text(compute_crc24(3, 2, s.data));
        // share_to_text leaves out K and x. It returns only the Base64 data, and with true it
        // appends the CRC with no separator.
        QCOMPARE(share_to_text(3, s, false), std::string("AQID"));
        QCOMPARE(share_to_text(3, s, true), "AQID" + crc);
        // Empty data without a CRC gives an empty string.
        QCOMPARE(share_to_text(3, share{2, {}}, false), std::string());
    }

    void textToShare_data()
    {
        const QString good = shareText(3, 2, "\x01\x02\x03");
        // Section 3 is everything after the third hyphen, which is the CRC text.
        const QString goodCrc = good.section(QLatin1Char('-'), 3);
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<unsigned>("K");
        QTest::addColumn<int>("x");
        QTest::addColumn<QByteArray>("data");

        const QByteArray d("\x01\x02\x03");
        QTest::newRow("with CRC") << good << QString() << 3u << 2 << d;
        // When there is no fourth part, the text is accepted without any CRC check.
        QTest::newRow("without CRC part: no check") << QStringLiteral("3-2-AQID") << QString() << 3u << 2 << d;
        // Blanks and tabs before K are skipped.
        QTest::newRow("leading blanks skipped") << QStringLiteral("  \t3-2-AQID") << QString() << 3u << 2 << d;
        // Parsing stops at the first blank after the share, so the rest of the line is ignored.
        QTest::newRow("text after the word ignored") << good + QStringLiteral(" trailing") << QString() << 3u << 2 << d;
        // Only four characters after the last hyphen are read as the CRC, and anything after them
        // is ignored.
        QTest::newRow("chars after the CRC ignored") << good + QStringLiteral("xyz") << QString() << 3u << 2 << d;
        // A share may carry no data at all.
        QTest::newRow("empty data") << QStringLiteral("3-2-") << QString() << 3u << 2 << QByteArray();
        // 255 is the largest value accepted for K and for the share number.
        QTest::newRow("K and N at 255") << shareText(255, 255, "z") << QString() << 255u << 255 << QByteArray("z");

        const QString parse = QStringLiteral("runtime_error: Parsing share error");
        // The separators after K and after the share number must both be '-'.
        QTest::newRow("+ instead of first -") << QStringLiteral("3+2-AQID") << parse << 0u << 0 << QByteArray();
        QTest::newRow("+ instead of second -") << QStringLiteral("3-2+AQID") << parse << 0u << 0 << QByteArray();
        QTest::newRow("no number") << QStringLiteral("x-2-AQID") << parse << 0u << 0 << QByteArray();
        QTest::newRow("N missing") << QStringLiteral("3-") << parse << 0u << 0 << QByteArray();
        QTest::newRow("second - missing") << QStringLiteral("3-2") << parse << 0u << 0 << QByteArray();
        QTest::newRow("empty text") << QString() << parse << 0u << 0 << QByteArray();
        // A K too large for the number type is reported as a parse error, not as an out-of-range
        // value.
        QTest::newRow("K overflows") << QStringLiteral("99999999999999999999999-2-AQID") << parse << 0u << 0 << QByteArray();

        const QString kn = QStringLiteral("runtime_error: Illegal K,N values in share");
        QTest::newRow("K 256") << QStringLiteral("256-2-AQID") << kn << 0u << 0 << QByteArray();
        QTest::newRow("N 256") << QStringLiteral("3-256-AQID") << kn << 0u << 0 << QByteArray();
        // A leading minus is read as part of the number, and the negative value then fails the
        // range check rather than the parse.
        QTest::newRow("K negative") << QStringLiteral("-3-2-AQID") << kn << 0u << 0 << QByteArray();
        QTest::newRow("N negative") << QStringLiteral("3--2-AQID") << kn << 0u << 0 << QByteArray();
        // K must be at least 1, so zero is out of range.
        QTest::newRow("K 0") << QStringLiteral("0-2-AQID") << kn << 0u << 0 << QByteArray();

        const QString len = QStringLiteral("runtime_error: encoded CRC-24 must be four characters long");
        // The CRC must have exactly four characters: three or none fail the length check before
        // any comparison.
        QTest::newRow("CRC of 3 chars") << QStringLiteral("3-2-AQID-") + goodCrc.left(3) << len << 0u << 0 << QByteArray();
        QTest::newRow("empty CRC") << QStringLiteral("3-2-AQID-") << len << 0u << 0 << QByteArray();

        QTest::newRow("CRC mismatch") << QStringLiteral("3-2-AQIE-") + goodCrc << QStringLiteral("runtime_error: CRC-24 mismatch")
                                      << 0u << 0 << QByteArray();
        // Only the share number differs here, and the mismatch shows that the CRC covers x.
        QTest::newRow("CRC of other N") << QStringLiteral("3-1-AQID-") + goodCrc << QStringLiteral("runtime_error: CRC-24 mismatch")
                                        << 0u << 0 << QByteArray();
        // A CRC that is not valid Base64 is reported as a mismatch, not as a Base64 error.
        QTest::newRow("CRC not Base64") << QStringLiteral("3-2-AQID-**=*") << QStringLiteral("runtime_error: CRC-24 mismatch")
                                        << 0u << 0 << QByteArray();

        const QString b64 = QStringLiteral("domain_error: Illegal Base64 character found");
        QTest::newRow("data ends in =") << QStringLiteral("3-2-AQI=") << b64 << 0u << 0 << QByteArray();
        // Even with a CRC present, the bad data character is what gets reported.
        QTest::newRow("data ends in = with CRC") << QStringLiteral("3-2-AQI=-") + goodCrc << b64 << 0u << 0 << QByteArray();
    }
    void textToShare()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        parsed_share parsed;
        // parsed stays default-constructed when the call throws.
        QCOMPARE(thrownBy([&] { parsed = text_to_share(text.toStdString()); }), error);
        // The expected K, x and data are only fetched and compared for rows that parse.
        if (!error.isEmpty())
            return;
        QFETCH(unsigned, K);
        QFETCH(int, x);
        QFETCH(QByteArray, data);
        QCOMPARE(parsed.K, K);
        QCOMPARE(int(parsed.value.x), x);
        QCOMPARE(toQByteArray(parsed.value.data), data);
    }

    void readSharesFrom_data()
    {
        const QString s1 = shareText(3, 1, "abcd");
        const QString s2 = shareText(3, 2, "efgh");
        const QString s3 = shareText(3, 3, "ijkl");
        const QString s4 = shareText(3, 4, "mnop");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("numbers");

        // The result lists the share numbers in the order the shares were accepted.
        QTest::newRow("exactly K") << QStringList{s1, s2, s3} << QString() << QByteArray("\1\2\3");
        QTest::newRow("list order kept") << QStringList{s3, s1, s2} << QString() << QByteArray("\3\1\2");
        // Reading stops once K shares are collected, so the fourth text (s1) is left out.
        QTest::newRow("four of threshold 3: first three used") << QStringList{s4, s2, s3, s1} << QString()
                                                             << QByteArray("\4\2\3");
        // An identical second text is skipped and does not count toward K.
        QTest::newRow("duplicate skipped") << QStringList{s1, s1, s2, s3} << QString() << QByteArray("\1\2\3");
        // Texts after the K-th accepted share are never parsed, so garbage there causes no error.
        QTest::newRow("texts after K not read") << QStringList{s1, s2, s3, QStringLiteral("garbage")} << QString()
                                                << QByteArray("\1\2\3");

        const QString notEnough = QStringLiteral("runtime_error: Not enough shares provided");
        QTest::newRow("two of threshold 3") << QStringList{s1, s2} << notEnough << QByteArray();
        // The duplicate s2 does not count, which leaves only two distinct shares for K = 3.
        QTest::newRow("three with a duplicate") << QStringList{s1, s2, s2} << notEnough << QByteArray();
        QTest::newRow("empty list") << QStringList() << notEnough << QByteArray();

        const QString incompatible = QStringLiteral("runtime_error: Incompatible shares");
        // A share with a different K, or with data of a different length, is rejected as
        // incompatible.
        QTest::newRow("other K") << QStringList{s1, shareText(2, 2, "efgh"), s3} << incompatible << QByteArray();
        QTest::newRow("other length") << QStringList{s1, shareText(3, 2, "efghi"), s3} << incompatible << QByteArray();
        // The same share number with different data is a separate error from a plain duplicate.
        QTest::newRow("same number, other data") << QStringList{s1, shareText(3, 1, "wxyz"), s3}
                                                 << QStringLiteral("runtime_error: Inconsistent share data") << QByteArray();
        // Errors from parsing a single text propagate unchanged.
        QTest::newRow("bad text propagates") << QStringList{s1, QStringLiteral("3+2-AAAA"), s3}
                                             << QStringLiteral("runtime_error: Parsing share error") << QByteArray();
    }
    void readSharesFrom()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, error);
        QFETCH(QByteArray, numbers);
        std::vector<share> shares;
        QCOMPARE(thrownBy([&] { shares = read_shares_from(texts); }), error);
        QByteArray got;
        // One byte per share records each share number, in order.
        for (const share &s : shares)
            got.append(char(s.x));
        QCOMPARE(got, numbers);
    }

    void readSecretFrom_oneBytePerCodeUnit()
    {
        // Each UTF-16 code unit gives one byte: units up to 0xFF keep their value, larger ones
        // become zero, and a surrogate pair counts as two units.
        const QString text = QStringLiteral("A\u00ff\u0100\u4e2d") + QChar(0xD83D) + QChar(0xDE00);
        QCOMPARE(toQByteArray(read_secret_from(text)), QByteArray("A\xff\0\0\0\0", 6));
        // An empty string gives an empty secret.
        QVERIFY(read_secret_from(QString()).empty());
    }
};

QTEST_GUILESS_MAIN(ShareTextTest)
#include "sharetext_test.moc"
