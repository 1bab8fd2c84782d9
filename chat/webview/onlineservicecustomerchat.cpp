// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/webview/onlineservicecustomerchat.h"

#include "chat/chatrecord.h"
#include "chat/chatviewmodule.h"
#include "chat/pagecalls.h"
#include "chat/bridgechecks.h"
#include "chat/webview/quietchannel.h"
#include "common/busproperty.h"
#include "common/logcategory.h"

#include <QDBusAbstractInterface>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
// Shows the chat's local HTML page in a QWebEngineView with a private web profile and locked-down
// settings, and joins the page to the program through a QWebChannel object named objectChannel.
// ChatPageBridge is that object; it forwards each page request to the view, which checks it and
// passes it to ChatPageEvents. Calls into the page go through runPageCall. That function records
// the local files each call names, and openChatFile and menu requests later accept only those
// files. loadPage must be called to register the bridge and load the page. When loading finishes,
// theme, colour and fonts are pushed before the page is told it may start. openBrowser only works
// shortly after a click or activation key seen by the event filter.
const QString kPagePath = QStringLiteral("/usr/share/tarvo-service-support/web/index.html");
constexpr int kAppearanceTimeoutMs = 2000;
}

// Only a typed main-frame navigation to exactly the page file's URL passes. Any other navigation
// type, frame or URL is refused, and the log leaves out the query and user info.
bool ChatWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    // The page is loaded once by the program; the page itself goes nowhere.
    // Links reach the user's browser through openBrowser, after its checks.
    if (type == NavigationTypeTyped && isMainFrame
        && url == QUrl::fromLocalFile(onlineservicecustomerchat::pagePath())) {
        return true;
    }
    qCWarning(appLog) << "chat page: navigation refused:" << url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return false;
}

// Returning nullptr makes the engine drop any request for a new window or tab.
QWebEnginePage *ChatWebPage::createWindow(WebWindowType)
{
    qCWarning(appLog) << "chat page: new window refused";
    return nullptr;
}

// The log shows only the source's file name, but the consoleMessage signal still carries the full
// source.
void ChatWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                           int line, const QString &source)
{
    if (level == ErrorMessageLevel)
        qCWarning(appLog) << "chat page:" << message << QFileInfo(source).fileName() << line;
    else
        qCDebug(appLog) << "chat page:" << message << QFileInfo(source).fileName() << line;
    Q_EMIT consoleMessage(int(level), message, line, source);
}

// appearance and host may be null: without appearance no font signal is watched and no fonts are
// asked for. events is used without a null check in runPageCall and the request handlers, so it
// must be given.
onlineservicecustomerchat::onlineservicecustomerchat(QWidget *parent, QDBusAbstractInterface *appearance,
                                                     ChatViewHost *host, ChatPageEvents *events)
    : QWebEngineView(parent)
    , m_appearance(appearance)
    , m_host(host)
    , m_events(events)
{
    if (m_appearance) {
        // On the bus rather than through the proxy, which knows only the
        // signals the service lists in its introspection.
        m_appearance->connection().connect(m_appearance->service(), m_appearance->path(),
                                           m_appearance->interface(), QStringLiteral("Changed"), this,
                                           SLOT(fontChanged(QString, QString)));
    }
    // The theme-type notice reaches this view through ChatView, whose toolkit
    // is the program's.

    // The page keeps to itself: no disk cache or cookies of its own to keep,
    // no remote or other local content, no windows, no plugins.
    // An off-the-record profile of its own, owned by the page so that it
    // outlives it.
    auto *profile = new QWebEngineProfile;
    // Its memory cache only ever holds the avatars and pictures of one
    // conversation; the engine's default would let it grow to tens of MiB.
    profile->setHttpCacheMaximumSize(4 * 1024 * 1024);
    // The page is a child of the view, and the profile becomes a child of the page, so both are
    // freed with the view.
    auto *page = new ChatWebPage(profile, this);
    profile->setParent(page);
    QWebEngineSettings *s = page->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::XSSAuditingEnabled, true);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    setPage(page);

    setAcceptDrops(false);
    connect(this, &QWebEngineView::loadFinished, this, &onlineservicecustomerchat::slotLoadFinished);
    // The channel is only attached to the page in loadPage. Until then the page has no bridge to
    // call.
    m_channel = new QWebChannel(this);
    quietenWebChannel(m_channel);
    m_bridge = new ChatPageBridge(this);
    page->setBackgroundColor(Qt::transparent);
    setAttribute(Qt::WA_TranslucentBackground);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The user's clicks and keys reach the widget that draws the page (a
    // child of the view, replaced when the page's process restarts): watch
    // every child, present and to come.
    m_inputClock.start();
    installEventFilter(this);
    // This loop covers widgets that already exist. Later ones are caught through ChildAdded in
    // eventFilter.
    for (QObject *child : children()) {
        if (child->isWidgetType())
            child->installEventFilter(this);
    }
}

