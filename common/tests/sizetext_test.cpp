// SPDX-License-Identifier: GPL-3.0-or-later
// The four forms side by side at the edges where they part: where a unit
// steps up, how the number is cut, the last unit.
#include "common/sizetext.h"

#include <QTest>

#include <limits>

Q_DECLARE_METATYPE(SizeText::Style)

class SizeTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
};

void SizeTextTest::format_data()
{
    using SizeText::Style;
    QTest::addColumn<double>("bytes");
    QTest::addColumn<Style>("style");
    QTest::addColumn<QString>("text");

    const double kib = 1024, mib = kib * 1024, gib = mib * 1024, tib = gib * 1024;
    // 1024 itself: the compact forms step up only past it, the spaced ones at it.
    QTest::newRow("1024, attachment") << kib << Style::Attachment << "1024B";
    QTest::newRow("1024, chat") << kib << Style::ChatFile << "1024B";
    QTest::newRow("1024, one decimal") << kib << Style::OneDecimal << "1.0 KB";
    QTest::newRow("1024, rounded") << kib << Style::Rounded << "1 KB";
    // 1536: cut, six digits, one decimal, rounded up to an even 2.
    QTest::newRow("1536, attachment") << 1536.0 << Style::Attachment << "1Kb";
    QTest::newRow("1536, chat") << 1536.0 << Style::ChatFile << "1.5Kb";
    QTest::newRow("1536, one decimal") << 1536.0 << Style::OneDecimal << "1.5 KB";
    QTest::newRow("1536, rounded") << 1536.0 << Style::Rounded << "2 KB";
    QTest::newRow("2.5 KB, rounded up would be odd: cut") << 2560.0 << Style::Rounded << "2 KB";
    // The attachment form cuts at every step: just over 1024 MiB is 1Gb.
    QTest::newRow("1025 MiB, attachment") << 1025 * mib << Style::Attachment << "1Gb";
    QTest::newRow("1024 MiB + 1, attachment") << gib + 1 << Style::Attachment << "1024Mb";
    QTest::newRow("zero, attachment") << 0.0 << Style::Attachment << "0B";
    QTest::newRow("zero, rounded") << 0.0 << Style::Rounded << "0 B";
    // Last units: Gb for the compact forms, TB for the spaced ones.
    QTest::newRow("2 TiB, attachment") << 2 * tib << Style::Attachment << "2048Gb";
    QTest::newRow("2 TiB, chat") << 2 * tib << Style::ChatFile << "2048Gb";
    QTest::newRow("2048 TiB, rounded") << 2048 * tib << Style::Rounded << "2048 TB";
}

void SizeTextTest::format()
{
    QFETCH(double, bytes);
    QFETCH(SizeText::Style, style);
    QFETCH(QString, text);
    QCOMPARE(SizeText::format(static_cast<long double>(bytes), style), text);
}

QTEST_GUILESS_MAIN(SizeTextTest)
#include "sizetext_test.moc"
