// SPDX-License-Identifier: GPL-3.0-or-later
// The pages' decisions without widgets: the organisation file, which
// addresses open, which stored QR image is shown and which downloads run.
#include "common/tests/messagecapture.h"
#include "pages/contactchannels.h"
#include "pages/organisation.h"
#include "pages/selfsupportlinks.h"
#include "pages/weblinks.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

// Registers the download type with Qt's meta-type system so that QList<Download> can serve as a
// QTest data column in plannedDownloads_data.
Q_DECLARE_METATYPE(ContactChannels::Download)

namespace {

// "relative/path" -> what to write there: "png" a real image, anything else
// that text (which no image reader accepts); a trailing "/" makes a folder.
void writeFixture(const QString &root, const QStringList &entries)
{
    // Each entry splits at its first colon. The part before it is the path under root, and
    // everything after it is the kind. For example, "OS-D-I/2-Beta.png:not an image" writes the
    // text "not an image" to OS-D-I/2-Beta.png. An entry without a colon gets an empty kind and so
    // an empty file.
    for (const QString &entry : entries) {
        const QString path = root + QLatin1Char('/') + entry.section(QLatin1Char(':'), 0, 0);
        const QString kind = entry.section(QLatin1Char(':'), 1);
        if (path.endsWith(QLatin1Char('/'))) {
            // A failing QVERIFY here marks the test failed but returns only from this helper, so
            // the calling test function goes on to its own comparisons.
            QVERIFY(QDir().mkpath(path));
            continue;
        }
        // Parent folders are made first, so nested entries need no separate folder entry.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        if (kind == QLatin1String("png")) {
            // Any small filled image will do; only its being a readable PNG matters to the rows.
            QImage image(20, 20, QImage::Format_RGB32);
            image.fill(Qt::darkBlue);
            QVERIFY(image.save(path, "PNG"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(kind.toUtf8());
        }
    }
}

} // namespace

// QTest runs the private slots in declaration order. Each X_data slot supplies rows and X runs
// once per row, with cleanup called after every row.
class PageLogicTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void organisationFile_data();
    void organisationFile();
    void organisationFile_shippedExampleIsComplete();

    void edition_data();
    void edition();
    void documentUrl_missingEditionFallsBackToEnglish();
    void moreUrl_data();
    void moreUrl();
    void webAddress_data();
    void webAddress();
    void mailto_data();
    void mailto();

    void chooseQRCode_data();
    void chooseQRCode();
    void plannedDownloads_data();
    void plannedDownloads();
};

void PageLogicTest::initTestCase()
{
    // Checked once before any test, since later rows write into ContactChannels::qrRoot() and
    // cleanup deletes it recursively.
    TSS_REQUIRE_SANDBOX();
}

void PageLogicTest::cleanup()
{
    // Because this runs after every data row, each chooseQRCode row starts with no QR root, and
    // one row's fixture files cannot decide another row's choice.
    QDir(ContactChannels::qrRoot()).removeRecursively();
}

