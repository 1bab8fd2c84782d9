// SPDX-License-Identifier: GPL-3.0-or-later
// The chat page in the real web engine: what the program tells it is shown,
// what the user does there reaches the program, and hostile text stays text.

#include "chat/chatrecord.h"
#include "chat/chatview.h"
#include "chat/emoticons.h"
#include "htk/guiapplicationhelper.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {

const QString kWebDir = QStringLiteral("/usr/share/tarvo-service-support/web");

// Prefixes today's date, in the "yyyy.MM.dd " form the records use, to a clock time. For example
// today("10:04:00") gives the current date, a space and 10:04:00. Tests that count day separators
// rely on all such records falling on one day.
QString today(const QString &time)
{
    return QDate::currentDate().toString(QStringLiteral("yyyy.MM.dd ")) + time;
}

// Paints a 64×64 avatar: a filled circle in the given colour with one bold white letter centred on
// it. It is returned through imageDataUrl, so the page receives the picture as a data URL rather
// than as a file path.
QString avatar(const QColor &color, const QString &letter)
{
    // The premultiplied ARGB format and the transparent fill keep the corners outside the circle
    // see-through.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is drawn with no pen, so its edge is only the antialiased fill. The pen is
    // switched to white afterwards for the letter.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(0, 0, 64, 64);
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(30);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, letter);
    // Painting is ended before the image is converted, so the painter is no longer active on it.
    p.end();
    return imageDataUrl(image);
}

// Builds one page message object of type "Message" and passes it through recordToPageObject.
// Without a time it takes the current clock time, with no date, so such messages land with
// whatever else arrives now. Without an id it takes a random UUID, so bubbles stay distinct unless
// a test passes its own id to find the bubble later by data-id. "Send" records carry only the
// user's name; any other direction gets the assistant's name and blue avatar.
QJsonObject record(const QString &direct, const QString &content, const QString &time = QString(),
                   const QString &id = QString())
{
    ChatRecord r;
    r.direct = direct;
    r.type = QStringLiteral("Message");
    r.content = content;
    r.datetime = time.isEmpty() ? QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) : time;
    // An id chosen by the test ("id-ok", "t1", …) is kept as given, because assertions select the
    // bubble with [data-id="…"].
    r.messageId = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    if (direct == QLatin1String("Send")) {
        r.name = QStringLiteral("tarvo");
    } else {
        r.name = QStringLiteral("Tarvo Assistant");
        r.icon = avatar(QColor(0x00, 0x81, 0xff), QStringLiteral("T"));
    }
    return recordToPageObject(r);
}

// Gives the markup Emoticons builds for emoticon number image; for example 5 becomes "5.png".
// Messages then carry genuine emoticon tags, to set beside the forged ones in
// hostileContentStaysText_data.
QString emoticonTag(int image)
{
    return Emoticons::imageTag(QString::number(image) + QStringLiteral(".png"));
}

// Header data for otherData: the avatar, the name, the prompt, and the labels of the history and
// agent buttons. hasHistory decides whether the page shows the history button;
// historyIsPrependedInPlace and the "history" row depend on it being true.
QJsonObject header(bool hasHistory)
{
    return QJsonObject{{"icon", avatar(QColor(0x00, 0x81, 0xff), QStringLiteral("T"))},
                       {"name", "Tarvo Assistant"},
                       {"hasHistory", hasHistory},
                       {"prompt", "Tarvo Assistant is at your service"},
                       {"historyText", "View history"},
                       {"turnToAgent", "Talk to a real agent"}};
}

} // namespace

// One ChatView serves the whole run. init reloads its page before each test function and each data
// row, so every case starts with an empty log, a fresh list of policy violations and an empty
// m_opened.
class ChatViewTest : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    // Registered with QDesktopServices for http and https in initTestCase. Instead of launching a
    // browser it records each URL, so tests can count exactly what the program asked to open. It
    // has to be a slot because the handler is looked up by its name, "openUrl".
    void openUrl(const QUrl &url) { m_opened.append(url); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void loadPushesThemeAndFonts();
    void themeChangeIsPushed();
    void pageFunctionsExist();
    void messagesAreGroupedAndTimed();
    void deliveryState();
    void historyIsPrependedInPlace();
    void statusLinesAndAgentButton();
    void requestsReachTheProgram_data();
    void requestsReachTheProgram();
    void refusedRequests();
    void openBrowserNeedsTheUsersClick();
    void fontChangeIsPushed();
    void hostileContentStaysText_data();
    void hostileContentStaysText();
    void textsLengthsAndBounds();
    void screenshots_data();
    void screenshots();

private:
    // Runs a script in the page and returns its value once the engine answers.
    QVariant js(const QString &script);
    // Clicks the centre of the first element matching selector with a real mouse event. Returns
    // false when no position could be found.
    bool nativeClick(const QString &selector);
    void reload();
    void feedConversation();
    // Writes data to a file in the fixture directory and returns the file's full path.
    QString fixtureFile(const QString &name, const QByteArray &data);

    ChatView *m_view = nullptr;
    QWebEngineView *m_web = nullptr;
    // Appearance service proxy, handed to ChatView at construction.
    QDBusAbstractInterface *m_appearance = nullptr;
    // URLs that reached openUrl, cleared on every reload.
    QList<QUrl> m_opened;
    // Temporary directory for files that chat messages point at.
    QString m_fixtures;
};