// Mouse presses and releases, and Return, Enter or Space key presses, record their time in
// m_browserGate; openBrowser later asks the gate whether a link may open. Other keys do not count.
// ChildAdded is acted on only for the view itself, which extends the watch to each new widget
// child.
bool onlineservicecustomerchat::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        if (watched == this) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType())
                child->installEventFilter(this);
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        m_browserGate.noteUserInput(m_inputClock.elapsed());
        break;
    case QEvent::KeyPress:
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            m_browserGate.noteUserInput(m_inputClock.elapsed());
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The filter never swallows an event: it always hands back the base class's answer, so the
    // page still gets every click and key.
    return QWebEngineView::eventFilter(watched, event);
}

onlineservicecustomerchat::~onlineservicecustomerchat() = default;

QString onlineservicecustomerchat::pagePath()
{
    return kPagePath;
}

// The registration check lets loadPage run again without registering objectChannel twice. The
// channel is set before load so the page finds the bridge from its first script.
void onlineservicecustomerchat::loadPage()
{
    if (!m_channel->registeredObjects().contains(QStringLiteral("objectChannel")))
        m_channel->registerObject(QStringLiteral("objectChannel"), m_bridge);
    page()->setWebChannel(m_channel);
    load(QUrl::fromLocalFile(kPagePath));
}

// An empty script is PageCalls' way of saying "no call", for example for an empty font name. Files
// are noted before the script runs, so a path the page was just shown can be opened at once. Every
// script that runs is also reported to events.
void onlineservicecustomerchat::runPageCall(const QString &script)
{
    if (script.isEmpty())
        return;
    noteFilesOf(script);
    m_events->scriptRun(script);
    page()->runJavaScript(script);
}

// Paths are stored in the same normalised form that openChatFile and checkedMenuRequest look up,
// so "/c/x/../b.pdf" and "/c/b.pdf" are one entry. Relative or remote paths normalise to empty and
// are dropped. Nothing in this class ever removes an entry.
void onlineservicecustomerchat::allowFile(const QString &path)
{
    const QString clean = BridgeChecks::normalisedLocalPath(path);
    if (!clean.isEmpty())
        m_allowedFiles.insert(clean);
}

// The image and file records the page is shown name the local files it may
// ask to open: those the chat downloaded or the user sent.
void onlineservicecustomerchat::noteFilesOf(const QString &script)
{
    for (const QString &path : BridgeChecks::localFilesOfCall(script))
        allowFile(path);
}

// Runs whether or not the load succeeded. Theme and colour go first, then fonts are asked for
// asynchronously, and only then does ready call fromWebToCpp and report pageLoaded.
// m_loadBeingTold stays true across that wait, so a jsLoadfinish arriving meanwhile is held and
// its scriptReady follows pageLoaded.
void onlineservicecustomerchat::slotLoadFinished(bool loadState)
{
    qCInfo(appLog) << "----load has finished: " << (loadState ? "true" : "false");
    slotThemeChanged();
    setSystemActiveColor();
    // The page starts its work with the fonts it will show.
    m_loadBeingTold = true;
    const auto ready = [this, loadState] {
        runPageCall(PageCalls::call(QStringLiteral("fromWebToCpp")));
        m_events->pageLoaded(loadState);
        m_loadBeingTold = false;
        if (m_scriptReadyHeld) {
            m_scriptReadyHeld = false;
            m_events->scriptReady();
        }
    };
    if (m_appearance)
        askFonts(ready);
    else
        ready();
}