void PageLogicTest::organisationFile_data()
{
    // The "<missing>" marker makes organisationFile skip writing, so load finds no file at all.
    // The "empty file" row, by contrast, writes zero bytes and expects the JSON error.
    QTest::addColumn<QByteArray>("content");   // "<missing>": no file at all
    QTest::addColumn<QString>("hotline");
    QTest::addColumn<QString>("websiteUrl");
    QTest::addColumn<QString>("privacyEn");
    // The warning text is matched as a substring of the single captured warning, not compared
    // whole.
    QTest::addColumn<QString>("warning");      // part of the one expected warning; empty: none

    // The padded hotline is expected back trimmed, and the extra "unknown" key must not cause a
    // warning.
    const QByteArray good = R"({"hotline": " +1 555 0100 ", "email": "help@example.org",
        "website": {"text": "www.example.org", "url": "https://www.example.org/"},
        "privacy_policy": {"en": "https://example.org/p/en", "zh-CN": "https://example.org/p/cn"},
        "unknown": 1})";
    QTest::newRow("complete, values trimmed, unknown keys ignored")
        << good << "+1 555 0100" << "https://www.example.org/" << "https://example.org/p/en" << QString();
    QTest::newRow("missing file") << QByteArray("<missing>") << QString() << QString() << QString() << "is missing";
    QTest::newRow("broken JSON") << QByteArray(R"({"hotline": "1",)") << QString() << QString() << QString()
                                 << "is not valid JSON";
    QTest::newRow("not an object") << QByteArray(R"(["hotline"])") << QString() << QString() << QString()
                                   << "does not hold a JSON object";
    QTest::newRow("empty file") << QByteArray() << QString() << QString() << QString() << "is not valid JSON";
    // A number where text is expected empties only the hotline: website.url is still read, and
    // exactly one warning names the field.
    QTest::newRow("wrong type only empties that value")
        << QByteArray(R"({"hotline": 5550100, "website": {"url": "https://e.org/"}})") << QString()
        << "https://e.org/" << QString() << "hotline is not a text";
    // A plain string for privacy_policy leaves the hotline loaded but no editions, so the English
    // lookup yields an empty string.
    QTest::newRow("editions not an object")
        << QByteArray(R"({"hotline": "1", "privacy_policy": "https://e.org/p"})") << "1" << QString() << QString()
        << "privacy_policy is not an object";
}

void PageLogicTest::organisationFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, hotline);
    QFETCH(QString, websiteUrl);
    QFETCH(QString, privacyEn);
    QFETCH(QString, warning);

    TssTest::ScopedTempDir dir;
    const QString path = dir.path() + QStringLiteral("/org.json");
    if (content != "<missing>") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Constructed before load, as the warnings checked below are those that load emits.
    MessageCapture capture;
    const Organisation org = Organisation::load(path);
    QCOMPARE(org.hotline, hotline);
    QCOMPARE(org.websiteUrl, websiteUrl);
    QCOMPARE(org.privacyPolicy.value(QStringLiteral("en")), privacyEn);
    const QStringList warnings = capture.warnings();
    if (warning.isEmpty()) {
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
    } else {
        // Exactly one warning is required, so a file with one fault must not also raise follow-on
        // warnings.
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().contains(warning), qPrintable(warnings.first()));
    }
}

void PageLogicTest::organisationFile_shippedExampleIsComplete()
{
    MessageCapture capture;
    // Reads the example organisation file from the source tree's data/ini folder instead of a
    // fixture.
    const Organisation org = Organisation::load(TssTest::sourceDir() + QStringLiteral("/data/ini/")
                                                + Organisation::fileName());
    QVERIFY(capture.warnings().isEmpty());
    for (const QString &text : {org.hotline, org.email, org.websiteText})
        QVERIFY(!text.isEmpty());
    QVERIFY(WebLinks::mailtoUrl(org.email).isValid());
    // Five single addresses plus two documents in each of six editions give 17. A missing edition
    // still adds an empty string from value(), which isWebAddress rejects, so gaps fail in the
    // loop below.
    QStringList addresses{org.websiteUrl, org.officialAccountUrl, org.documentCenterUrl, org.faqUrl,
                          org.defaultServiceUrl};
    // The two documents in all six editions.
    for (const char *edition : {"zh-CN", "zh-TW", "zh-HK", "bo-CN", "ug-CN", "en"}) {
        addresses << org.privacyPolicy.value(QLatin1String(edition)) << org.serviceAgreement.value(QLatin1String(edition));
    }
    QCOMPARE(addresses.size(), 17);
    for (const QString &address : qAsConst(addresses))
        QVERIFY2(WebLinks::isWebAddress(address), qPrintable(address));
    // The size checks also rule out editions beyond the six listed.
    QCOMPARE(org.privacyPolicy.size(), 6);
    QCOMPARE(org.serviceAgreement.size(), 6);
}