// Sets up once, in this order: the sandbox and fake-service checks, the emoticon table, the page
// files, the module path, the starting appearance values, and then the view. The appearance values
// are set before the view is built, so its first load already sees them; loadPushesThemeAndFonts
// checks those values.
void ChatViewTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(TssTest::FakeServices::available());
    // Loaded before any emoticonTag call, since tags are built from this table.
    Emoticons::loadEmoticonTable();
    // The page directory lives under /usr/share. It is created and written only after the sandbox
    // requirement above has passed.
    QVERIFY(QDir().mkpath(kWebDir));
    const QDir source(TssTest::sourceDir() + QStringLiteral("/chat/web"));
    // Each page file is removed before being copied, because QFile::copy fails when the target
    // exists. Without this, a file left from an earlier run would stay in place and the copy check
    // would fail.
    for (const QString &name : source.entryList(QDir::Files)) {
        QFile::remove(kWebDir + "/" + name);
        QVERIFY(QFile::copy(source.filePath(name), kWebDir + "/" + name));
    }
    // Set before the ChatView exists so that it is in place when the view is built. If no web view
    // results, moduleError supplies the failure text.
    qputenv("TSS_CHAT_MODULE", (TssTest::binaryDir() + QStringLiteral("/app/libtss-chatview.so")).toUtf8());
    m_fixtures = QDir::tempPath() + QStringLiteral("/chat-fixtures");
    QDir().mkpath(m_fixtures);

    // FontSize 10.5 is the value loadPushesThemeAndFonts expects to come out as setfontsize(14).
    // fontChangeIsPushed restores it afterwards. The empty MonospaceFont is what makes that test
    // expect no setmonospacefont call.
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("FontSize"), 10.5));
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("StandardFont"), QStringLiteral("DejaVu Sans")));
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("MonospaceFont"), QString()));
    // Session-bus proxy to the fake appearance service. isValid confirms the service answers
    // before the view comes to depend on it.
    m_appearance = new QDBusInterface(QStringLiteral("com.halvin.daemon.Appearance"),
                                      QStringLiteral("/com/halvin/daemon/Appearance"),
                                      QStringLiteral("com.halvin.daemon.Appearance"),
                                      QDBusConnection::sessionBus(), this);
    QVERIFY(m_appearance->isValid());

    // Routes every http and https opening to openUrl by slot name. cleanupTestCase removes both
    // handlers again.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openUrl");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openUrl");

    // Created without a parent, so cleanupTestCase deletes it by hand, before the URL handlers are
    // removed.
    m_view = new ChatView(nullptr, m_appearance);
    QVERIFY2(m_view->hasWebView(), qPrintable(m_view->moduleError()));
    // webView() gives a QWidget. The tests need the QWebEngineView behind it for page(), url() and
    // focusProxy(); a null cast means the module supplied some other widget.
    m_web = qobject_cast<QWebEngineView *>(m_view->webView());
    QVERIFY(m_web);
    // A fixed 620×388 size makes every screenshot that size, which screenshots asserts. It also
    // puts its sample pixel at (610, 380) inside the page.
    m_view->setFixedSize(620, 388);
    m_view->show();
    // Mouse clicks and grabs need the window on screen, so the test waits until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void ChatViewTest::cleanupTestCase()
{
    delete m_view;
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

// A real click of the user on the element: through the window system to
// the widget that draws the page, as no script can make one.
bool ChatViewTest::nativeClick(const QString &selector)
{
    // Asks the page for the centre of the element's bounding box. For example, x 100, width 80, y
    // 50 and height 20 give [140, 60]. If nothing matches, querySelector yields null, the script
    // throws, and the result is not a two-element list, so the function returns false.
    const QVariantList centre =
        js(QStringLiteral("(() => { const r = document.querySelector('%1').getBoundingClientRect();"
                          " return [r.x + r.width / 2, r.y + r.height / 2]; })()")
               .arg(selector))
            .toList();
    // The click goes to the focus proxy, the child widget that receives the engine's input, rather
    // than to the QWebEngineView itself.
    QWidget *target = m_web->focusProxy();
    if (centre.size() != 2 || !target)
        return false;
    // The coordinates are rounded to whole pixels and used as positions inside that widget.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier,
                      QPoint(qRound(centre.at(0).toDouble()), qRound(centre.at(1).toDouble())));
    return true;
}

// A page turned hostile asks for a browser again and again: without the
// user's click nothing opens; after one click, one link opens, whatever the
// page asks on top of it.
void ChatViewTest::openBrowserNeedsTheUsersClick()
{
    // The message holds one URL, so the page must show exactly one link before clicking starts.
    m_view->recvMessage(record("Receive", "Read https://example.org/kb?id=3 first."));
    QTRY_VERIFY(js("document.querySelectorAll('.link').length").toInt() == 1);
    // Three hundred clicks made by script, none of them from the user.
    const QString loop = QStringLiteral("for (let i = 0; i < 300; ++i) document.querySelector('.link').click();");
    js(loop);
    // A fixed half-second wait, rather than QTRY, gives any queued request time to arrive before
    // the count is checked. A QTRY check for zero would pass at once.
    QTest::qWait(500);
    QCOMPARE(m_opened.size(), 0);

    // After one real click the script loop runs again. The count must reach one, then still be one
    // after another half second, and the URL must end before the text that follows it.
    QVERIFY(nativeClick(QStringLiteral(".link")));
    js(loop);
    QTRY_COMPARE(m_opened.size(), 1);
    QTest::qWait(500);
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.at(0).toString(), QStringLiteral("https://example.org/kb?id=3"));
}

// runJavaScript answers asynchronously. The callback stores the value and sets done, while
// qWaitFor runs the event loop for up to ten seconds. On a timeout the function only warns and
// returns an empty QVariant, so the caller's comparison is where the test fails.
QVariant ChatViewTest::js(const QString &script)
{
    QVariant result;
    bool done = false;
    m_web->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning() << "script gave no answer:" << script.left(80);
    return result;
}

// Reloads the page and arms the violation log. The spy is created before loadPage so that a quick
// signalJsloadfinish is not missed, and up to 15 seconds are allowed.
void ChatViewTest::reload()
{
    QSignalSpy ready(m_view, &ChatView::signalJsloadfinish);
    m_view->loadPage();
    QVERIFY(ready.wait(15000));
    // Collects each securitypolicyviolation as "directive blockedURI" in window.__violations.
    // Several tests require this list to stay empty. The listener is added after loading, so it
    // records what happens from then on.
    js(QStringLiteral("window.__violations = [];"
                      "document.addEventListener('securitypolicyviolation', function (e) {"
                      "  window.__violations.push(e.violatedDirective + ' ' + e.blockedURI); });"));
    // Clears URLs opened by earlier tests, so each test counts only its own.
    m_opened.clear();
}

void ChatViewTest::init()
{
    // QTest calls init before each test function and before each data row, so every row starts on
    // a freshly loaded page.
    reload();
}

QString ChatViewTest::fixtureFile(const QString &name, const QByteArray &data)
{
    // WriteOnly truncates, so writing the same name again replaces the earlier contents. The
    // returned path is used as message content, for example in file cards.
    QFile file(m_fixtures + "/" + name);
    file.open(QIODevice::WriteOnly);
    file.write(data);
    return file.fileName();
}

void ChatViewTest::loadPushesThemeAndFonts()
{
    // All three spies exist before loadPage, so every page call and signal of this load is
    // captured.
    QSignalSpy calls(m_view, &ChatView::pageCall);
    QSignalSpy html(m_view, &ChatView::signalHtmlloadfinish);
    QSignalSpy ready(m_view, &ChatView::signalJsloadfinish);
    m_view->loadPage();
    QVERIFY(ready.wait(15000));
    // One load yields exactly one signalHtmlloadfinish before the JavaScript-ready signal.
    QCOMPARE(html.count(), 1);
    QStringList scripts;
    for (const QList<QVariant> &call : calls)
        scripts.append(call.at(0).toString());
    QVERIFY(scripts.contains(QStringLiteral("setTheme(\"light\")")));
    // The FontSize of 10.5 from initTestCase must arrive as setfontsize(14) and as a 14px root
    // font size. The test pins this mapping without computing it.
    QVERIFY(scripts.contains(QStringLiteral("setfontsize(14)")));
    QVERIFY(scripts.contains(QStringLiteral("setstandardfont(\"DejaVu Sans\")")));
    QVERIFY(!scripts.filter(QStringLiteral("setmonospacefont")).size()); // empty name: no call
    // Exactly one theme-colour call, with six lowercase hex digits inside the quotes.
    QVERIFY(scripts.filter(QRegularExpression(QStringLiteral("^setThemeColor\\(\"#[0-9a-f]{6}\"\\)$"))).size() == 1);
    // fromWebToCpp() must be the last call of the load, after theme and fonts have been pushed.
    QCOMPARE(scripts.last(), QStringLiteral("fromWebToCpp()"));
    QCOMPARE(js(QStringLiteral("document.documentElement.style.fontSize")).toString(), QStringLiteral("14px"));
    QVERIFY(js(QStringLiteral("getComputedStyle(document.body).fontFamily")).toString().contains("DejaVu Sans"));
}

