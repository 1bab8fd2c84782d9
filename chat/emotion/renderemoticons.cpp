// SPDX-License-Identifier: GPL-3.0-or-later
//
// Build-time tool: draws the chat's emoticon images from emoticons.tsv
// (escape code, tab, emoji code point) with the system's colour emoji font
// and writes into the output folder
//   emotion_escape.txt  one escape code per line, line N for image N
//   N.png               48 x 48 image N
//   emotion.qrc         the resource file listing them under /images/emotion
// Without a colour emoji font each image is a plain face disc with the code,
// so the build still works (and says so).

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>

namespace {

constexpr int kSize = 48;
constexpr int kCanvas = 160; // drawn large, then scaled down smoothly

// Bounding box of the pixels with alpha above 8. It returns a null image when nothing visible was
// drawn (the font has no glyph for the code point), which main takes as the signal to use
// drawFallback.
QImage cropToContent(const QImage &image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 8) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    if (right < 0)
        return QImage();
    // right and bottom are inclusive, hence the +1 on width and height.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

// Draws the glyph centred on the large canvas, then crops it so that fitted scales the glyph
// itself rather than its empty margin.
QImage drawEmoji(const QString &family, uint codePoint)
{
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    QFont font(family);
    font.setPixelSize(109); // the colour font's bitmap strike size
    p.setFont(font);
    // fromUcs4 turns a code point above U+FFFF into a surrogate pair.
    p.drawText(canvas.rect(), Qt::AlignCenter, QString::fromUcs4(&codePoint, 1));
    p.end();
    return cropToContent(canvas);
}

// A disc inset 6 pixels from the canvas edge, labelled with the code minus its first character:
// "/::)" shows "::)". It is not cropped, since the disc already fills the canvas.
QImage drawFallback(const QString &code)
{
    QImage canvas(kCanvas, kCanvas, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc8, 0x8a, 0x12), 6));
    p.setBrush(QColor(0xff, 0xcc, 0x4d));
    p.drawEllipse(QRectF(6, 6, kCanvas - 12, kCanvas - 12));
    p.setPen(QColor(0x5b, 0x3a, 0x00));
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    p.setFont(font);
    p.drawText(canvas.rect(), Qt::AlignCenter, code.mid(1));
    return canvas;
}

// Scales keeping the aspect ratio and centres the result on a transparent kSize square. For
// example, a 120 x 100 crop becomes 48 x 40 and is drawn at (0, 4). A null image gives a blank
// square.
QImage fitted(const QImage &content)
{
    QImage out(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (content.isNull())
        return out;
    const QImage scaled = content.scaled(kSize, kSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter p(&out);
    p.drawImage((kSize - scaled.width()) / 2, (kSize - scaled.height()) / 2, scaled);
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QGuiApplication is constructed, so fonts can be drawn with no display present.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Expects the program name, the table and the output folder. A usage error exits with 2; every
    // other failure exits with 1.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: %s TABLE.tsv OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    QFile table(args.at(1));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QDir out(args.at(2));
    QDir().mkpath(out.path());

    QString family;
    // When several families match, the last one listed is kept.
    for (const QString &f : QFontDatabase().families()) {
        if (f.contains(QLatin1String("Color Emoji"), Qt::CaseInsensitive))
            family = f;
    }
    if (family.isEmpty())
        std::fprintf(stderr, "no colour emoji font: drawing plain emoticon discs\n");

    QByteArray escapes;
    QString qrc = QStringLiteral("<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images/emotion\">\n"
                                 "    <file>emotion_escape.txt</file>\n");
    int n = 0;
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        // Skipped lines do not advance n, so the image numbers stay contiguous.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        bool ok = false;
        // QStringList::value gives an empty string for a missing field, so a line without a tab
        // fails here with ok false instead of reading out of range.
        const uint codePoint = fields.value(1).toUInt(&ok, 16);
        const QString code = fields.value(0);
        // A line must have exactly two fields, a hexadecimal code point and a code of 3 to 10
        // characters; otherwise the whole run fails.
        if (fields.size() != 2 || !ok || code.size() < 3 || code.size() > 10) {
            std::fprintf(stderr, "bad table line: %s\n", qPrintable(line));
            return 1;
        }
        // With no emoji font, or when the glyph drew nothing, the disc is used.
        QImage image = family.isEmpty() ? QImage() : drawEmoji(family, codePoint);
        if (image.isNull())
            image = drawFallback(code);
        const QString name = QString::number(n) + QStringLiteral(".png");
        if (!fitted(image).save(out.filePath(name), "PNG", 9)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(out.filePath(name)));
            return 1;
        }
        // The code is appended only after its image is saved, so line N of emotion_escape.txt
        // names N.png, which is how loadEmoticonTable pairs them.
        escapes += code.toUtf8() + '\n';
        qrc += QStringLiteral("    <file>%1</file>\n").arg(name);
        ++n;
    }
    qrc += QStringLiteral("</qresource>\n</RCC>\n");

    // Both index files are written only after every image succeeds; any earlier failure returns
    // without writing either.
    QFile escapeFile(out.filePath(QStringLiteral("emotion_escape.txt")));
    QFile qrcFile(out.filePath(QStringLiteral("emotion.qrc")));
    if (!escapeFile.open(QIODevice::WriteOnly) || escapeFile.write(escapes) != escapes.size()
        || !qrcFile.open(QIODevice::WriteOnly) || qrcFile.write(qrc.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write the table into %s\n", qPrintable(out.path()));
        return 1;
    }
    return 0;
}