void PageLogicTest::edition_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("edition");
    // Only an exact match of one of the five regional tags keeps it. Anything else falls back to
    // "en", including other English regions, zh-SG, bare "zh", the underscore form, lower case and
    // an empty language.
    QTest::newRow("zh-CN") << "zh-CN" << "zh-CN";
    QTest::newRow("zh-TW") << "zh-TW" << "zh-TW";
    QTest::newRow("zh-HK") << "zh-HK" << "zh-HK";
    QTest::newRow("bo-CN") << "bo-CN" << "bo-CN";
    QTest::newRow("ug-CN") << "ug-CN" << "ug-CN";
    QTest::newRow("en-SG") << "en-SG" << "en";
    QTest::newRow("en-US") << "en-US" << "en";
    QTest::newRow("zh-SG, Singapore Chinese") << "zh-SG" << "en";
    QTest::newRow("bare zh") << "zh" << "en";
    QTest::newRow("underscore form is not the same") << "zh_CN" << "en";
    QTest::newRow("case matters") << "zh-cn" << "en";
    QTest::newRow("no language") << "" << "en";
}

void PageLogicTest::edition()
{
    QFETCH(QString, language);
    QFETCH(QString, edition);
    QCOMPARE(SelfSupportLinks::edition(language), edition);

    QHash<QString, QString> editions;
    for (const char *e : {"zh-CN", "zh-TW", "zh-HK", "bo-CN", "ug-CN", "en"})
        editions.insert(QLatin1String(e), QStringLiteral("https://example.org/") + QLatin1String(e));
    QCOMPARE(SelfSupportLinks::documentUrl(editions, language), QStringLiteral("https://example.org/") + edition);
}

void PageLogicTest::documentUrl_missingEditionFallsBackToEnglish()
{
    // bo-CN is a known edition but absent from this hash, so English is used. With no editions at
    // all the result is an empty string.
    const QHash<QString, QString> editions{{QStringLiteral("en"), QStringLiteral("https://e.org/en")}};
    QCOMPARE(SelfSupportLinks::documentUrl(editions, QStringLiteral("bo-CN")), QStringLiteral("https://e.org/en"));
    QCOMPARE(SelfSupportLinks::documentUrl({}, QStringLiteral("bo-CN")), QString());
}

void PageLogicTest::moreUrl_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("expected");
    const QString fallback = QStringLiteral("https://default.example.org/");
    QTest::newRow("https") << "https://more.example.org/a" << "https://more.example.org/a";
    QTest::newRow("plain http keeps the default") << "http://more.example.org/a" << fallback;
    QTest::newRow("empty keeps the default") << "" << fallback;
    QTest::newRow("upper-case scheme keeps the default") << "HTTPS://more.example.org/" << fallback;
    QTest::newRow("file keeps the default") << "file:///etc/passwd" << fallback;
}

void PageLogicTest::moreUrl()
{
    QFETCH(QString, server);
    QFETCH(QString, expected);
    QCOMPARE(SelfSupportLinks::moreUrl(QStringLiteral("https://default.example.org/"), server), expected);
}

void PageLogicTest::webAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    // Accepted are http and https addresses with a host. Empty text, no scheme, file, script,
    // other programs' schemes, a host-less https and mailto are all rejected.
    QTest::newRow("https") << "https://www.example.org/support" << true;
    QTest::newRow("http") << "http://www.example.org/" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("no scheme") << "www.example.org" << false;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("script") << "javascript:alert(1)" << false;
    QTest::newRow("other program's scheme") << "steam://run/1" << false;
    QTest::newRow("https without host") << "https:///etc/passwd" << false;
    QTest::newRow("mail") << "mailto:support@example.org" << false;
}

void PageLogicTest::webAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, opens);
    QCOMPARE(WebLinks::isWebAddress(address), opens);
    // openWebAddress is only called where it must refuse. Each refusal must return false with
    // exactly one warning starting "refused to open".
    if (!opens) {
        MessageCapture capture;
        QVERIFY(!WebLinks::openWebAddress(address));
        QCOMPARE(capture.warnings().size(), 1);
        QVERIFY(capture.warnings().first().startsWith(QLatin1String("refused to open")));
    }
}

void PageLogicTest::mailto_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("url");
    // An empty QUrl is expected, serialising to an empty string, for empty input, an added query
    // part, two comma-separated recipients and a name without an at sign.
    QTest::newRow("plain") << "support@example.org" << "mailto:support@example.org";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("header injection") << "a@example.org?bcc=b@example.org" << "";
    QTest::newRow("two recipients") << "a@example.org,b@example.org" << "";
    QTest::newRow("no at sign") << "support" << "";
}