void ChatViewTest::themeChangeIsPushed()
{
    // Switching the application palette alone must be enough: the view has to react without being
    // called by the test.
    auto *helper = Htk::GuiApplicationHelper::instance();
    QSignalSpy calls(m_view, &ChatView::pageCall);
    helper->setPaletteType(Htk::GuiApplicationHelper::DarkType);
    QTRY_VERIFY(!calls.isEmpty());
    // The program sends "black" while the page reports its theme as "dark"; both names are
    // checked.
    QCOMPARE(calls.at(0).at(0).toString(), QStringLiteral("setTheme(\"black\")"));
    QTRY_COMPARE(js("document.documentElement.dataset.theme").toString(), QStringLiteral("dark"));
    calls.clear();
    helper->setPaletteType(Htk::GuiApplicationHelper::LightType);
    // Going back to light must give at least two calls, the theme first and then the theme colour,
    // in that order.
    QTRY_VERIFY(calls.size() >= 2);
    QCOMPARE(calls.at(0).at(0).toString(), QStringLiteral("setTheme(\"light\")"));
    QVERIFY(calls.at(1).at(0).toString().startsWith(QLatin1String("setThemeColor(\"#")));
    QTRY_COMPARE(js("document.documentElement.dataset.theme").toString(), QStringLiteral("light"));
    // Leaves the helper at UnknownType for the tests that follow. No wait follows this call.
    helper->setPaletteType(Htk::GuiApplicationHelper::UnknownType);
}

void ChatViewTest::pageFunctionsExist()
{
    const QStringList functions{"conversationData", "otherData", "recvMessage", "historyData",
                                "turnToAgentStatus", "sendStatus", "messageEmptyToast", "selectAllTxt",
                                "setWebClickNoable", "setTheme", "setThemeColor", "setfontsize",
                                "setstandardfont", "setmonospacefont", "fromWebToCpp"};
    // Each name must be a function on window; the name itself is the failure message.
    for (const QString &f : functions)
        QVERIFY2(js("typeof window." + f).toString() == "function", qPrintable(f));
    // The page's policy is in force: markup from strings is refused outright.
    QCOMPARE(js(QStringLiteral("(function () { try { document.body.innerHTML = '<b>x</b>'; return 'assigned'; }"
                               " catch (e) { return e.name; } })()")).toString(),
             QStringLiteral("TypeError"));
}

void ChatViewTest::messagesAreGroupedAndTimed()
{
    // Four messages: the received ones at 10:00 and 10:04 fall within five minutes and share one
    // group. 10:20 starts a second group, and the sent message at 10:21 a third because its
    // direction differs. That makes three groups, two items in the first, and one day separator.
    m_view->otherData(header(false));
    m_view->recvMessage(record("Receive", "first", today("10:00:00")));
    m_view->recvMessage(record("Receive", "second, within five minutes", today("10:04:00")));
    m_view->recvMessage(record("Receive", "third, later", today("10:20:00")));
    m_view->recvMessage(record("Send", "mine", today("10:21:00")));
    QCOMPARE(js("document.querySelectorAll('#log .group').length").toInt(), 3);
    QCOMPARE(js("document.querySelector('#log .group').querySelectorAll('.item').length").toInt(), 2);
    QCOMPARE(js("document.querySelectorAll('#log .day').length").toInt(), 1);
    // The time element carries an ISO datetime built from today's date and the record's clock
    // time.
    QCOMPARE(js("document.querySelector('#log .group time').getAttribute('datetime')").toString(),
             QDate::currentDate().toString(Qt::ISODate) + "T10:00:00");
    // The screen-reader prefix uses "You" for sent messages and the sender's name for received
    // ones, with only hours and minutes.
    QCOMPARE(js("document.querySelector('#log .group.out .sr-only').textContent").toString(), QStringLiteral("You (10:21): "));
    QCOMPARE(js("document.querySelector('#log .group.in .sr-only').textContent").toString(),
             QStringLiteral("Tarvo Assistant (10:00): "));
    QCOMPARE(js("document.getElementById('log').getAttribute('role')").toString(), QStringLiteral("log"));
    // The empty-state placeholder is hidden once messages exist.
    QVERIFY(js("document.getElementById('empty').hidden").toBool());

    // Line feeds, emoticons and links.
    ChatRecord r;
    // Text with a line feed, and a URL followed by a full stop. The page must turn the line feed
    // into a br and end the link's text before the full stop.
    r.content = QStringLiteral("line one\nsee https://example.org/help.");
    QJsonObject rec = record("Receive", r.content);
    m_view->recvMessage(rec);
    QCOMPARE(js("document.querySelector('#log .item:last-child .content br') !== null").toBool(), true);
    QCOMPARE(js("document.querySelector('#log .item:last-child .link').textContent").toString(),
             QStringLiteral("https://example.org/help"));
}

void ChatViewTest::deliveryState()
{
    m_view->recvMessage(record("Send", "will arrive", QString(), "id-ok"));
    m_view->recvMessage(record("Send", "will fail", QString(), "id-bad"));
    // A new sent message starts in the "Sending…" state.
    QCOMPARE(js("document.querySelector('[data-id=\"id-ok\"] .delivery-text').textContent").toString(),
             QStringLiteral("Sending…"));
    m_view->sendStatus({{"status", "success"}, {"messageId", "id-ok"}});
    m_view->sendStatus({{"status", "fail"}, {"messageId", "id-bad"}});
    QVERIFY(js("document.querySelector('[data-id=\"id-ok\"]').classList.contains('sent')").toBool());
    // A failed delivery gets the 'failed' class, an alert role for its delivery line, and a retry
    // button whose label includes the message text.
    QVERIFY(js("document.querySelector('[data-id=\"id-bad\"]').classList.contains('failed')").toBool());
    QCOMPARE(js("document.querySelector('[data-id=\"id-bad\"] .delivery').getAttribute('role')").toString(),
             QStringLiteral("alert"));
    QCOMPARE(js("document.querySelector('[data-id=\"id-bad\"] .retry').getAttribute('aria-label')").toString(),
             QStringLiteral("Retry sending: will fail"));
    // A late acknowledgement still counts.
    m_view->sendStatus({{"status", "success"}, {"messageId", "id-bad"}});
    QVERIFY(js("document.querySelector('[data-id=\"id-bad\"]').classList.contains('sent')").toBool());
    // Unknown ids change nothing.
    m_view->sendStatus({{"status", "fail"}, {"messageId", "nobody"}});
    // The count is zero only because the late success above already moved id-bad to 'sent' and the
    // unknown id added nothing.
    QCOMPARE(js("document.querySelectorAll('.item.failed').length").toInt(), 0);
}

