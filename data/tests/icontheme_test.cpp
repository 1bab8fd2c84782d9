// SPDX-License-Identifier: GPL-3.0-or-later
//
// The program looks its icons up by theme name and, when not installed, finds
// them only through the compiled-in ":/builtin-icons" copy.  A name missing from the
// resource file, an SVG that Qt's renderer cannot read (it supports far less
// than browsers and librsvg do), or an icon that comes out blank at the size
// it is shown would all only be noticed on screen, so they are caught here.

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString kIconDir = QStringLiteral(TSS_SOURCE_DIR "/data/icons/hicolor/scalable/apps");
const QString kQrcFile = QStringLiteral(TSS_SOURCE_DIR "/data/icons/icons.qrc");

QStringList g_svgMessages;
QtMessageHandler g_previousHandler = nullptr;

void collectSvgMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "qt.svg") == 0)
        g_svgMessages << message;
    g_previousHandler(type, context, message);
}

// Share of pixels that are not fully transparent, and whether they are not
// all of one colour (a single flat blob at 18 px means the details got lost).
struct Coverage
{
    double opaqueShare = 0;
    int distinctColours = 0;
};

Coverage coverageOf(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> colours;
    int opaque = 0;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) > 0) {
                ++opaque;
                colours.insert(line[x]);
            }
        }
    }
    Coverage c;
    c.opaqueShare = argb.isNull() ? 0 : double(opaque) / (argb.width() * argb.height());
    c.distinctColours = colours.size();
    return c;
}

QStringList filesOnDisk()
{
    QStringList files{QStringLiteral("hicolor/index.theme")};
    const QStringList svgs = QDir(kIconDir).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    for (const QString &svg : svgs)
        files << QStringLiteral("hicolor/scalable/apps/") + svg;
    return files;
}

} // namespace

class IconThemeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void resourceListsEveryFile();

    void themeIcon_data();
    void themeIcon();

    void svgFile_data();
    void svgFile();
};

void IconThemeTest::initTestCase()
{
    g_previousHandler = qInstallMessageHandler(collectSvgMessages);
    // Only the compiled-in theme: an icon that merely exists on this machine's
    // system theme must not make the test pass.
    QIcon::setThemeSearchPaths({QStringLiteral(":/builtin-icons")});
    QIcon::setThemeName(QStringLiteral("hicolor"));
    QVERIFY(QFile::exists(QStringLiteral(":/builtin-icons/hicolor/index.theme")));
}

void IconThemeTest::cleanupTestCase()
{
    qInstallMessageHandler(g_previousHandler);
}

void IconThemeTest::resourceListsEveryFile()
{
    QFile qrc(kQrcFile);
    QVERIFY2(qrc.open(QIODevice::ReadOnly), qPrintable(qrc.errorString()));

    QStringList listed;
    QString prefix;
    QXmlStreamReader xml(&qrc);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("qresource"))
            prefix = xml.attributes().value(QLatin1String("prefix")).toString();
        else if (xml.name() == QLatin1String("file"))
            listed << xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(prefix, QStringLiteral("/builtin-icons"));

    listed.sort();
    QStringList onDisk = filesOnDisk();
    onDisk.sort();
    QCOMPARE(listed, onDisk);
}

void IconThemeTest::themeIcon_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("shownAt");

    // Each name at the smallest size the program shows it.
    const struct {
        const char *name;
        QSize size;
    } uses[] = {
        {"tarvo-service-support", {16, 16}}, // title bar
        {"tss_auto", {19, 18}},              // navigation list
        {"tss_message", {19, 18}},
        {"tss_onlineHelp", {19, 18}},
        {"tss_connectustwo", {16, 16}},      // navigation and hotline row
        {"tss_user", {24, 24}},              // title-bar account button
        {"tss_kellmark", {110, 90}},         // sign-in page
        {"tss_success", {140, 140}},         // submitted page
        {"tss_noNet", {100, 80}},            // no-network page
        {"tss_warning", {32, 32}},           // warning dialogs
        {"tss_FAQ", {90, 90}},               // self-service tiles
        {"tss_documentCenter", {90, 90}},
        {"tss_people", {90, 90}},
        {"tss_website", {16, 16}},           // contact rows
        {"tss_mail", {16, 16}},
        {"tss_team", {16, 16}},
        {"tss_copy", {16, 16}},              // copy buttons of the contact rows
        {"tss_file", {16, 17}},              // chat tool row
        {"tss_normal", {16, 17}},
        {"tss_history", {16, 17}},
    };
    for (const auto &use : uses)
        QTest::newRow(use.name) << QString::fromLatin1(use.name) << use.size;
}

void IconThemeTest::themeIcon()
{
    QFETCH(QString, name);
    QFETCH(QSize, shownAt);

    QVERIFY2(QIcon::hasThemeIcon(name), qPrintable(name));
    const QIcon icon = QIcon::fromTheme(name);
    QVERIFY(!icon.isNull());

    const QPixmap pixmap = icon.pixmap(shownAt);
    QVERIFY(!pixmap.isNull());
    // Square artwork is fitted into the requested box, never stretched.
    const int side = qMin(shownAt.width(), shownAt.height());
    QCOMPARE(pixmap.size(), QSize(side, side));

    const Coverage c = coverageOf(pixmap.toImage());
    QVERIFY2(c.opaqueShare > 0.15, qPrintable(QString::number(c.opaqueShare)));
    QVERIFY2(c.distinctColours > 1, qPrintable(name));
}

void IconThemeTest::svgFile_data()
{
    QTest::addColumn<QString>("path");
    const QStringList svgs = QDir(kIconDir).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    QVERIFY(!svgs.isEmpty());
    for (const QString &svg : svgs)
        QTest::newRow(qPrintable(svg)) << kIconDir + QLatin1Char('/') + svg;
}

void IconThemeTest::svgFile()
{
    QFETCH(QString, path);

    g_svgMessages.clear();
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());

    // Icon themes assume square artwork; anything else is drawn smaller
    // than the space the page reserves for it.
    const QRectF box = renderer.viewBoxF();
    QVERIFY(box.width() > 0);
    QCOMPARE(box.width(), box.height());

    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.render(&painter);
    }
    // Qt's renderer skips what it does not understand (filters, masks,
    // unknown paint servers) and only says so in its log.
    QVERIFY2(g_svgMessages.isEmpty(), qPrintable(g_svgMessages.join(QLatin1Char('\n'))));

    // Nothing may touch the artboard's edge: cut-off strokes look like
    // rendering faults at every size.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int edgeInk = 0;
    for (int i = 0; i < 128; ++i) {
        edgeInk += qAlpha(argb.pixel(i, 0)) + qAlpha(argb.pixel(i, 127))
                   + qAlpha(argb.pixel(0, i)) + qAlpha(argb.pixel(127, i));
    }
    QCOMPARE(edgeInk, 0);
}

QTEST_MAIN(IconThemeTest)

#include "icontheme_test.moc"