// The signal's type and value are not used. Any change rereads all appearance properties and
// pushes them again.
void onlineservicecustomerchat::fontChanged(const QString &type, const QString &value)
{
    qCWarning(appLog) << "onlineservicecustomerchat::fontChanged :" << type << value;
    if (m_appearance)
        askFonts();
}

// then runs whether the reply succeeds, fails or times out after kAppearanceTimeoutMs. This means
// slotLoadFinished's ready step always happens, at most about two seconds late.
void onlineservicecustomerchat::askFonts(std::function<void()> then)
{
    // Asked through Properties.GetAll rather than the proxy's properties:
    // the proxy only knows properties the service lists in its
    // introspection. Not waited for: a service that does not answer soon
    // leaves the page with the fonts it has.
    auto *watcher = new QDBusPendingCallWatcher(
        BusProperty::getAllAsync(m_appearance->connection(), m_appearance->service(), m_appearance->path(),
                                 m_appearance->interface(), kAppearanceTimeoutMs),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, then](QDBusPendingCallWatcher *w) {
        // The watcher is freed after this handler returns, one per request.
        w->deleteLater();
        bool ok = false;
        const QVariantMap values = BusProperty::valuesOf(w->reply(), &ok);
        if (ok)
            pushFonts(values);
        else
            qCInfo(appLog) << "appearance not read:" << w->error().message();
        if (then)
            then();
    });
}

// A size of 0 pixels or an empty standard font sends nothing. The monospace call is always built,
// and it becomes empty, so it is skipped, when the name is empty.
void onlineservicecustomerchat::pushFonts(const QVariantMap &appearance)
{
    const int pixels = PageCalls::fontPixels(appearance.value(QStringLiteral("FontSize")));
    if (pixels > 0) {
        qCWarning(appLog) << "setfontsize :" << pixels;
        runPageCall(PageCalls::setFontSize(pixels));
    }
    const QString standard = appearance.value(QStringLiteral("StandardFont")).toString();
    if (!standard.isEmpty()) {
        qCWarning(appLog) << "setstandardfont :" << standard;
        runPageCall(PageCalls::setStandardFont(standard));
    }
    runPageCall(PageCalls::setMonospaceFont(appearance.value(QStringLiteral("MonospaceFont")).toString()));
}

void onlineservicecustomerchat::slotThemeChanged()
{
    // Without a host, the page gets the light theme.
    runPageCall(PageCalls::setTheme(m_host && m_host->darkTheme()));
}

void onlineservicecustomerchat::setSystemActiveColor()
{
    if (m_host)
        runPageCall(PageCalls::setThemeColor(m_host->themeColor()));
}

// Re-sends the same theme-then-colour pair that slotLoadFinished sends after a load.
void onlineservicecustomerchat::applyTheme()
{
    slotThemeChanged();
    setSystemActiveColor();
}

// Only files named in earlier page calls or given to allowFile can be opened. The cleaned path,
// not the page's text, is passed on.
void onlineservicecustomerchat::openChatFile(const QString &filePath)
{
    const QString clean = BridgeChecks::normalisedLocalPath(filePath);
    if (clean.isEmpty() || !m_allowedFiles.contains(clean)) {
        qCWarning(appLog) << "chat page: refused to open a file the chat does not hold";
        return;
    }
    m_events->openFileRequested(clean);
}

// The rewritten request from checkedMenuRequest is forwarded, never the page's raw bytes.
void onlineservicecustomerchat::setClickedPoints(const QByteArray &infoClicked)
{
    bool ok = false;
    const QByteArray checked = BridgeChecks::checkedMenuRequest(infoClicked, m_allowedFiles, &ok);
    if (!ok) {
        qCWarning(appLog) << "chat page: malformed menu request ignored";
        return;
    }
    m_events->menuRequested(checked);
}

// Tells events first, then runs setWebClickNoable on the page.
void onlineservicecustomerchat::turnToAgent()
{
    m_events->turnToAgentRequested();
    runPageCall(PageCalls::call(QStringLiteral("setWebClickNoable")));
}