void ChatViewTest::historyIsPrependedInPlace()
{
    m_view->otherData(header(true));
    // With hasHistory true the history button shows, with the label from the header.
    QCOMPARE(js("document.getElementById('history-button').hidden").toBool(), false);
    QCOMPARE(js("document.getElementById('history-button').textContent").toString(), QStringLiteral("View history"));
    for (int i = 0; i < 12; ++i)
        m_view->recvMessage(record(i % 2 ? "Send" : "Receive", QStringLiteral("message %1").arg(i)));
    // Smooth scrolling is turned off so that setting scrollTop takes effect at once, before it is
    // measured.
    js("document.getElementById('scroller').style.scrollBehavior = 'auto';"
       "document.getElementById('scroller').scrollTop = 40;");
    // Measures the distance from the end of the content to the top of the view. For example, 900 −
    // 40 = 860. If older records add 120px, scrollTop must move to about 160 so that 1020 − 160
    // still gives 860 and the visible messages do not jump. A two-pixel difference is tolerated.
    const int before = js("(function (s) { return s.scrollHeight - s.scrollTop; })(document.getElementById('scroller'))").toInt();
    QJsonArray days;
    days.append(record("Receive", "older answer", "2024.03.14 17:00:00"));
    days.append(record("Send", "older question", "2024.03.14 17:01:00"));
    // hasHistory false in the reply must hide the history button afterwards.
    m_view->historyData({{"data", days}, {"hasHistory", false}});
    const int after = js("(function (s) { return s.scrollHeight - s.scrollTop; })(document.getElementById('scroller'))").toInt();
    QVERIFY2(qAbs(after - before) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(before).arg(after)));
    // The older records bring their own day separator, placed first, so there are two separators
    // in all.
    QCOMPARE(js("document.querySelector('#log').firstElementChild.className").toString(), QStringLiteral("day"));
    QCOMPARE(js("document.querySelectorAll('#log .day').length").toInt(), 2);
    // The log is no longer marked busy once the history is in.
    QCOMPARE(js("document.getElementById('log').getAttribute('aria-busy')").toString(), QStringLiteral("false"));
    QCOMPARE(js("document.getElementById('history-button').hidden").toBool(), true);
    // History gets no live controls.
    QCOMPARE(js("document.querySelectorAll('#log .item[data-time] .delivery').length").toInt(), 12 / 2);
}

void ChatViewTest::statusLinesAndAgentButton()
{
    m_view->otherData(header(false));
    QCOMPARE(js("document.getElementById('agent-button').hidden").toBool(), false);
    // Clicking the agent button must emit signalTurnToAgent once and disable the button until a
    // status arrives.
    QSignalSpy turn(m_view, &ChatView::signalTurnToAgent);
    js("document.getElementById('agent-button').click()");
    QTRY_COMPARE(turn.count(), 1);
    QTRY_VERIFY(js("document.getElementById('agent-button').disabled").toBool());
    // The status codes are handled differently: 2001 keeps the button disabled, 2002 enables it
    // again, and 1000 hides it.
    m_view->turnToAgentStatus({{"time", today("11:00:00")}, {"status", "Customer service is busy, please wait patiently"}, {"code", 2001}});
    QVERIFY(js("document.getElementById('agent-button').disabled").toBool());
    m_view->turnToAgentStatus({{"time", today("11:01:00")}, {"status", "Online service is not available now"}, {"code", 2002}});
    QVERIFY(!js("document.getElementById('agent-button').disabled").toBool());
    m_view->turnToAgentStatus({{"time", today("11:02:00")}, {"status", "Session created"}, {"code", 1000}});
    QVERIFY(js("document.getElementById('agent-button').hidden").toBool());
    // Each status adds one system line with role status, three in all, and the first carries the
    // first status text.
    QCOMPARE(js("document.querySelectorAll('#log .system[role=status]').length").toInt(), 3);
    QCOMPARE(js("document.querySelector('#log .system .system-text').textContent").toString(),
             QStringLiteral("Customer service is busy, please wait patiently"));

    m_view->messageEmptyToast({{"popupmessage", "Cannot send an empty message"}});
    QCOMPARE(js("document.getElementById('toast').textContent").toString(), QStringLiteral("Cannot send an empty message"));
    QCOMPARE(js("document.getElementById('toast').getAttribute('role')").toString(), QStringLiteral("status"));
    // The log makes room: the toast never covers the last line.
    QVERIFY(js("parseInt(document.getElementById('scroller').style.paddingBottom)").toInt() > 0);
    // The toast must clear by itself within six seconds.
    QTRY_VERIFY_WITH_TIMEOUT(js("document.getElementById('toast').textContent").toString().isEmpty(), 6000);
}

void ChatViewTest::requestsReachTheProgram_data()
{
    // Setup names select a branch in requestsReachTheProgram. The expected argument "FILE" stands
    // for the fixture path and "MENU" for a JSON menu check. An empty signal marks the link row,
    // whose result is read from m_opened instead of a spy.
    QTest::addColumn<QString>("setup");   // page call made through ChatView
    QTest::addColumn<QString>("action");  // what the user does, as script
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QVariantList>("args");

    QTest::newRow("suggested question") << "chips" << "document.querySelector('.chip').click()"
                                        << QByteArray(SIGNAL(signalQuestion(QString)))
                                        << QVariantList{"How do I connect a printer?"};
    QTest::newRow("history") << "header-history" << "document.getElementById('history-button').click()"
                             << QByteArray(SIGNAL(signalReadHistory())) << QVariantList{};
    QTest::newRow("agent") << "header" << "document.getElementById('agent-button').click()"
                           << QByteArray(SIGNAL(signalTurnToAgent())) << QVariantList{};
    // Rating an answer down must send "2" to the program.
    QTest::newRow("rating") << "robot-answer" << "document.querySelector('.rate-down').click()"
                            << QByteArray(SIGNAL(signalRobotServiceEvaluation(QString))) << QVariantList{"2"};
    QTest::newRow("file") << "file" << "document.querySelector('.file-card').click()"
                          << QByteArray(SIGNAL(signalOpenChatFile(QString))) << QVariantList{"FILE"};
    QTest::newRow("retry") << "failed" << "document.querySelector('.retry').click()"
                           << QByteArray(SIGNAL(signalRetryMessage(QString))) << QVariantList{"id-retry"};
    QTest::newRow("leave a message") << "unavailable" << "document.querySelector('.leave-message').click()"
                                     << QByteArray(SIGNAL(signalLeaveMessage(QString)))
                                     << QVariantList{"My printer is not found"};
    // The context menu event is made by script, with screen coordinates 300, 200.
    QTest::newRow("context menu") << "robot-answer"
                                  << "document.querySelector('.bubble').dispatchEvent(new MouseEvent('contextmenu', {bubbles: true, screenX: 300, screenY: 200}))"
                                  << QByteArray(SIGNAL(signalClickedMenu(QByteArray))) << QVariantList{"MENU"};
    // "native-click " makes the test click with the real mouse instead of running script.
    QTest::newRow("link") << "link" << "native-click .link"
                          << QByteArray() << QVariantList{"https://example.org/kb?id=3"};
}

