// SPDX-License-Identifier: GPL-3.0-or-later
// The script calls into the chat page and the checks of the page's requests.

#include "chat/bridgechecks.h"
#include "chat/chatrecord.h"
#include "chat/pagecalls.h"

#include <QJsonDocument>
#include <QTest>

// Checks the script text the program builds to call into the chat page, and the filters it applies
// to what the page asks for in return. Most checks are QtTest data-driven pairs: a _data slot
// fills a table of rows and its twin fetches the columns, so each row runs as its own case.
// Expected values come from a plain reference where one exists, such as Qt's own indented JSON or
// a JSON parse of the call's argument. Other rows pin exact outcomes: capped numbers, cleaned
// paths, and refusals that yield empty results.
class PageCallsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A record turns into one line of compact JSON that parses back with the same values, so it
    // can be put inside a single script call.
    void recordPageJson()
    {
        ChatRecord r;
        r.name = QStringLiteral("Robot");
        r.content = QStringLiteral("a   b\tc");
        r.messageId = QStringLiteral("m1");
        r.evaluate = true;
        r.msgList = QJsonArray{QStringLiteral("q1")};
        const QByteArray json = recordToPageJson(r);
        // A newline would break the call across lines, so the page JSON must have none.
        QVERIFY(!json.contains('\n'));
        const QJsonObject back = QJsonDocument::fromJson(json).object();
        // Every record maps to exactly twelve keys, whether or not its fields were set; a key
        // added or dropped in recordToPageJson fails here.
        QCOMPARE(back.keys().size(), 12);
        QCOMPARE(back.value("messageId").toString(), QStringLiteral("m1"));
        QCOMPARE(back.value("content").toString(), QStringLiteral("a b\\tc").replace("\\t", "\t")
                                                       .replace(QLatin1String("a b"), QLatin1String("a b")));
        QCOMPARE(back.value("evaluate").toBool(), true);
        QCOMPARE(back.value("msgList").toArray(), QJsonArray{QStringLiteral("q1")});
    }

    // The one-pass form equals indenting and then simplifying.
    void simplifiedJson_data()
    {
        QTest::addColumn<QJsonObject>("object");
        QTest::newRow("flat") << QJsonObject{{"a", 1}, {"b", "x"}, {"c", true}, {"d", QJsonValue::Null}};
        QTest::newRow("blank runs") << QJsonObject{{"t", "  two  spaces   three "}, {"u", " "}};
        QTest::newRow("escapes") << QJsonObject{{"q", "say \"hi\"  \\  now"}, {"n", "a\n  b\tc"}, {"k\"ey", "v"}};
        QTest::newRow("empty containers") << QJsonObject{{"a", QJsonArray()}, {"o", QJsonObject()}, {"s", ""}};
        QTest::newRow("nested") << QJsonObject{{"data", QJsonArray{QJsonObject{{"x", QJsonArray{1, 2.5, "y"}}}, QJsonArray{}}},
                                               {"hasHistory", false}};
        QTest::newRow("unicode") << QJsonObject{{"zh", QStringLiteral("打印机  问题")}, {"sep", QStringLiteral("a\u2028b")}};
        QTest::newRow("punctuation in strings") << QJsonObject{{"p", "{[:,]} {} [] a , b : c"}};
        QTest::newRow("numbers") << QJsonObject{{"i", 2001}, {"neg", -3}, {"f", 0.1}, {"big", 1e300}, {"id", 1234567890123.0}};
        // Builds one string holding every C0 control character, DEL, non-ASCII and astral
        // characters, and unpaired surrogate halves, so the one-pass writer's escaping is compared
        // with Qt's for each of them.
        QString controls;
        for (ushort c = 0; c < 0x20; ++c)
            controls += QChar(c);
        controls += QChar(0x7f) + QStringLiteral("/\u00e9\U0001F600 end ") + QChar(0xd800) + QChar('x') + QChar(0xdc00)
            + QChar(0xfffe) + QChar(0x2028); // lone surrogates
        QTest::newRow("control and astral characters") << QJsonObject{{"c", controls}};
        QTest::newRow("blank runs beside non-ASCII") << QJsonObject{{"m", QStringLiteral("中  文   \u00a0  x")}};
    }

    // The same object is also checked inside an array, so nesting and the separators between array
    // elements are covered as well as top-level objects.
    void simplifiedJson()
    {
        QFETCH(QJsonObject, object);
        // QByteArray::simplified collapses every run of whitespace, including runs inside string
        // values, so ChatJson::simplified must reproduce that collapse exactly and not only drop
        // the indentation.
        QCOMPARE(ChatJson::simplified(object), QJsonDocument(object).toJson(QJsonDocument::Indented).simplified());
        const QJsonArray array{object, object};
        QCOMPARE(ChatJson::simplified(array), QJsonDocument(array).toJson(QJsonDocument::Indented).simplified());
    }

    // The rows fit pixels equal to points times 4/3: 10.5 gives 14, 9 gives 12 and "12" as text
    // gives 16. Zero, negative, non-numeric and missing values all give 0, and very large sizes
    // stop at kMaxFontPixels.
    void fontPixels_data()
    {
        QTest::addColumn<QVariant>("points");
        QTest::addColumn<int>("pixels");
        QTest::newRow("10.5 pt") << QVariant(10.5) << 14;
        QTest::newRow("9 pt") << QVariant(9) << 12;
        QTest::newRow("text number") << QVariant(QStringLiteral("12")) << 16;
        QTest::newRow("zero") << QVariant(0.0) << 0;
        QTest::newRow("negative") << QVariant(-3.0) << 0;
        QTest::newRow("not a number") << QVariant(QStringLiteral("big")) << 0;
        QTest::newRow("missing") << QVariant() << 0;
        QTest::newRow("huge is capped") << QVariant(1e9) << PageCalls::kMaxFontPixels;
    }

    void fontPixels()
    {
        QFETCH(QVariant, points);
        QFETCH(int, pixels);
        QCOMPARE(PageCalls::fontPixels(points), pixels);
        // setFontSize returns an empty script exactly when the pixel count is 0, so a size that
        // cannot be used makes no call at all.
        QCOMPARE(PageCalls::setFontSize(pixels).isEmpty(), pixels == 0);
    }

    // Values reach the page as JSON literals: whatever a font name holds,
    // the call stays one call with one string argument.
    void callsQuoteTheirValues_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("argument");
        // The dark theme is passed to the page under the name "black", not "dark".
        QTest::newRow("dark") << PageCalls::setTheme(true) << "setTheme" << "black";
        QTest::newRow("light") << PageCalls::setTheme(false) << "setTheme" << "light";
        QTest::newRow("colour") << PageCalls::setThemeColor(QColor(0x00, 0x81, 0xFF)) << "setThemeColor" << "#0081ff";
        QTest::newRow("font") << PageCalls::setStandardFont("Noto Sans") << "setstandardfont" << "Noto Sans";
        // The breakout rows use arguments that hold quotes, a closing parenthesis, a newline,
        // U+2028 and a closing script tag. They must still come back as the single, unchanged
        // string argument.
        const QString breakout = QStringLiteral("x');alert(1);//");
        QTest::newRow("quote breakout") << PageCalls::setStandardFont(breakout) << "setstandardfont" << breakout;
        const QString dquote = QStringLiteral("x\");alert(1);//\n\u2028</script>");
        QTest::newRow("double quote") << PageCalls::setMonospaceFont(dquote) << "setmonospacefont" << dquote;
    }

    void callsQuoteTheirValues()
    {
        QFETCH(QString, script);
        QFETCH(QString, function);
        QFETCH(QString, argument);
        // The call must have the shape function("..."), with the argument written as a
        // double-quoted literal straight after the name.
        QVERIFY(script.startsWith(function + "(\""));
        QVERIFY(script.endsWith(QLatin1String("\")")));
        // U+2028 and raw newlines end a line in script source, so neither may appear unescaped
        // anywhere in the call.
        QVERIFY(!script.contains(QChar(0x2028)));
        QVERIFY(!script.contains(QLatin1Char('\n')));
        // The text between the parentheses is exactly one JSON string.
        const QString inner = script.mid(function.size() + 1, script.size() - function.size() - 2);
        // The brackets make a top-level array that QJsonDocument can parse. An argument that ended
        // its string early would leave more than one element, or none at all, so the size check
        // fails.
        const QJsonDocument doc = QJsonDocument::fromJson(("[" + inner + "]").toUtf8());
        QCOMPARE(doc.array().size(), 1);
        QCOMPARE(doc.array().at(0).toString(), argument);
    }

    // An empty font name or an invalid colour gives an empty script, which the view's runPageCall
    // skips.
    void emptyValuesMakeNoCall()
    {
        QVERIFY(PageCalls::setStandardFont(QString()).isEmpty());
        QVERIFY(PageCalls::setMonospaceFont(QString()).isEmpty());
        QVERIFY(PageCalls::setThemeColor(QColor()).isEmpty());
    }

    // Only http and https with a host and no user info may be opened, and the scheme is matched
    // without regard to case. Every other scheme, relative paths and empty text give an invalid
    // URL.
    void browsableUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://support.example.org/kb?id=3" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("upper-case scheme") << "HTTPS://example.org/" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << false;
        QTest::newRow("user info") << "https://user:pw@example.org/" << false;
        QTest::newRow("no host") << "http:///path" << false;
        QTest::newRow("relative") << "/usr/bin/xterm" << false;
        QTest::newRow("other scheme") << "ftp://example.org/" << false;
        QTest::newRow("empty") << "" << false;
    }

    void browsableUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QCOMPARE(BridgeChecks::browsableUrl(url).isValid(), opens);
    }

    // Absolute paths are returned with ".." resolved, and file URLs are percent-decoded to their
    // path. A file URL with a host, a relative path or empty input gives an empty string, meaning
    // refused.
    void localPaths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("path");
        QTest::newRow("absolute") << "/root/.cache/a.pdf" << "/root/.cache/a.pdf";
        QTest::newRow("dot dot") << "/root/.cache/../.ssh/id" << "/root/.ssh/id";
        QTest::newRow("file url") << "file:///tmp/x%20y.png" << "/tmp/x y.png";
        QTest::newRow("remote file url") << "file://host/tmp/x" << "";
        QTest::newRow("relative") << "a.pdf" << "";
        QTest::newRow("empty") << "" << "";
    }

    void localPaths()
    {
        QFETCH(QString, input);
        QFETCH(QString, path);
        QCOMPARE(BridgeChecks::normalisedLocalPath(input), path);
    }

    // Files are collected only from recvMessage and historyData calls, and only from records of
    // type Image or File. Message records are skipped even when their content looks like a path.
    // Other functions, such as messageEmptyToast, are skipped even when they carry a File record.
    void filesOfCalls()
    {
        const QString image = QStringLiteral("recvMessage({\"type\":\"Image\",\"content\":\"/c/a.png\"})");
        QCOMPARE(BridgeChecks::localFilesOfCall(image), QStringList{"/c/a.png"});
        const QString text = QStringLiteral("recvMessage({\"type\":\"Message\",\"content\":\"/etc/passwd\"})");
        QVERIFY(BridgeChecks::localFilesOfCall(text).isEmpty());
        const QString history = QStringLiteral(
            "historyData({\"data\":[{\"type\":\"File\",\"content\":\"/c/b.pdf\"},{\"type\":\"Message\","
            "\"content\":\"/x\"}],\"hasHistory\":true})");
        QCOMPARE(BridgeChecks::localFilesOfCall(history), QStringList{"/c/b.pdf"});
        const QString toast = QStringLiteral("messageEmptyToast({\"type\":\"File\",\"content\":\"/x\"})");
        QVERIFY(BridgeChecks::localFilesOfCall(toast).isEmpty());
    }

    // The checker rewrites the request it returns. Screen coordinates are capped at
    // kMaxScreenCoordinate (a value in range, such as -40, is kept), and a file path is normalised
    // and must be in the allowed set.
    void menuRequests()
    {
        const QSet<QString> allowed{QStringLiteral("/c/b.pdf")};
        bool ok = false;
        QByteArray out = BridgeChecks::checkedMenuRequest(
            R"({"screenX": 1e12, "screenY": -40, "flag": "text", "copyTxt": "hello"})", allowed, &ok);
        QVERIFY(ok);
        QJsonObject menu = QJsonDocument::fromJson(out).object();
        QCOMPARE(menu.value("screenX").toInt(), BridgeChecks::kMaxScreenCoordinate);
        QCOMPARE(menu.value("screenY").toInt(), -40);
        QCOMPARE(menu.value("copyTxt").toString(), QStringLiteral("hello"));

        // The path "/c/x/../b.pdf" cleans to "/c/b.pdf", which is allowed, and the cleaned form is
        // what gets passed on.
        out = BridgeChecks::checkedMenuRequest(R"({"flag": "file", "content": "/c/x/../b.pdf"})", allowed, &ok);
        QVERIFY(ok);
        QCOMPARE(QJsonDocument::fromJson(out).object().value("content").toString(), QStringLiteral("/c/b.pdf"));

        // A file not in the allowed set and text that is not JSON both set ok to false. The view
        // then forwards nothing.
        BridgeChecks::checkedMenuRequest(R"({"flag": "file", "content": "/etc/shadow"})", allowed, &ok);
        QVERIFY(!ok);
        BridgeChecks::checkedMenuRequest("not json", allowed, &ok);
        QVERIFY(!ok);
    }
};

// Runs the tests under a QCoreApplication, with no GUI application or display.
QTEST_GUILESS_MAIN(PageCallsTest)
#include "pagecalls_test.moc"