void PageLogicTest::mailto()
{
    QFETCH(QString, email);
    QFETCH(QString, url);
    QCOMPARE(WebLinks::mailtoUrl(email).toString(), url);
}

void PageLogicTest::chooseQRCode_data()
{
    // Entries use the "path:kind" form of writeFixture, relative to ContactChannels::qrRoot().
    QTest::addColumn<QStringList>("stored");   // under the QR root, see writeFixture
    QTest::addColumn<QString>("path");
    // Stored as int, since the enum itself is not registered for QTest data.
    QTest::addColumn<int>("kind");             // ContactChannels::QRChoice::Kind
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("image");        // file shown, relative to the root; empty: none

    using Choice = ContactChannels::QRChoice;
    // Within the category folder, the code whose name starts "2-" is preferred over the others.
    QTest::newRow("second code of the category")
        << QStringList{"OS-Desktop-Install/1-Helper.png:png", "OS-Desktop-Install/2-WeChat.png:png",
                       "OS-Desktop-Install/3-Mail.png:png"}
        << "OS-Desktop-Install" << int(Choice::Code) << "WeChat" << "OS-Desktop-Install/2-WeChat.png";
    QTest::newRow("only a first code: that one, never the previous category's")
        << QStringList{"Hardware-Velka Notebooks-Battery and Power/1-Velka Service Centre.png:png",
                       "Hardware-Velka Notebooks-Display/2-Support Agent.png:png"}
        << "Hardware-Velka Notebooks-Battery and Power" << int(Choice::Code) << "Velka Service Centre"
        << "Hardware-Velka Notebooks-Battery and Power/1-Velka Service Centre.png";
    // Without a "2-" code, the first image in name order wins. Names compare as text, not numbers,
    // so "12-Other" sorts before "20-x" and "3-Mail".
    QTest::newRow("no second code: the first by name")
        << QStringList{"OS-D-I/3-Mail.png:png", "OS-D-I/12-Other.png:png", "OS-D-I/20-x.png:png"} << "OS-D-I"
        << int(Choice::Code) << "Other" << "OS-D-I/12-Other.png";
    QTest::newRow("a second code that is no image: the first that is")
        << QStringList{"OS-D-I/1-Alpha.png:png", "OS-D-I/2-Beta.png:not an image"} << "OS-D-I" << int(Choice::Code)
        << "Alpha" << "OS-D-I/1-Alpha.png";
    // Both names start with "2-", but Alpha holds text and is skipped. Beta holds PNG data under a
    // .jpg name and is accepted, so the content decides, not the extension.
    QTest::newRow("a file that is no image is passed over")
        << QStringList{"OS-D-I/2-Alpha.png:not an image", "OS-D-I/2-Beta.jpg:png"} << "OS-D-I" << int(Choice::Code)
        << "Beta" << "OS-D-I/2-Beta.jpg";
    // A case-sensitive order would put "B" before "a"; picking "a" shows the comparison ignores
    // case.
    QTest::newRow("names compare without case")
        << QStringList{"OS-D-I/2-B.png:png", "OS-D-I/2-a.png:png"} << "OS-D-I" << int(Choice::Code) << "a"
        << "OS-D-I/2-a.png";
    // "2-We-Chat.v2.png" splits at hyphens into "2", "We-Chat.v2.png"... and the second part is
    // cut at its first dot, giving "We".
    QTest::newRow("caption is the second part up to its first dot")
        << QStringList{"OS-D-I/2-We-Chat.v2.png:png"} << "OS-D-I" << int(Choice::Code) << "We"
        << "OS-D-I/2-We-Chat.v2.png";
    QTest::newRow("a name without a hyphen is its own caption")
        << QStringList{"OS-D-I/wechat.png:png"} << "OS-D-I" << int(Choice::Code) << "wechat" << "OS-D-I/wechat.png";
    // A text file and a subfolder are not codes, so the result is NoCode with no caption or image.
    QTest::newRow("only files that are no images: none")
        << QStringList{"OS-D-I/1-Alpha.png:text", "OS-D-I/sub/"} << "OS-D-I" << int(Choice::NoCode) << "" << "";
    QTest::newRow("empty folder: none") << QStringList{"OS-D-I/"} << "OS-D-I" << int(Choice::NoCode) << "" << "";
    // A code at the root and one in another category's folder must both be ignored when the
    // category has no folder.
    QTest::newRow("no folder: none, not another category's code")
        << QStringList{"OS-2-Service.png:png", "OS-Other-X/2-Agent.png:png"} << "OS-Desktop-Install"
        << int(Choice::NoCode) << "" << "";
    // A category path ending in a hyphen still names its folder, which is searched as usual.
    QTest::newRow("empty leaf name is still a path")
        << QStringList{"OS-Desktop-/2-Line.png:png"} << "OS-Desktop-" << int(Choice::Code) << "Line"
        << "OS-Desktop-/2-Line.png";
    // The fixture writes beside the root through "..", yet the choice is NoCode rather than that
    // file.
    QTest::newRow("a path climbing out counts as no folder")
        << QStringList{"../outside/2-Secret.png:png"} << "../outside" << int(Choice::NoCode) << "" << "";
    // An empty path gives Keep even though the root holds a "2-" code.
    QTest::newRow("no category chosen: keep what is shown")
        << QStringList{"2-Root.png:png"} << "" << int(Choice::Keep) << "" << "";
}