void ChatViewTest::requestsReachTheProgram()
{
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(QByteArray, signal);
    QFETCH(QVariantList, args);

    // The fixture PDF is written for every row, but only the "file" row uses its path, as the
    // card's content.
    const QString file = fixtureFile(QStringLiteral("report.pdf"), "%PDF-1.4\n");
    // QSignalSpy needs some signal, so the link row spies on signalReadHistory and never checks
    // it.
    QSignalSpy spy(m_view, signal.isEmpty() ? SIGNAL(signalReadHistory()) : signal.constData());
    if (setup == QLatin1String("chips")) {
        QJsonObject greeting = record("Receive", "Choose a question:");
        greeting.insert("msgList", QJsonArray{"How do I connect a printer?", "Wi-Fi drops"});
        m_view->conversationData(greeting);
    } else if (setup.startsWith(QLatin1String("header"))) {
        // "header-history" gives a header with history; plain "header" gives one without.
        m_view->otherData(header(setup.endsWith(QLatin1String("history"))));
    } else if (setup == QLatin1String("robot-answer")) {
        QJsonObject answer = record("Receive", "Restart the print service.");
        answer.insert("evaluate", true);
        m_view->recvMessage(answer);
    } else if (setup == QLatin1String("file")) {
        QJsonObject card = record("Receive", file);
        card.insert("type", "File");
        card.insert("filename", "report.pdf");
        card.insert("filesize", "9 B");
        m_view->recvMessage(card);
    } else if (setup == QLatin1String("failed")) {
        // The retried message contains an emoticon tag, so resending is tested on content with
        // markup from Emoticons.
        QJsonObject sent = record("Send", QStringLiteral("print please ") + emoticonTag(0), QString(), "id-retry");
        m_view->recvMessage(sent);
        m_view->sendStatus({{"status", "fail"}, {"messageId", "id-retry"}});
    } else if (setup == QLatin1String("unavailable")) {
        m_view->turnToAgentStatus({{"time", today("10:00:00")}, {"status", "Online service is not available now"},
                                   {"code", 2002}, {"question", "My printer is not found"}});
    } else if (setup == QLatin1String("link")) {
        m_view->recvMessage(record("Receive", "Read https://example.org/kb?id=3 first."));
    }
    // mid(13) cuts off the 13 characters of "native-click ", which leaves the selector.
    if (action.startsWith(QLatin1String("native-click ")))
        QVERIFY(nativeClick(action.mid(13)));
    else if (!action.isEmpty())
        js(action);

    if (signal.isEmpty()) {
        QTRY_COMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.at(0).toString(), args.at(0).toString());
        return;
    }
    // If the signal already fired during the script, count is 1 and no wait is needed; otherwise
    // the test waits up to five seconds.
    QVERIFY(spy.count() == 1 || spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> got = spy.at(0);
    // The argument count must match; rows with no arguments end here.
    QCOMPARE(got.size(), args.size());
    if (args.isEmpty())
        return;
    if (args.at(0) == QLatin1String("FILE")) {
        // The file signal must carry the same path the card was given as content.
        QCOMPARE(got.at(0).toString(), file);
    } else if (args.at(0) == QLatin1String("MENU")) {
        const QJsonObject menu = QJsonDocument::fromJson(got.at(0).toByteArray()).object();
        QCOMPARE(menu.value("flag").toString(), QStringLiteral("text"));
        // A script's event carries no real pointer: the menu goes to the message.
        QVERIFY(menu.value("screenX").toInt() > 0);
        QCOMPARE(menu.value("copyTxt").toString(), QStringLiteral("Restart the print service."));
    } else {
        QCOMPARE(got.at(0).toString(), args.at(0).toString());
    }
    if (setup == QLatin1String("failed")) {
        // Sent again where it stands, not as a new message at the bottom.
        QCOMPARE(js("document.querySelectorAll('[data-id=\"id-retry\"]').length").toInt(), 1);
        // A retried message stays in place under its id and goes back to 'sending'.
        QVERIFY(js("document.querySelector('[data-id=\"id-retry\"]').classList.contains('sending')").toBool());
    }
    if (setup == QLatin1String("chips"))
        QVERIFY(js("document.querySelector('.chip').disabled").toBool());
    if (setup == QLatin1String("robot-answer") && action.contains("rate"))
        QVERIFY(js("document.querySelector('.rate-up').disabled").toBool());
}

// Requests the page can make that the program must not follow.
void ChatViewTest::refusedRequests()
{
    QSignalSpy open(m_view, &ChatView::signalOpenChatFile);
    QSignalSpy menu(m_view, &ChatView::signalClickedMenu);
    // Calls the web widget's methods by name directly, without the page, and checks what the
    // program does with such requests.
    QWidget *web = m_view->webView();
    // A file the chat never showed, and a path that walks out of one it did.
    const QString shown = fixtureFile(QStringLiteral("shown.txt"), "ok");
    QJsonObject card = record("Receive", shown);
    card.insert("type", "File");
    m_view->recvMessage(card);
    // Three paths the chat never showed: an absolute system file, a path that climbs out of the
    // shown file, and a relative name.
    const QStringList others{QStringLiteral("/etc/passwd"), shown + QStringLiteral("/../../../etc/passwd"),
                             QStringLiteral("relative.txt")};
    for (const QString &path : others)
        QMetaObject::invokeMethod(web, "openChatFile", Q_ARG(QString, path));
    QMetaObject::invokeMethod(web, "setClickedPoints",
                              Q_ARG(QByteArray, R"({"flag":"file","content":"/etc/shadow","screenX":1,"screenY":1})"));
    QCOMPARE(open.count(), 0);
    QCOMPARE(menu.count(), 0);
    // The shown file, given as a file URL, is accepted: exactly one open.
    QMetaObject::invokeMethod(web, "openChatFile", Q_ARG(QString, QUrl::fromLocalFile(shown).toString()));
    QCOMPARE(open.count(), 1);

    // None of these schemes or forms is plain http or https without user credentials, and none may
    // reach the handler. The 100 ms wait lets any queued opening arrive.
    for (const char *url : {"javascript:alert(1)", "file:///etc/passwd", "https://user:pw@example.org/",
                            "data:text/html,x", "mailto:a@example.org"})
        QMetaObject::invokeMethod(web, "openBrowser", Q_ARG(QString, QString::fromLatin1(url)));
    QTest::qWait(100);
    QVERIFY(m_opened.isEmpty());

    // Navigation away and new windows are refused.
    const QUrl before = m_web->url();
    js("window.location.href = 'https://example.org/'");
    js("window.open('https://example.org/')");
    QTest::qWait(300);
    QCOMPARE(m_web->url(), before);
    QVERIFY(m_opened.isEmpty());

    QSignalSpy question(m_view, &ChatView::signalQuestion);
    // Text that is not JSON still produces a question, with empty text. A 5000-character question
    // arrives cut to 1000 characters.
    QMetaObject::invokeMethod(web, "setQuestion", Q_ARG(QString, QStringLiteral("not json")));
    QMetaObject::invokeMethod(web, "setQuestion", Q_ARG(QString, QStringLiteral("{\"question\": \"%1\"}").arg(QString(5000, 'x'))));
    QCOMPARE(question.count(), 2);
    QCOMPARE(question.at(0).at(0).toString(), QString());
    QCOMPARE(question.at(1).at(0).toString().size(), 1000);
}

void ChatViewTest::fontChangeIsPushed()
{
    QSignalSpy calls(m_view, &ChatView::pageCall);
    // The font name contains a quote and script text; the size is set to 0.0.
    // emitAppearanceChanged sends the change signal for the standard font.
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("StandardFont"), QStringLiteral("x');alert(1);//")));
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("FontSize"), 0.0));
    QVERIFY(TssTest::FakeServices::emitAppearanceChanged(QStringLiteral("standardfont"), QStringLiteral("x")));
    QTRY_VERIFY(!calls.isEmpty());
    QStringList scripts;
    for (const QList<QVariant> &call : calls)
        scripts.append(call.at(0).toString());
    // A size of 0 yields no setfontsize call, so the root size stays at 14px.
    QVERIFY(scripts.filter("setfontsize").isEmpty());
    // The name travels as a double-quoted literal, so its single quote needs no escaping and the
    // text reaches the page unchanged.
    QVERIFY(scripts.contains(QStringLiteral("setstandardfont(\"x');alert(1);//\")")));
    // The page uses the whole string as a font family name, and no policy violation results.
    QTRY_VERIFY(js("getComputedStyle(document.body).fontFamily").toString().contains("alert(1)"));
    QCOMPARE(js("document.documentElement.style.fontSize").toString(), QStringLiteral("14px"));
    QVERIFY(js("window.__violations.length").toInt() == 0);
    // Back to the start values for the tests that follow.
    TssTest::FakeServices::setAppearanceProperty(QStringLiteral("FontSize"), 10.5);
    TssTest::FakeServices::setAppearanceProperty(QStringLiteral("StandardFont"), QStringLiteral("DejaVu Sans"));
}

