// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/gf256.h"
#include "sharequorum/share.h"
#include "sharequorum/slice.h"
#include "sharequorum/tests/exceptiontext.h"

#include <QTest>

#include <thread>
#include <vector>

using namespace sharequorum;

namespace {

// Carry-less "Russian peasant" product reduced by 0x11D: an independent
// reference that does not share the library's tables.
byte slowMul(byte a, byte b)
{
    unsigned x = a;
    unsigned y = b;
    unsigned r = 0;
    while (y) {
        // Each set bit of b adds (XORs) the current shifted copy of a into the product, as in long
        // multiplication without carries.
        if (y & 1)
            r ^= x;
        x <<= 1;
        // The shift is reduced as soon as it reaches bit 8, so x stays below 256. For example,
        // 0x80 shifted once is 0x100, and XOR with 0x11D gives 0x1D, the value the exp(8) row
        // expects.
        if (x & 0x100)
            x ^= 0x11D;
        y >>= 1;
    }
    return byte(r);
}

} // namespace

class Gf256Test : public QObject
{
    Q_OBJECT

private slots:
    // Runs first on purpose: the tables are built lazily, and the first uses
    // may come from several threads at once.
    void firstUse_fromManyThreads_isConsistent()
    {
        std::vector<std::thread> threads;
        // Each thread writes only its own element of failures, so the counters need no lock.
        std::vector<int> failures(8, 0);
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &failures] {
                // For every nonzero a, the product a * (t + 1) divided by (t + 1) must give a
                // back, so each thread checks a different divisor.
                for (unsigned a = 1; a < 256; ++a)
                    if ((gf256(byte(a)) * gf256(byte(t + 1)) / gf256(byte(t + 1))).value() != a)
                        ++failures[t];
            });
        }
        for (auto &th : threads)
            th.join();
        for (int f : failures)
            QCOMPARE(f, 0);
    }

    void exp_matchesPowersOfTwo_data()
    {
        QTest::addColumn<unsigned>("n");
        QTest::addColumn<int>("expected");
        QTest::newRow("0") << 0u << 1;
        QTest::newRow("1") << 1u << 2;
        QTest::newRow("7") << 7u << 0x80;
        // 2 to the 8th is 0x100, which no longer fits a byte, and XOR with 0x11D leaves 0x1D.
        QTest::newRow("8 wraps by 0x11D") << 8u << 0x1D;
        QTest::newRow("254") << 254u << 0x8E;
        // These rows expect exp to repeat with period 255: 256 is 255 + 1, and 255 * 1000 + 8
        // reduces to 8, so it matches the row for 8.
        QTest::newRow("255 is 1 again") << 255u << 1;
        QTest::newRow("256 is 2 again") << 256u << 2;
        QTest::newRow("large n") << 255u * 1000u + 8u << 0x1D;
    }
    void exp_matchesPowersOfTwo()
    {
        QFETCH(unsigned, n);
        QFETCH(int, expected);
        QCOMPARE(int(gf256::exp(n).value()), expected);
    }

    void exp_generatesEveryNonZeroElementOnce()
    {
        // Counts how often each byte value occurs among exp(0) to exp(254). A generator of the
        // nonzero elements must hit each of 1 to 255 exactly once and never hit 0.
        std::vector<int> seen(256, 0);
        for (unsigned i = 0; i < 255; ++i)
            ++seen[gf256::exp(i).value()];
        QCOMPARE(seen[0], 0);
        for (int v = 1; v < 256; ++v)
            QCOMPARE(seen[v], 1);
    }

    void log_invertsExp()
    {
        // log must return the exponent itself, in the range 0 to 254, not just some exponent that
        // gives the same power.
        for (unsigned i = 0; i < 255; ++i)
            QCOMPARE(unsigned(log(gf256::exp(i))), i);
    }

    void mulDiv_agreeWithReferenceOverWholeField()
    {
        for (unsigned a = 0; a < 256; ++a) {
            for (unsigned b = 0; b < 256; ++b) {
                // Covers the whole 256 by 256 table, the zero rows and columns included, against
                // the table-free slowMul.
                const gf256 p = gf256(byte(a)) * gf256(byte(b));
                if (p.value() != slowMul(byte(a), byte(b)))
                    QFAIL(qPrintable(QStringLiteral("%1 * %2").arg(a).arg(b)));
                // Division is checked only for a nonzero b, because dividing by zero throws (see
                // errors_haveKindAndText).
                if (b != 0 && (p / gf256(byte(b))).value() != a)
                    QFAIL(qPrintable(QStringLiteral("%1 * %2 / %2").arg(a).arg(b)));
            }
        }
        // Zero divided by a nonzero value is zero and does not throw.
        QCOMPARE((gf256(0) / gf256(7)).value(), byte(0));
        gf256 v(3);
        v *= gf256(7);
        v /= gf256(7);
        QCOMPARE(v.value(), byte(3));
        // Addition and subtraction are both XOR in a field of characteristic two: 0x53 XOR 0xCA is
        // 0x99.
        QCOMPARE((gf256(0x53) + gf256(0xCA)).value(), byte(0x99));
        QCOMPARE((gf256(0x53) - gf256(0xCA)).value(), byte(0x99));
    }

    void errors_haveKindAndText()
    {
        QCOMPARE(thrownBy([] { log(gf256(0)); }), QStringLiteral("domain_error: Logarithm of zero"));
        QCOMPARE(thrownBy([] { gf256(5) / gf256(0); }), QStringLiteral("domain_error: division by zero"));
        // Zero over zero throws as well, unlike 0 / 7, which gives zero.
        QCOMPARE(thrownBy([] { gf256(0) / gf256(0); }), QStringLiteral("domain_error: division by zero"));
        QCOMPARE(thrownBy([] { gf256 v(1); v /= gf256(0); }), QStringLiteral("domain_error: division by zero"));
    }

    void poly_evaluateAndInterpolateAgree()
    {
        // p(x) = 0x42 + 0x17 x + 0xA0 x^2
        const std::vector<gf256> coeff{gf256(0x42), gf256(0x17), gf256(0xA0)};
        // At x = 0 only the constant term is left. At x = 1 every power is 1, so the value is the
        // XOR of all the coefficients.
        QCOMPARE(poly_evaluate(coeff, gf256(0)).value(), byte(0x42));
        QCOMPARE(poly_evaluate(coeff, gf256(1)).value(), byte(0x42 ^ 0x17 ^ 0xA0));
        // An empty coefficient list evaluates to zero at any x.
        QCOMPARE(poly_evaluate(std::vector<gf256>{}, gf256(9)).value(), byte(0));

        std::vector<point> points;
        // Three points fix a polynomial of degree two, so interpolating through them must
        // reproduce p at all 256 values of x.
        for (byte x : {byte(3), byte(200), byte(77)})
            points.push_back(point{x, poly_evaluate(coeff, gf256(x)).value()});
        for (unsigned x = 0; x < 256; ++x)
            QCOMPARE(poly_interpolate(points, gf256(byte(x))), poly_evaluate(coeff, gf256(byte(x))));
        // An empty point set interpolates to zero.
        QCOMPARE(poly_interpolate(std::vector<point>{}, gf256(0)).value(), byte(0));

        // A second point at x = 200 repeats an x coordinate, and the test expects interpolation to
        // fail with the field's division error.
        points.push_back(point{200, 1});
        QCOMPARE(thrownBy([&] { poly_interpolate(points, gf256(0)); }),
                 QStringLiteral("domain_error: division by zero"));
    }

    void slice_emptyTake_throwsLogicError()
    {
        const std::vector<byte> bytes{1, 2};
        // The slice views the vector's bytes, and pop_front returns the front byte and moves past
        // it.
        slice<const byte> s(bytes);
        QCOMPARE(s.pop_front(), byte(1));
        QCOMPARE(s.front(), byte(2));
        QCOMPARE(s.pop_front(), byte(2));
        QVERIFY(s.empty());
        QCOMPARE(thrownBy([&] { s.pop_front(); }), QStringLiteral("logic_error: slice already empty"));
        // A default-constructed slice is empty, so front() throws the same logic_error as
        // pop_front().
        QCOMPARE(thrownBy([] { slice<const point>().front(); }),
                 QStringLiteral("logic_error: slice already empty"));
    }

};

QTEST_GUILESS_MAIN(Gf256Test)
#include "gf256_test.moc"