// A parse error is only logged: the code goes on, and a question that cannot be read reaches
// events as empty text.
void onlineservicecustomerchat::setQuestion(const QString &question)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(question.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qCWarning(appLog) << "__analyze question is fail__";
    QString text = doc.object().value(QLatin1String("question")).toString();
    text.truncate(BridgeChecks::kMaxQuestionLength);
    m_events->questionAsked(text);
}

void onlineservicecustomerchat::readHistory()
{
    m_events->historyRequested();
}

void onlineservicecustomerchat::robotServiceEvaluation(const QString &evaluation)
{
    // The page's rating text is cut to 16 characters before it is passed on.
    m_events->answerRated(evaluation.left(16));
}

void onlineservicecustomerchat::setContent(const QString &receiveMessage)
{
    m_events->receivedTextReturned(receiveMessage.left(BridgeChecks::kMaxContentLength));
}

// While slotLoadFinished is still telling events about the load, this only sets a flag, so
// scriptReady never comes before pageLoaded.
void onlineservicecustomerchat::jsLoadfinish()
{
    if (m_loadBeingTold) {
        m_scriptReadyHeld = true;
        return;
    }
    m_events->scriptReady();
}

void onlineservicecustomerchat::registerFinish()
{
    // The page has its channel; nothing waits for this.
}

void onlineservicecustomerchat::retryMessage(const QString &messageId)
{
    // Ids are UUID texts; anything longer is no id of ours.
    if (messageId.isEmpty() || messageId.size() > 64) {
        qCWarning(appLog) << "chat page: retry of an unknown message ignored";
        return;
    }
    m_events->retryRequested(messageId);
}

void onlineservicecustomerchat::leaveMessage(const QString &question)
{
    m_events->leaveMessageRequested(question.left(BridgeChecks::kMaxQuestionLength));
}

// The address is checked first, so a refused URL never reaches the input gate. Only the cleaned
// URL returned by browsableUrl is handed to the desktop.
void onlineservicecustomerchat::openBrowser(const QString &url)
{
    const QUrl checked = BridgeChecks::browsableUrl(url);
    if (!checked.isValid()) {
        qCWarning(appLog) << "chat page: refused to open a link that is not a web address";
        return;
    }
    if (!m_browserGate.allow(m_inputClock.elapsed())) {
        qCWarning(appLog) << "chat page: link not opened: not right after the user's click, or within a second "
                             "of the last one";
        return;
    }
    QDesktopServices::openUrl(checked);
}

// The bridge is the object the page sees as objectChannel, and it is a child of the view. Each of
// its methods passes straight to the view method of the same name with no checks of its own, so
// every check lives in the view.
ChatPageBridge::ChatPageBridge(onlineservicecustomerchat *view)
    : QObject(view)
    , m_view(view)
{
}

void ChatPageBridge::openChatFile(const QString &filePath) { m_view->openChatFile(filePath); }
void ChatPageBridge::setClickedPoints(const QByteArray &infoClicked) { m_view->setClickedPoints(infoClicked); }
void ChatPageBridge::turnToAgent() { m_view->turnToAgent(); }
void ChatPageBridge::setQuestion(const QString &question) { m_view->setQuestion(question); }
// A theme request from the page just re-sends the current theme, read from the host.
void ChatPageBridge::slotThemeChanged() { m_view->slotThemeChanged(); }
void ChatPageBridge::readHistory() { m_view->readHistory(); }
void ChatPageBridge::robotServiceEvaluation(const QString &evaluation) { m_view->robotServiceEvaluation(evaluation); }
void ChatPageBridge::setContent(const QString &receiveMessage) { m_view->setContent(receiveMessage); }
void ChatPageBridge::openBrowser(const QString &url) { m_view->openBrowser(url); }
void ChatPageBridge::setSystemActiveColor() { m_view->setSystemActiveColor(); }
void ChatPageBridge::jsLoadfinish() { m_view->jsLoadfinish(); }
void ChatPageBridge::registerFinish() { m_view->registerFinish(); }
// The font arguments from the page are not used: the view rereads every font from the appearance
// service.
void ChatPageBridge::fontChanged(const QString &type, const QString &value) { m_view->fontChanged(type, value); }
void ChatPageBridge::retryMessage(const QString &messageId) { m_view->retryMessage(messageId); }
void ChatPageBridge::leaveMessage(const QString &question) { m_view->leaveMessage(question); }