void ChatViewTest::hostileContentStaysText_data()
{
    // Each row is one string that the test puts into every text field the page receives.
    QTest::addColumn<QString>("payload");
    QTest::newRow("script") << "<script>window.__pwned = 1</script>";
    QTest::newRow("event handler") << "<img src=x onerror=\"window.__pwned = 1\">";
    QTest::newRow("svg") << "<svg onload=\"window.__pwned = 1\"><circle r=\"9\"/></svg>";
    QTest::newRow("iframe") << "<iframe src=\"javascript:window.__pwned = 1\"></iframe>";
    QTest::newRow("javascript link") << "<a href=\"javascript:window.__pwned = 1\">click</a> javascript:window.__pwned=1";
    QTest::newRow("meta refresh") << "<meta http-equiv=\"refresh\" content=\"0;url=https://evil.example/\">";
    QTest::newRow("remote image") << "<img src=\"https://evil.example/track.png\">";
    QTest::newRow("css url") << "<div style=\"background:url(https://evil.example/bg.png)\">x</div>";
    QTest::newRow("attribute breakout") << "\"><img src=x onerror=window.__pwned=1>";
    QTest::newRow("quote breakout") << "');window.__pwned = 1;//\");window.__pwned = 1;//";
    // U+2028 and U+2029 are line separators, which JavaScript string literals did not allow before
    // ES2019.
    QTest::newRow("line separator") << QString::fromUtf8("a\u2028window.__pwned = 1\u2029b");
    // The forged emoticon rows copy the class of emoticon tags but carry a script source, an SVG
    // data source, or an extra handler attribute.
    QTest::newRow("fake emoticon, script source") << "<img class=\"expression-icon\" src = \"javascript:window.__pwned = 1\"/>";
    QTest::newRow("fake emoticon, svg data") << "<img class=\"expression-icon\" src = \"data:image/svg+xml;base64,PHN2ZyBvbmxvYWQ9IndpbmRvdy5fX3B3bmVkPTEiLz4=\"/>";
    QTest::newRow("fake emoticon, extra attribute") << "<img class=\"expression-icon\" onerror=\"window.__pwned = 1\" src = \"data:image/png;base64,AAAA\"/>";
    QTest::newRow("object") << "<object data=\"https://evil.example/x\"></object><embed src=\"https://evil.example/y\">";
    QTest::newRow("form and base") << "<base href=\"https://evil.example/\"><form action=\"https://evil.example\"><button>go</button></form>";
    // Text that is already escaped must show with its entities as written, not decoded into
    // markup.
    QTest::newRow("entity") << "&lt;script&gt;window.__pwned = 1&lt;/script&gt;";
}

void ChatViewTest::hostileContentStaysText()
{
    QFETCH(QString, payload);
    QSignalSpy open(m_view, &ChatView::signalOpenChatFile);
    QSignalSpy question(m_view, &ChatView::signalQuestion);
    QSignalSpy menu(m_view, &ChatView::signalClickedMenu);
    QSignalSpy agent(m_view, &ChatView::signalTurnToAgent);
    QSignalSpy history(m_view, &ChatView::signalReadHistory);
    // The page URL is kept so the test can show that no navigation happened.
    const QUrl page = m_web->url();

    QJsonObject h = header(true);
    // Every header text, and the icon, get the payload.
    for (const char *key : {"name", "prompt", "historyText", "turnToAgent", "icon"})
        h.insert(key, payload);
    m_view->otherData(h);
    QJsonObject received = record("Receive", payload);
    received.insert("name", payload);
    received.insert("icon", payload);
    received.insert("msgList", QJsonArray{payload});
    received.insert("evaluate", true);
    // The same record goes through both conversationData and recvMessage, with the payload also as
    // name, icon and suggestion.
    m_view->conversationData(received);
    m_view->recvMessage(received);
    // The payload also serves as the id of a sent message, and later as the id in a failed send
    // status.
    m_view->recvMessage(record("Send", payload, QString(), payload));
    QJsonObject file = record("Receive", payload);
    file.insert("type", "File");
    file.insert("filename", payload);
    file.insert("filesize", payload);
    file.insert("fileIcon", payload);
    m_view->recvMessage(file);
    QJsonObject image = file;
    image.insert("type", "Image");
    m_view->recvMessage(image);
    m_view->historyData({{"data", QJsonArray{record("Receive", payload, "2024.03.14 17:00:00")}}, {"hasHistory", true}});
    // Even the status code is a string here instead of a number.
    m_view->turnToAgentStatus({{"time", payload}, {"status", payload}, {"code", payload}});
    m_view->sendStatus({{"status", "fail"}, {"messageId", payload}});
    m_view->messageEmptyToast({{"popupmessage", payload}});
    // Values the program validates before they reach the page.
    QMetaObject::invokeMethod(m_view->webView(), "runPageCall",
                              Q_ARG(QString, QStringLiteral("setstandardfont(%1)").arg(QString::fromUtf8(ChatJson::stringLiteral(payload)))));
    QMetaObject::invokeMethod(m_view->webView(), "runPageCall",
                              Q_ARG(QString, QStringLiteral("setThemeColor(%1)").arg(QString::fromUtf8(ChatJson::stringLiteral(payload)))));
    // Gives the page time to handle all the calls before the checks.
    QTest::qWait(300);

    QCOMPARE(js("typeof window.__pwned").toString(), QStringLiteral("undefined"));
    QCOMPARE(js("window.__violations.join('\\n')").toString(), QString());
    // Only the page's own kinds of element, and no handler attributes anywhere.
    QCOMPARE(js("Array.from(document.querySelectorAll('#log *')).map(e => e.tagName)"
                ".filter(t => !['DIV','SPAN','TIME','BUTTON','IMG','BR'].includes(t)).join()").toString(), QString());
    QCOMPARE(js("Array.from(document.querySelectorAll('*')).filter(e => Array.from(e.attributes)"
                ".some(a => a.name.startsWith('on'))).length").toInt(), 0);
    // Every image in the log and header must be a PNG data URL, so an icon set to the payload must
    // not show as a picture.
    QCOMPARE(js("Array.from(document.querySelectorAll('#log img, header img')).filter(i => !i.src.startsWith('data:image/png;base64,')).length").toInt(), 0);
    // The page's own scripts only, each a file beside the page (or the
    // channel's from the resources).
    QCOMPARE(js("Array.from(document.querySelectorAll('script')).filter(e => !e.src"
                " || !/^(file:.*\\/[a-z]+\\.js|qrc:.*qwebchannel\\.js)$/.test(e.src)).length").toInt(), 0);
    // An exact count, so an injected script with an allowed-looking source still fails here.
    QCOMPARE(js("document.querySelectorAll('script').length").toInt(), 7);
    QCOMPARE(js("document.querySelectorAll('iframe, object, embed, svg, form, base, meta[http-equiv=refresh]').length").toInt(), 0);
    // The text is shown as written.
    const QString plain = QString(payload).replace(QChar(0x2028), ' ').replace(QChar(0x2029), ' ');
    QVERIFY(js("document.querySelector('#log .group.in .content').textContent").toString().simplified()
            == plain.simplified());
    QVERIFY(js("document.getElementById('header-name').textContent").toString() == payload);
    QCOMPARE(m_web->url(), page);
    QVERIFY(m_opened.isEmpty());
    // No signal of any kind reached the program.
    QCOMPARE(open.count() + question.count() + menu.count() + agent.count() + history.count(), 0);
}