void PageLogicTest::chooseQRCode()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QString, image);

    const QString root = ContactChannels::qrRoot();
    // The root is created even for rows whose fixtures are all folders or lie outside it.
    QVERIFY(QDir().mkpath(root));
    writeFixture(root, stored);

    const ContactChannels::QRChoice choice = ContactChannels::chooseQRCode(root, path);
    QCOMPARE(int(choice.kind), kind);
    QCOMPARE(choice.caption, caption);
    // A loaded image is expected exactly when the row names a file, and then its full path must
    // match.
    QCOMPARE(choice.image.isNull(), image.isEmpty());
    if (!image.isEmpty())
        QCOMPARE(choice.imagePath, root + QLatin1Char('/') + image);
    // The "../outside" row writes beside the root, which cleanup's removal does not reach. For
    // other rows the folder does not exist and nothing happens.
    QDir(root + QStringLiteral("/../outside")).removeRecursively();
}

void PageLogicTest::plannedDownloads_data()
{
    using ContactChannels::Download;
    QTest::addColumn<QString>("path");
    QTest::addColumn<QRCodeMap>("codes");
    QTest::addColumn<QList<Download>>("expected");

    // Downloads come out in label order whatever order the map was written in. Each file name is
    // the label plus the URL's extension with its case kept, e.g. "2-WeChat" and ".../wechat.PNG"
    // give "2-WeChat.PNG". Only the first has the flag set.
    const QString p = QStringLiteral("OS-Desktop-Install");
    QTest::newRow("three codes: in label order, only the first empties the folder")
        << p
        << QRCodeMap{{"3-Mail", "http://s/q/mail.jpg"}, {"1-Helper", "http://s/q/helper.png"},
                     {"2-WeChat", "http://s/q/wechat.PNG"}}
        << QList<Download>{{"http://s/q/helper.png", p, "1-Helper.png", true},
                           {"http://s/q/wechat.PNG", p, "2-WeChat.PNG", false},
                           {"http://s/q/mail.jpg", p, "3-Mail.jpg", false}};
    // The agent's path checks decide what such a name may write.
    QTest::newRow("dotted host, path without extension")
        << p << QRCodeMap{{"1-A", "http://qr.example.org/a"}}
        << QList<Download>{{"http://qr.example.org/a", p, "1-A.org/a", true}};
    // No codes yield no downloads at all, so the folder is not emptied either.
    QTest::newRow("no codes") << p << QRCodeMap() << QList<Download>();
}

void PageLogicTest::plannedDownloads()
{
    QFETCH(QString, path);
    QFETCH(QRCodeMap, codes);
    QFETCH(QList<ContactChannels::Download>, expected);
    // Whole lists are compared, so order, file names and the per-download flag all count.
    QCOMPARE(ContactChannels::plannedDownloads(path, codes), expected);
}

// Runs without a GUI application object; QImage reading and writing and the file checks need no
// widgets.
QTEST_GUILESS_MAIN(PageLogicTest)
#include "pagelogic_test.moc"