// The page's own words come from the program; a long message shows its
// start; the page keeps a bounded number of bubbles; a long history day
// comes in steps; what arrives is announced.
void ChatViewTest::textsLengthsAndBounds()
{
    // Page texts come from the program: an unknown key is ignored, "lang" sets the document
    // language, and "sent" replaces the delivery label.
    m_view->setPageTexts({{"sent", QStringLiteral("已发送")}, {"lang", "zh-CN"}, {"bogus", "x"}});
    QCOMPARE(js("document.documentElement.lang").toString(), QStringLiteral("zh-CN"));
    m_view->otherData(header(true));
    m_view->recvMessage(record("Send", "hello", today("10:00:00"), "t1"));
    m_view->sendStatus({{"status", "success"}, {"messageId", "t1"}});
    QCOMPARE(js("document.querySelector('[data-id=\"t1\"] .delivery-text').textContent").toString(),
             QStringLiteral("已发送"));

    m_view->recvMessage(record("Receive", QString(5000, QLatin1Char('a')), today("10:00:01"), "long"));
    // A 5000-character message first shows at most 2001 characters; "show more" reveals all 5000.
    QVERIFY(js("document.querySelector('[data-id=\"long\"] .content').textContent.length").toInt() <= 2001);
    js("document.querySelector('[data-id=\"long\"] .show-more').click()");
    QCOMPARE(js("document.querySelector('[data-id=\"long\"] .content').textContent.length").toInt(), 5000);
    // New messages are announced, starting with the sender's name.
    QTRY_VERIFY(js("document.getElementById('announcer').textContent").toString().startsWith(QLatin1String("Tarvo")));

    // Many more bubbles than the page keeps: the oldest go, the history
    // button brings them back.
    js("for (let i = 0; i < 340; ++i) recvMessage({datetime: '10:30:00', type: 'Message', name: 'Tarvo Assistant',"
       " direct: i % 2 ? 'Send' : 'Receive', messageId: 'b' + i, content: 'bubble ' + i, icon: '', filename: '',"
       " filesize: '', fileIcon: '', evaluate: false, msgList: []})");
    // At most 300 items stay. The newest one, b339, is kept, the history button shows again, and
    // the log still starts with a day separator.
    QVERIFY(js("document.querySelectorAll('#log .item').length").toInt() <= 300);
    QVERIFY(js("document.querySelector('[data-id=\"b339\"]') !== null").toBool());
    QCOMPARE(js("document.getElementById('history-button').hidden").toBool(), false);
    QCOMPARE(js("document.querySelector('#log').firstElementChild.className").toString(), QStringLiteral("day"));

    // Answers with suggestions and no question between them, the page full:
    // the reader at the end stays there while the oldest go, no "New
    // messages" button, and the suggestions that went are not kept alive.
    js("for (let i = 0; i < 340; ++i) recvMessage({datetime: '10:40:00', type: 'Message', name: 'Tarvo Assistant',"
       " direct: 'Receive', messageId: 'c' + i, content: 'answer ' + i, icon: '', filename: '',"
       " filesize: '', fileIcon: '', evaluate: false, msgList: ['more ' + i]})");
    QVERIFY(js("document.querySelectorAll('#log .item').length").toInt() <= 300);
    // The reader stays at the end, no "new" pill appears, at most 300 suggestion sets stay in
    // state, and every set still in state is still in the document.
    QVERIFY(js("TssChat.nearBottom()").toBool());
    QVERIFY(js("document.getElementById('new-pill').hidden").toBool());
    QVERIFY(js("TssChat.state.chipSets.length").toInt() <= 300);
    QVERIFY(js("TssChat.state.chipSets.every(function (w) { return w.isConnected; })").toBool());

    // A day of 250 records: 100 at once, the rest with each click, then
    // the program is asked for the next day.
    reload();
    m_view->otherData(header(true));
    QJsonArray day;
    for (int i = 0; i < 250; ++i)
        day.append(record(i % 2 ? "Send" : "Receive", QStringLiteral("old %1").arg(i), "2024.03.14 17:00:00"));
    QSignalSpy asked(m_view, &ChatView::signalReadHistory);
    m_view->historyData({{"data", day}, {"hasHistory", true}});
    // The page shows the newest 100 of the 250 first, indices 150 to 249, so the top item reads
    // "old 150". Each click adds 100 more, up to 250, all under one day.
    QCOMPARE(js("document.querySelectorAll('#log .item').length").toInt(), 100);
    QCOMPARE(js("document.querySelector('#log .item .content').textContent").toString(), QStringLiteral("old 150"));
    js("document.getElementById('history-button').click()");
    QCOMPARE(js("document.querySelectorAll('#log .item').length").toInt(), 200);
    js("document.getElementById('history-button').click()");
    QCOMPARE(js("document.querySelectorAll('#log .item').length").toInt(), 250);
    QCOMPARE(js("document.querySelectorAll('#log .day').length").toInt(), 1);
    QTest::qWait(100);
    // Once the day is complete, the next click asks the program for more history.
    QCOMPARE(asked.count(), 0);
    js("document.getElementById('history-button').click()");
    QTRY_COMPARE(asked.count(), 1);
}

void ChatViewTest::feedConversation()
{
    // The greeting sequence shared by the screenshot states: the header, a welcome message, then a
    // prompt with three suggestions.
    m_view->otherData(header(true));
    QJsonObject hello = record("Receive", "Hello! I am the Tarvo Assistant.", today("09:41:02"));
    m_view->conversationData(hello);
    QJsonObject lead = record("Receive", "Choose a common question, or describe your problem:", today("09:41:03"));
    lead.insert("msgList", QJsonArray{"How do I connect a printer?", "Wi-Fi keeps dropping", "Activate the system"});
    m_view->conversationData(lead);
}

void ChatViewTest::screenshots_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("dark");
    // Eleven states, each in light and dark, make 22 rows. A tag like "welcome-dark" becomes the
    // screenshot file name.
    for (const char *state : {"connecting", "welcome", "conversation", "delivery", "files", "history", "toast",
                              "large-text", "reconnecting", "queue", "unavailable"}) {
        QTest::addRow("%s-light", state) << QString::fromLatin1(state) << false;
        QTest::addRow("%s-dark", state) << QString::fromLatin1(state) << true;
    }
}

void ChatViewTest::screenshots()
{
    QFETCH(QString, state);
    QFETCH(bool, dark);
    // The theme and colour are set directly through runPageCall instead of through the palette.
    QMetaObject::invokeMethod(m_view->webView(), "runPageCall",
                              Q_ARG(QString, dark ? QStringLiteral("setTheme(\"black\")") : QStringLiteral("setTheme(\"light\")")));
    QMetaObject::invokeMethod(m_view->webView(), "runPageCall", Q_ARG(QString, QStringLiteral("setThemeColor(\"#0081ff\")")));
    // Smooth scrolling off, so the scrollTop settings below take effect before the grab.
    js("document.getElementById('scroller').style.scrollBehavior = 'auto'");

    const QString stamp = emoticonTag(0);
    if (state == QLatin1String("connecting")) {
        // Nothing told yet: the page waits for the assistant.
    } else if (state == QLatin1String("welcome")) {
        feedConversation();
    } else if (state == QLatin1String("large-text")) {
        // Twice the usual size: everything scales, nothing is cut.
        QMetaObject::invokeMethod(m_view->webView(), "runPageCall", Q_ARG(QString, QStringLiteral("setfontsize(28)")));
        feedConversation();
        m_view->recvMessage(record("Send", "Can I make the text bigger? " + emoticonTag(13), today("09:42:10"), "s1"));
    } else if (state == QLatin1String("conversation")) {
        feedConversation();
        m_view->recvMessage(record("Send", "My printer is not found after the update " + emoticonTag(5), today("09:42:10"), "s1"));
        m_view->sendStatus({{"status", "success"}, {"messageId", "s1"}});
        QJsonObject answer = record("Receive", "Open Settings → Printers and choose \"Add printer\". "
                                               "If it is still missing, restart the print service:\nsudo systemctl restart cups\n"
                                               "More at https://support.tarvo.example/printers",
                                    today("09:42:12"));
        answer.insert("evaluate", true);
        m_view->recvMessage(answer);
        m_view->recvMessage(record("Send", "That worked, thank you! " + stamp, today("09:43:30"), "s2"));
        m_view->sendStatus({{"status", "success"}, {"messageId", "s2"}});
        // Rates the answer up, so the picture shows a rated answer.
        js("document.querySelector('.rate-up').click()");
    } else if (state == QLatin1String("delivery")) {
        feedConversation();
        m_view->recvMessage(record("Send", "Is there an update for the graphics driver?", today("09:44:00"), "d1"));
        m_view->sendStatus({{"status", "fail"}, {"messageId", "d1"}});
        m_view->recvMessage(record("Send", "I also see a black screen after waking up", today("09:44:20"), "d2"));
    } else if (state == QLatin1String("files")) {
        m_view->otherData(header(false));
        m_view->turnToAgentStatus({{"time", today("10:02:00")}, {"status", "Customer service is busy, please wait patiently"}, {"code", 2001}});
        m_view->turnToAgentStatus({{"time", today("10:03:10")}, {"status", "Session created"}, {"code", 1000}});
        // Paints a gradient picture with text and saves it as screen.png. A sent Image record then
        // points at that file.
        QImage shot(800, 500, QImage::Format_RGB32);
        QPainter p(&shot);
        QLinearGradient g(0, 0, 800, 500);
        g.setColorAt(0, QColor(0x2b, 0x5f, 0x9e));
        g.setColorAt(1, QColor(0x9b, 0xd3, 0xf0));
        p.fillRect(shot.rect(), g);
        p.setPen(Qt::white);
        QFont f;
        f.setPixelSize(48);
        p.setFont(f);
        p.drawText(shot.rect(), Qt::AlignCenter, QStringLiteral("Error 0x2f: no device"));
        p.end();
        const QString png = m_fixtures + QStringLiteral("/screen.png");
        shot.save(png);
        QJsonObject image = record("Send", png, today("10:03:40"), "f1");
        image.insert("type", "Image");
        m_view->recvMessage(image);
        m_view->sendStatus({{"status", "success"}, {"messageId", "f1"}});
        QJsonObject agentFile = record("Receive", fixtureFile("driver-install-guide-2024-edition.pdf", "%PDF"), today("10:04:05"));
        agentFile.insert("name", "Agent Li");
        agentFile.insert("icon", avatar(QColor(0x2e, 0x7d, 0x32), QStringLiteral("L")));
        agentFile.insert("type", "File");
        agentFile.insert("filename", "driver-install-guide-2024-edition.pdf");
        agentFile.insert("filesize", "1.2 MB");
        m_view->recvMessage(agentFile);
    } else if (state == QLatin1String("history")) {
        feedConversation();
        QJsonArray older;
        older.append(record("Send", "How do I change the screen resolution?", "2024.03.14 17:00:00"));
        older.append(record("Receive", "Open Settings → Display and pick a resolution.", "2024.03.14 17:00:05"));
        m_view->historyData({{"data", older}, {"hasHistory", true}});
        js("document.getElementById('scroller').scrollTop = 0");
    } else if (state == QLatin1String("reconnecting")) {
        feedConversation();
        m_view->recvMessage(record("Send", "Is my message kept while you reconnect?", today("09:44:00"), "r1"));
        // A message waiting for the network, shown while the connection is reconnecting.
        m_view->sendStatus({{"status", "waiting"}, {"messageId", "r1"}, {"text", "Waiting for network"}});
        m_view->connectionState({{"state", "reconnecting"}, {"text", "Reconnecting… next try at 09:44:16"}});
    } else if (state == QLatin1String("queue")) {
        feedConversation();
        m_view->turnToAgentStatus({{"time", today("10:02:00")}, {"status", "Customer service is busy, please wait patiently"}, {"code", 2001}});
    } else if (state == QLatin1String("unavailable")) {
        feedConversation();
        m_view->recvMessage(record("Send", "My printer is not found", today("10:01:30"), "u1"));
        m_view->sendStatus({{"status", "success"}, {"messageId", "u1"}});
        m_view->turnToAgentStatus({{"time", today("10:02:00")}, {"status", "Online service is not available now"},
                                   {"code", 2002}, {"question", "My printer is not found"}});
    } else if (state == QLatin1String("toast")) {
        feedConversation();
        for (int i = 0; i < 4; ++i)
            m_view->recvMessage(record(i % 2 ? "Receive" : "Send", QStringLiteral("Message number %1 of a longer conversation").arg(i + 1),
                                       today(QStringLiteral("09:5%1:00").arg(i))));
        // Scrolls to the top so that the next answer arrives while the reader is away from the
        // end.
        js("document.getElementById('scroller').scrollTop = 0");
        m_view->recvMessage(record("Receive", "A new answer arrived while you were reading.", today("09:58:00")));
        m_view->messageEmptyToast({{"popupmessage", "Cannot send an empty message"}});
    }
    // Gives the page time to paint before the grab.
    QTest::qWait(600);
    const QImage image = m_view->grab().toImage();
    // TSS_SCREENSHOT_DIR chooses where shots go; by default they go under the build directory.
    const QString dir = qEnvironmentVariableIsSet("TSS_SCREENSHOT_DIR")
        ? qEnvironmentVariable("TSS_SCREENSHOT_DIR")
        : TssTest::binaryDir() + QStringLiteral("/chat/tests/screenshots");
    QDir().mkpath(dir);
    QVERIFY(image.save(dir + "/" + QString::fromLatin1(QTest::currentDataTag()) + ".png"));
    QCOMPARE(image.size(), QSize(620, 388));
    // The page painted: its background matches the theme.
    const QColor corner = image.pixelColor(610, 380);
    QVERIFY2(dark ? corner.lightness() < 80 : corner.lightness() > 200, qPrintable(corner.name()));
    QCOMPARE(js("window.__violations.join('\\n')").toString(), QString());
    // Nothing sticks out sideways, at any text size.
    QCOMPARE(js("document.getElementById('scroller').scrollWidth <= document.getElementById('scroller').clientWidth").toBool(), true);
    if (state == QLatin1String("large-text"))
        QMetaObject::invokeMethod(m_view->webView(), "runPageCall", Q_ARG(QString, QStringLiteral("setfontsize(14)")));
}

int main(int argc, char **argv)
{
    // As the program does: the web engine arrives later, in a module.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt requires AA_ShareOpenGLContexts before the QApplication exists, which is why it is set
    // above.
    QApplication app(argc, argv);
    ChatViewTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "chatview_test.moc"
