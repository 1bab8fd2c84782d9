// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/customerchatwidget.h"

#include "chat/attachmentrules.h"
#include "chat/chatchannel.h"
#include "chat/chatdownloader.h"
#include "chat/chatnotifier.h"
#include "chat/chatrecord.h"
#include "chat/chatsession.h"
#include "chat/chatview.h"
#include "chat/emoticons.h"
#include "chat/historypager.h"
#include "chat/machineidentity.h"
#include "chat/screenshotpreview.h"
#include "chat/screenshotsource.h"
#include "common/fileutils.h"
#include "common/logcategory.h"
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "htk/fontmanager.h"
#include "htk/guiapplicationhelper.h"
#include "htk/iconbutton.h"
#include "htk/messagedialog.h"
#include "htk/palette.h"
#include "platform/localaccount.h"
#include "platform/system.h"
#include "server/dnetstate.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusAbstractInterface>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The most characters the message box keeps, counted in QString units. capInputLength trims
// anything over it right after each edit.
constexpr int kMaxInput = 1000;
// The connectivity line above the conversation.
constexpr int kConnectivityLineHeight = 84;

// "system_product_name" of the robot-session request.
QString productName()
{
    // Builds the product name the session sends, by joining parts of the OS version. For example,
    // system name "X", major version "20" and edition "Pro" give "XV20Pro".
    const OsVersionInfo os = System::instance()->readOsVersion();
    return os.systemName + QLatin1Char('V') + os.majorVersion + os.editionName;
}

// The warning used until m_warn is replaced: a modal dialog with one OK button, so the caller
// waits until the user closes it.
void defaultWarning(QWidget *parent, const QString &message)
{
    Htk::MessageDialog dialog(parent);
    dialog.setIcon(QIcon::fromTheme(QStringLiteral("tss_warning")));
    dialog.setMessage(message);
    dialog.setWordWrapMessage(true);
    // A free function has no tr(), so the text is looked up under the widget's translation context
    // by hand.
    dialog.addButton(QCoreApplication::translate("CustomerChatWidget", "OK", "button"), true);
    dialog.exec();
}

} // namespace

// Each dialog, menu and preview runs through a replaceable function member (m_warn, m_runMenu,
// m_chooseOpen, m_chooseSave, m_previewShot). These defaults are the real dialogs. A null account
// falls back to the shared LocalAccount.
CustomerChatWidget::CustomerChatWidget(QWidget *parent, QDBusAbstractInterface *appearance, LocalAccount *account)
    : Htk::Frame(parent)
    , m_appearance(appearance)
    , m_account(account ? account : LocalAccount::instance())
    , m_cacheFolder(ChatDownloader::defaultFolder())
    , m_warn(defaultWarning)
    , m_runMenu([](QMenu *menu, const QPoint &at) { menu->exec(at); })
    , m_chooseOpen([](QWidget *p, const QString &title, const QString &dir, const QString &filter) {
        return QFileDialog::getOpenFileName(p, title, dir, filter);
    })
    , m_chooseSave([](QWidget *p, const QString &title, const QString &dir, const QString &filter) {
        // The dialog asks before it lets the user pick an existing file.
        return QFileDialog::getSaveFileName(p, title, dir, filter);
    })
    , m_previewShot(ScreenshotPreview::ask)
{
    // The helpers must exist before buildUi and wireSession. wireSession connects the session to
    // the downloader, channel and connectivity line, and buildUi's handlers call the session.
    m_channel = new ChatChannel(this);
    // The pager gets the channel it reads pages from. It is deleted by hand in the destructor.
    m_history = new HistoryPager(m_channel);
    m_session = new ChatSession(ChatOutbox::defaultPath(), this);
    m_downloader = new ChatDownloader(m_cacheFolder, this);
    m_notifier = new ChatNotifier(this);
    m_screenshots = new ScreenshotSource(this);
    connect(m_screenshots, &ScreenshotSource::captured, this, &CustomerChatWidget::screenshotTaken);
    // Builds the UI first, then the account, then the session's wiring. wireSession connects to
    // m_connectivity, which only exists after buildUi.
    buildUi();
    readLocalAccount();
    wireSession();
}

CustomerChatWidget::~CustomerChatWidget()
{
    // Ends the conversation while the session and view are still alive. Child objects are only
    // deleted after this body returns.
    closeSession();
    // Deleted explicitly, since it is not created with this widget as its parent.
    delete m_history;
}

void CustomerChatWidget::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
    // Deleting the old downloader also drops its connections to the session. That is why both
    // connections are made again below, as wireSession did for the first downloader.
    delete m_downloader;
    m_downloader = new ChatDownloader(folder, this);
    connect(m_session, &ChatSession::downloadRequested, m_downloader, &ChatDownloader::download);
    connect(m_downloader, &ChatDownloader::finished, m_session, &ChatSession::onDownloadFinished);
}

// --- construction ----------------------------------------------------------------

void CustomerChatWidget::buildUi()
{
    // A fixed column: connectivity line, conversation, separator, tool row, input box and send
    // row, with no margins or spacing between them.
    setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Why the connection does not come back, above the conversation while
    // reconnecting fails.
    m_connectivity = new ConnectivityNotice(this);
    // Shown only while the chat's own connection fails: a server that
    // answers the check is not yet a chat that works.
    m_connectivity->setReachableSentence(
        tr("The support server answers, but the chat's connection is not back yet; the chat keeps trying."));
    // Fixed at the height that followLink takes from the view when it makes room for this line.
    m_connectivity->setFixedHeight(kConnectivityLineHeight);
    // Hidden until followLink finds the chat's connection failing.
    m_connectivity->hide();
    layout->addWidget(m_connectivity);

    m_view = new ChatView(this, m_appearance);
    // 388 is the view's full height. followLink lowers it by kConnectivityLineHeight while the
    // line shows and restores it once the link is back.
    m_view->setFixedHeight(388);
    layout->addWidget(m_view);

    m_separator = new QFrame(this);
    // A 2-pixel line, 620 wide.
    m_separator->setFixedSize(620, 2);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Plain);
    layout->addWidget(m_separator);
    // Set once now and again on every theme switch through the connection below.
    applySeparatorColor();
    connect(Htk::GuiApplicationHelper::instance(), &Htk::GuiApplicationHelper::themeTypeChanged, this,
            &CustomerChatWidget::applySeparatorColor);

    // The tool row holds attach, versions, screenshot and history on the left, and the incident
    // capture button at the far right after the stretch.
    auto *tools = new Htk::Frame(this);
    tools->setRadius(0);
    tools->setFrameShape(QFrame::NoFrame);
    auto *toolLayout = new QHBoxLayout(tools);
    toolLayout->setContentsMargins(10, 0, 10, 0);
    toolLayout->setSpacing(0);

    m_fileButton = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("tss_file")), tools);
    m_fileButton->setFlat(true);
    m_fileButton->setFixedSize(28, 21);
    m_fileButton->setIconSize(QSize(16, 17));
    m_fileButton->setFocusPolicy(Qt::NoFocus);
    m_fileButton->setToolTip(tr("Import File"));
    m_fileButton->setAccessibleName(tr("Import File"));
    connect(m_fileButton, &QAbstractButton::clicked, this, &CustomerChatWidget::openFile);
    toolLayout->addWidget(m_fileButton);

    // A button whose menu holds a single entry, "System versions", which sends the system's
    // version lines as chat pieces.
    m_versionButton = new QPushButton(QStringLiteral(" "), tools);
    m_versionButton->setFlat(true);
    m_versionButton->setIcon(QIcon::fromTheme(QStringLiteral("tss_normal")));
    m_versionButton->setFixedWidth(55);
    m_versionButton->setMinimumHeight(25);
    m_versionButton->setIconSize(QSize(16, 17));
    m_versionButton->setFocusPolicy(Qt::NoFocus);
    m_versionButton->setToolTip(tr("Send version information"));
    m_versionButton->setAccessibleName(tr("Send version information"));
    m_versionMenu = new QMenu(m_versionButton);
    m_versionMenu->setMinimumWidth(20);
    QAction *versions = m_versionMenu->addAction(tr("System versions"));
    versions->setCheckable(false);
    connect(versions, &QAction::triggered, this, &CustomerChatWidget::sendSystemVersions);
    m_versionButton->setMenu(m_versionMenu);
    toolLayout->addWidget(m_versionButton);

    m_screenshotButton = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("tss_screenshot")), tools);
    m_screenshotButton->setFlat(true);
    m_screenshotButton->setFixedSize(28, 21);
    m_screenshotButton->setIconSize(QSize(16, 17));
    m_screenshotButton->setFocusPolicy(Qt::NoFocus);
    m_screenshotButton->setToolTip(tr("Send a screenshot"));
    m_screenshotButton->setAccessibleName(tr("Send a screenshot"));
    connect(m_screenshotButton, &QAbstractButton::clicked, this, &CustomerChatWidget::takeScreenshot);
    toolLayout->addWidget(m_screenshotButton);

    // The whole history (all conversations and tickets, searchable).
    auto *historyButton = new Htk::IconButton(QIcon::fromTheme(QStringLiteral("tss_history")), tools);
    historyButton->setFlat(true);
    historyButton->setFixedSize(28, 21);
    historyButton->setIconSize(QSize(16, 17));
    historyButton->setFocusPolicy(Qt::NoFocus);
    historyButton->setToolTip(tr("History"));
    historyButton->setAccessibleName(tr("History"));
    connect(historyButton, &QAbstractButton::clicked, this, &CustomerChatWidget::historyRequested);
    toolLayout->addWidget(historyButton);

    toolLayout->addStretch();
    // Unlike the icon buttons, this one can take keyboard focus with Tab.
    m_captureButton = new QPushButton(tr("Capture what just happened"), tools);
    m_captureButton->setFlat(true);
    m_captureButton->setFocusPolicy(Qt::TabFocus);
    m_captureButton->setToolTip(tr("Send the system log of the last minutes, with personal details replaced"));
    m_captureButton->setAccessibleName(tr("Capture what just happened"));
    connect(m_captureButton, &QAbstractButton::clicked, this, &CustomerChatWidget::captureIncident);
    toolLayout->addWidget(m_captureButton);
    layout->addWidget(tools);

    m_inputFrame = new Htk::Frame(this);
    m_inputFrame->setRadius(0);
    // Drops are taken by the frame, through eventFilter, rather than by the text box, whose own
    // drop handling is turned off below.
    m_inputFrame->setAcceptDrops(true);
    auto *inputLayout = new QVBoxLayout(m_inputFrame);
    inputLayout->setContentsMargins(20, 0, 20, 0);
    inputLayout->setSpacing(0);
    m_input = new QTextEdit(m_inputFrame);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setFixedHeight(100);
    QFont inputFont = m_input->font();
    inputFont.setPointSize(9);
    m_input->setFont(inputFont);
    m_input->setFocusPolicy(Qt::StrongFocus);
    // Pasted content arrives as plain text, so toPlainText is what gets sent and counted.
    m_input->setAcceptRichText(false);
    m_input->setPlaceholderText(
        tr("Welcome to contact us, please describe your questions, and press Enter to send messages"));
    m_input->setAcceptDrops(false);
    m_input->setAccessibleName(tr("Message"));
    inputLayout->addWidget(m_input);
    inputLayout->addSpacing(10);
    layout->addWidget(m_inputFrame);

    auto *sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(0, 0, 0, 0);
    sendRow->addStretch();
    // The send button takes no focus, so clicking it leaves the cursor in the message box.
    m_sendButton = new QPushButton(tr("Send", "button"), this);
    m_sendButton->setFixedWidth(90);
    m_sendButton->setFocusPolicy(Qt::NoFocus);
    connect(m_sendButton, &QPushButton::clicked, this, &CustomerChatWidget::sendInput);
    sendRow->addWidget(m_sendButton);
    sendRow->addSpacing(10);
    layout->addLayout(sendRow);
    layout->addSpacing(10);

    // Both widgets follow the toolkit's T6 font. fontChanged reapplies it to the input when the
    // appearance service reports a change.
    Htk::FontManager::instance()->bind(m_input, Htk::FontManager::T6);
    Htk::FontManager::instance()->bind(m_sendButton, Htk::FontManager::T6);
    if (m_appearance) {
        // String-based D-Bus connection: the appearance service's "Changed" signal, with two
        // string arguments, goes to the fontChanged slot. This is skipped when no appearance
        // interface was given.
        m_appearance->connection().connect(m_appearance->service(), m_appearance->path(),
                                           m_appearance->interface(), QStringLiteral("Changed"), this,
                                           SLOT(fontChanged(QString, QString)));
    }

    // The filter on the input turns Enter into sending. The filter on the frame handles file drags
    // and drops.
    m_input->installEventFilter(this);
    m_inputFrame->installEventFilter(this);
    // Every edit is checked against kMaxInput, including the widget's own rewrite inside
    // capInputLength.
    connect(m_input, &QTextEdit::textChanged, this, &CustomerChatWidget::capInputLength);

    // Page requests.
    connect(m_view, &ChatView::signalTurnToAgent, this, &CustomerChatWidget::robotTurntoAgent);
    // A suggested question clicked in the page goes through the input box, just as if typed.
    connect(m_view, &ChatView::signalQuestion, this, &CustomerChatWidget::sendQuestionToRobot);
    connect(m_view, &ChatView::signalOpenChatFile, this, &CustomerChatWidget::setFilePath);
    connect(m_view, &ChatView::signalReadHistory, this, &CustomerChatWidget::readChatHistory);
    connect(m_view, &ChatView::signalRobotServiceEvaluation, this, &CustomerChatWidget::sendAnswerAppraise);
    connect(m_view, &ChatView::signalClickedMenu, this, &CustomerChatWidget::eventMenuClicked);
    connect(m_view, &ChatView::signalReceiveMessage, this, &CustomerChatWidget::saveReceiveMessage);
    connect(m_view, &ChatView::signalLeaveMessage, this, &CustomerChatWidget::leaveMessageRequested);
    // A failed message's retry goes straight to the session by its id.
    connect(m_view, &ChatView::signalRetryMessage, this, [this](const QString &id) { m_session->resend(id); });
    // Runs when the page script is ready.
    connect(m_view, &ChatView::signalJsloadfinish, this, [this] {
        m_pageReady = true;
        // The page's own words are sent before the session learns the page is ready, so any call
        // the session makes next finds them in place.
        sendPageTexts();
        m_session->onPageReady();
        Q_EMIT initJsfinish();
    });
    // Document load finished, forwarded as this widget's own signal.
    connect(m_view, &ChatView::signalHtmlloadfinish, this, &CustomerChatWidget::signalloadhtmlfinish);
}

void CustomerChatWidget::readLocalAccount()
{
    // Connected first, so any later account change also reaches the session.
    connect(m_account, &LocalAccount::accountChanged, this, &CustomerChatWidget::applyLocalAccount);
    // A known account is applied at once. Otherwise the session is told to wait, and the first
    // answer applies it.
    if (m_account->isKnown()) {
        applyLocalAccount();
        return;
    }
    // The robot session waits for the first answer, a failed one included
    // (the account then stays empty until the service appears).
    m_session->awaitAccount();
    m_account->whenKnown(this, [this](const QString &) { applyLocalAccount(); });
}

void CustomerChatWidget::applyLocalAccount()
{
    // With no account object left, a session still waiting gets empty values, so the robot session
    // no longer holds for an account.
    if (m_account)
        m_session->setAccount(m_account->userName(), m_account->uuid(), m_account->iconPath());
    else if (m_session->accountAwaited())
        m_session->setAccount(QString(), QString(), QString()); // the reader is gone: wait no longer
}

void CustomerChatWidget::wireSession()
{
    // The session does no I/O of its own. Everything it needs from the program arrives as these
    // callbacks, and everything it wants done leaves as the signals connected below.
    ChatSession *s = m_session;
    ChatEnvironment env;
    env.online = [] { return DNetState::instance()->isOnline(); };
    // Records are stored through the chat channel, which also converts emoticons and reports
    // whether history exists.
    env.store = [this](ChatRecord &record) { m_channel->saveRecord(record); };
    env.convertEmoticons = [this](const QString &text) { return m_channel->convertEmoticons(text); };
    env.emoticonCode = [](const QString &name) { return Emoticons::emoticonTable().value(name); };
    env.imageDataUrl = [](const QString &picture) { return imageDataUrl(picture); };
    env.fileIcon = [](const QString &path) { return fileIconDataUrl(path); };
    env.hasHistory = [this] { return m_channel->hasHistory(); };
    env.productName = productName;
    env.machineIdentity = MachineIdentity::values;
    env.systemCode = MachineIdentity::systemCode;
    s->setEnvironment(std::move(env));

    connect(s, &ChatSession::sendStartRobotSession, this, &CustomerChatWidget::sendStartRobotSession);
    connect(s, &ChatSession::createSocket, this, &CustomerChatWidget::createSocket);
    connect(s, &ChatSession::closeWebSocket, this, &CustomerChatWidget::closeWebSocket);
    connect(s, &ChatSession::sendMessageSignals, this, &CustomerChatWidget::sendMessageSignals);
    connect(s, &ChatSession::uploadFile, this, &CustomerChatWidget::uploadFile);
    connect(s, &ChatSession::turntoAgent, this, &CustomerChatWidget::turntoAgent);
    connect(s, &ChatSession::sendSurvey, this, &CustomerChatWidget::sendSurvey);
    // Every page call reaches both toPage, which forwards it to the view, and followLink, which
    // only reacts to "connectionState" to drive the connectivity line.
    connect(s, &ChatSession::pageCall, this, &CustomerChatWidget::toPage);
    connect(s, &ChatSession::pageCall, this, &CustomerChatWidget::followLink);
    connect(s, &ChatSession::answerArrived, this, &CustomerChatWidget::answerArrived);
    // The first downloader's connections. setCacheFolder repeats these two when it replaces the
    // downloader.
    connect(s, &ChatSession::downloadRequested, m_downloader, &ChatDownloader::download);
    connect(m_downloader, &ChatDownloader::finished, s, &ChatSession::onDownloadFinished);
    // The signal's own flag is ignored; the session is given DNetState's current online state
    // instead.
    connect(DNetState::instance(), &DNetState::noticeNetWork, s,
            [s](bool) { s->onNetworkChanged(DNetState::instance()->isOnline()); });
    // The line above the conversation found the server answering: no need
    // to wait for the back-off's next try.
    connect(m_connectivity, &ConnectivityNotice::verdictShown, s, [s](const ConnectivityCheck::Result &result) {
        // Only a Reachable verdict prompts the session to try again before its back-off would.
        if (result.verdict == ConnectivityCheck::Verdict::Reachable)
            s->onServerReachable();
    });
    connect(m_notifier, &ChatNotifier::activated, this, &CustomerChatWidget::raiseRequested);
    // Counts of records recovered and lost from damaged history become a notice in the
    // conversation.
    connect(m_channel, &ChatChannel::historySalvaged, s,
            [s](int recovered, int lost) { s->notice(salvageNotice(recovered, lost)); });
}

void CustomerChatWidget::applySeparatorColor()
{
    // White on dark themes and black on light ones, at 5% opacity, so the line stays faint on
    // either.
    const bool dark = Htk::GuiApplicationHelper::instance()->themeType() == Htk::GuiApplicationHelper::DarkType;
    QColor color = dark ? QColor(Qt::white) : QColor(Qt::black);
    color.setAlphaF(0.05);
    QPalette pal = m_separator->palette();
    // Both roles are set, so the plain HLine picks up the colour whichever of the two it paints
    // with.
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Window, color);
    m_separator->setPalette(pal);
}

// --- the page ----------------------------------------------------------------------

void CustomerChatWidget::loadWebPage()
{
    // The page loads on request, not at construction.
    m_view->loadPage();
}

void CustomerChatWidget::toPage(const QString &function, const QJsonObject &argument)
{
    // Maps a session page-call name to the view method of the same name. The JSON argument is
    // passed through unchanged.
    if (function == QLatin1String("recvMessage")) {
        m_view->recvMessage(argument);
    } else if (function == QLatin1String("sendStatus")) {
        m_view->sendStatus(argument);
    } else if (function == QLatin1String("conversationData")) {
        m_view->conversationData(argument);
    } else if (function == QLatin1String("otherData")) {
        // Along with "otherData", theme and fonts are pushed to the page again.
        m_view->otherData(argument);
        m_view->slotThemeChanged();
        m_view->fontChanged();
    } else if (function == QLatin1String("turnToAgentStatus")) {
        m_view->turnToAgentStatus(argument);
    } else if (function == QLatin1String("messageEmptyToast")) {
        m_view->messageEmptyToast(argument);
    } else if (function == QLatin1String("historyData")) {
        m_view->historyData(argument);
    } else if (function == QLatin1String("connectionState")) {
        m_view->connectionState(argument);
    } else {
        // Unknown names are logged and dropped.
        qCWarning(appLog) << "no page call" << function;
    }
}

// The page's own words, in the program's language: one call when the page
// is ready, so that nothing in it stays English in a translated program.
void CustomerChatWidget::sendPageTexts()
{
    // Keys are the names the page looks its words up by. %1 in a text is left for the page to
    // fill, for example an agent's name or a waiting time.
    const QJsonObject texts{
        {QStringLiteral("lang"), QLocale().bcp47Name()},
        {QStringLiteral("today"), tr("Today")},
        {QStringLiteral("yesterday"), tr("Yesterday")},
        {QStringLiteral("you"), tr("You")},
        {QStringLiteral("sending"), tr("Sending…")},
        {QStringLiteral("sent"), tr("Sent")},
        {QStringLiteral("notSent"), tr("Not sent")},
        {QStringLiteral("waiting"), tr("Waiting for network")},
        {QStringLiteral("retry"), tr("Retry")},
        {QStringLiteral("retryLabel"), tr("Retry sending: ")},
        {QStringLiteral("newMessages"), tr("New messages")},
        {QStringLiteral("helpfulQuestion"), tr("Was this answer helpful?")},
        {QStringLiteral("helpful"), tr("Helpful")},
        {QStringLiteral("notHelpful"), tr("Not helpful")},
        {QStringLiteral("thanks"), tr("Thanks for your feedback")},
        {QStringLiteral("connectingAgent"), tr("Connecting you to an agent…")},
        {QStringLiteral("openFile"), tr("Open file ")},
        {QStringLiteral("imageFrom"), tr("Image from ")},
        {QStringLiteral("suggested"), tr("Suggested questions")},
        {QStringLiteral("online"), tr("Online")},
        {QStringLiteral("downloading"), tr("Downloading…")},
        {QStringLiteral("downloadFailed"), tr("Download failed")},
        {QStringLiteral("connecting"), tr("Connecting to support…")},
        {QStringLiteral("conversation"), tr("Conversation")},
        {QStringLiteral("title"), tr("Online Support")},
        {QStringLiteral("typing"), tr("Waiting for a reply from %1…")},
        {QStringLiteral("waitedFor"), tr("Waiting for an agent: %1")},
        {QStringLiteral("leaveTicket"), tr("Leave a message on Consults")},
        {QStringLiteral("showMore"), tr("Show the whole message")},
        {QStringLiteral("agentJoined"), tr("%1 joined the conversation")},
        {QStringLiteral("messageFailed"), tr("Message not sent")},
    };
    // Sent from the script-ready handler, each time the page script reports ready.
    m_view->setPageTexts(texts);
}

void CustomerChatWidget::readChatHistory()
{
    // Each request from the page hands it the pager's next page of history.
    m_view->historyData(m_history->nextPage());
}

void CustomerChatWidget::saveReceiveMessage(const QString &receiveMessage)
{
    // The session keeps what it receives, with its sender, as it arrives;
    // a text the page hands back is not stored a second time.
    Q_UNUSED(receiveMessage)
}

void CustomerChatWidget::floatingMessageType(const QString &textdata)
{
    // Shown as a session notice in the conversation.
    m_session->notice(textdata);
}

void CustomerChatWidget::answerArrived(const QString &from, const QString &text)
{
    // Notifies only when the chat cannot be seen: its window is inactive or this widget is hidden.
    QWidget *top = window();
    if (top && top->isActiveWindow() && isVisible())
        return;
    m_notifier->notify(from, text);
}

void CustomerChatWidget::changeEvent(QEvent *event)
{
    // When the window becomes active, the pending notification is withdrawn, since the user is now
    // looking at the chat.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_notifier->withdraw();
    Htk::Frame::changeEvent(event);
}

// --- the conversation -----------------------------------------------------------------

void CustomerChatWidget::startRobotSessionIfNone()
{
    m_session->startRobotSessionIfNone();
}

void CustomerChatWidget::delayTriggel()
{
    // Does the same as startRobotSessionIfNone.
    m_session->startRobotSessionIfNone();
}

void CustomerChatWidget::closeSession()
{
    m_session->closeConversation();
}

void CustomerChatWidget::sendInput()
{
    // The session decides whether the text is sent. A refused text stays in the box for the user
    // to change; any other result clears it.
    const ChatSession::SendResult result = m_session->sendText(m_input->toPlainText());
    if (result != ChatSession::SendResult::Refused)
        m_input->clear();
}

void CustomerChatWidget::sendQuestionToRobot(const QString &question)
{
    // Whatever the user had typed is replaced by the question before sending.
    m_input->setPlainText(question);
    sendInput();
}

void CustomerChatWidget::sendShortcut(const QStringList &messagelist)
{
    m_session->sendPieces(messagelist);
}

void CustomerChatWidget::sendSystemVersions()
{
    // This flag is set on System before each request for version lines, and nothing here resets
    // it.
    System::setPlainSystemLines(true);
    sendShortcut(System::instance()->getSystemInfo());
}

void CustomerChatWidget::createSocketSlot()
{
    m_session->onSocketConnected();
}

void CustomerChatWidget::socketStatus(uchar state)
{
    // Only state 0 is acted on, as a lost socket. Other values are ignored.
    if (state == 0)
        m_session->onSocketLost();
}

void CustomerChatWidget::robotTurntoAgent()
{
    m_session->askForAgent();
}

void CustomerChatWidget::sendAnswerAppraise(const QString &Appraise)
{
    m_session->rate(Appraise);
}

void CustomerChatWidget::robotSessionData(const QByteArray &data)
{
    m_session->onRobotSession(data);
}

void CustomerChatWidget::recieveMessage(const QByteArray &data)
{
    m_session->onFrame(data);
}

void CustomerChatWidget::recieveMessageRet(const QByteArray &data)
{
    m_session->onAck(data);
}

void CustomerChatWidget::receiveMessageFailedRet(const QString &messageId)
{
    m_session->onSendFailed(messageId);
}

void CustomerChatWidget::turnToAgentS(const QByteArray &data)
{
    // 0 tells the connectivity line that an agent answered. On refusal, the server's code is
    // passed instead.
    m_connectivity->setAgentAnswer(0);
    m_session->onAgentAssigned(data);
}

void CustomerChatWidget::turnToAgentF(int code, const QString &errorStr)
{
    m_connectivity->setAgentAnswer(code);
    m_session->onAgentRefused(code, errorStr);
}

void CustomerChatWidget::uploadFileSuccess(const QString &webUrl, const QByteArray &data)
{
    m_session->onUploadDone(webUrl, data);
}

void CustomerChatWidget::uploadFileFailed(const QString &msgId)
{
    m_session->onUploadFailed(msgId);
}

void CustomerChatWidget::textChangedSlot(const QString &text)
{
    Q_UNUSED(text)
}

void CustomerChatWidget::fontChanged(const QString &, const QString &)
{
    // Reapplies the T6 font to the input box. Both D-Bus arguments are ignored.
    m_input->setFont(Htk::FontManager::instance()->get(Htk::FontManager::T6));
}

// --- input -------------------------------------------------------------------------------

void CustomerChatWidget::capInputLength()
{
    // setPlainText below raises textChanged again. This flag makes that nested call return at
    // once.
    if (m_cappingInput)
        return;
    const QString text = m_input->toPlainText();
    if (text.size() <= kMaxInput)
        return;
    QTextCursor cursor = m_input->textCursor();
    // Removes the excess just before the cursor, which is where a paste or typing ends. For
    // example, 1000 characters plus 10 pasted at 500 give 1010 characters with the cursor at 510:
    // excess 10, start 500, and the 10 pasted characters are dropped.
    const int excess = text.size() - kMaxInput;
    const int end = cursor.position();
    // If the cursor is nearer the start than the excess (cursor 5, excess 10), start is 0. Fewer
    // characters are cut there, and left(kMaxInput) then trims the tail.
    const int start = std::max(0, end - excess);
    const QString capped = text.left(start) + text.mid(end);
    m_cappingInput = true;
    m_input->setPlainText(capped.left(kMaxInput));
    m_cappingInput = false;
    // The cursor stays where the removed characters began.
    cursor = m_input->textCursor();
    // Clamped, since trimming the tail can leave fewer characters than start.
    cursor.setPosition(std::min(start, int(m_input->toPlainText().size())));
    m_input->setTextCursor(cursor);
}

bool CustomerChatWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Return and Enter send with any modifier held, so the box has no way to enter a line
        // break by key.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            sendInput();
            return true;
        }
        // Select-all in an empty box is swallowed.
        if (key->matches(QKeySequence::SelectAll) && m_input->document()->isEmpty())
            return true;
    }
    if (watched == m_inputFrame) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            // A drag that carries no file list is left to default handling.
            if (!drag->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
                return false;
            // The drag is accepted or refused by AttachmentRules. Either way the event is consumed
            // here.
            if (AttachmentRules::dragAcceptable(drag->mimeData()->urls()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto *drop = static_cast<QDropEvent *>(event);
            // Only one path comes from the drop's URLs. An empty one sends nothing, but the drop
            // is still accepted.
            const QString path = AttachmentRules::dropPath(drop->mimeData()->urls());
            if (!path.isEmpty())
                uploadAttachment(path);
            drop->acceptProposedAction();
            return true;
        }
    }
    return Htk::Frame::eventFilter(watched, event);
}

// --- attachments -----------------------------------------------------------------------------

void CustomerChatWidget::showWarning(const QString &message)
{
    // With no warning function set, warnings are dropped silently.
    if (m_warn)
        m_warn(this, message);
}

void CustomerChatWidget::openFile()
{
    // Starts in the home folder with no filter. Cancelling returns an empty path and nothing is
    // sent.
    const QString path = m_chooseOpen(this, tr("Open File"), QDir::homePath(), QString());
    if (!path.isEmpty())
        uploadAttachment(path);
}

void CustomerChatWidget::uploadAttachment(const QString &path)
{
    // The session checks and queues the file. Any verdict other than Accepted becomes a warning in
    // AttachmentRules' words.
    const AttachmentRules::Verdict verdict = m_session->sendAttachment(path);
    if (verdict != AttachmentRules::Verdict::Accepted)
        showWarning(AttachmentRules::refusalText(verdict));
}

void CustomerChatWidget::captureIncident()
{
    QString error;
    // The dialog writes its files into the cache folder and returns them. An error is shown, but
    // any files it still returned are sent.
    const QStringList files = CapturePreviewDialog::run(this, m_cacheFolder, &error);
    if (!error.isEmpty())
        showWarning(error);
    for (const QString &file : files)
        uploadAttachment(file);
}

void CustomerChatWidget::followLink(const QString &function, const QJsonObject &argument)
{
    // Only "connectionState" calls matter here. toPage has already passed them to the view.
    if (function != QLatin1String("connectionState"))
        return;
    const QString state = argument.value(QStringLiteral("state")).toString();
    // Back online: the try count resets, the line hides and the view gets its full height back.
    if (state == QLatin1String("online")) {
        m_linkTries = 0;
        m_connectivity->hide();
        m_view->setFixedHeight(388);
        return;
    }
    // Every try announced after the first means the one before it failed;
    // without a network there is nothing to try.
    if (argument.contains(QStringLiteral("retryAt")))
        ++m_linkTries;
    // Failing means the second announced try or later, or no network at all. For example, a first
    // retryAt gives 1 try and changes nothing; the second gives 2.
    const bool failing = m_linkTries >= 2 || state == QLatin1String("offline");
    // Only the first failing report while the line is hidden shrinks the view to 304 and starts a
    // check. Later reports leave it as it is.
    if (failing && m_connectivity->isHidden()) {
        m_view->setFixedHeight(388 - kConnectivityLineHeight);
        m_connectivity->checkNow();
    }
}

void CustomerChatWidget::takeScreenshot()
{
    // The result arrives later through the captured signal, in screenshotTaken.
    m_screenshots->capture(this);
}

void CustomerChatWidget::screenshotTaken(const QImage &shot)
{
    // A null image means the capture failed.
    if (shot.isNull()) {
        showWarning(tr("The screen could not be captured"));
        return;
    }
    // Nothing leaves before the user has seen it and said so.
    const QImage chosen = m_previewShot ? m_previewShot(this, shot) : QImage();
    // A null image from the preview, whether the user declined or no preview function is set,
    // means nothing is sent.
    if (chosen.isNull())
        return;
    // The screenshot is written to disk so it can go through the same upload path as any other
    // file.
    FileUtils::makePrivateFolder(m_cacheFolder);
    // Named by local time to the second. freeTargetPath picks the actual path in the cache folder
    // from this name.
    const QString name = QStringLiteral("screenshot-%1.png")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    const QString path = AttachmentRules::freeTargetPath(m_cacheFolder, name);
    if (!chosen.save(path, "PNG")) {
        showWarning(tr("The screenshot could not be saved"));
        return;
    }
    // The saved file is made private before it is uploaded.
    FileUtils::makePrivateFile(path);
    uploadAttachment(path);
}

// --- the context menu ---------------------------------------------------------------------------

void CustomerChatWidget::setFilePath(const QString &filePath)
{
    // The path is remembered before opening, so openChatFile can read it.
    m_currentFilePath = filePath;
    openChatFile();
}

void CustomerChatWidget::eventMenuClicked(const QByteArray &dataClicked)
{
    QJsonParseError error;
    // The page sends a JSON object. Unparsable input shows no menu and leaves the remembered path
    // and copy text unchanged.
    const QJsonDocument doc = QJsonDocument::fromJson(dataClicked.trimmed(), &error);
    if (error.error != QJsonParseError::NoError)
        return;
    const QJsonObject o = doc.object();
    // The page supplies screen coordinates, so the menu opens where the page was clicked.
    const QPoint at(o.value(QStringLiteral("screenX")).toInt(), o.value(QStringLiteral("screenY")).toInt());
    const QString flag = o.value(QStringLiteral("flag")).toString();
    // Stored before the menu is built, because the menu's actions read these members after the
    // user picks one.
    m_currentFilePath = o.value(QStringLiteral("content")).toString();
    m_copyText = o.value(QStringLiteral("copyTxt")).toString();

    // The menu lives on the stack, so m_runMenu must finish with it before this method returns.
    // The default exec() does so by blocking.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("chatContextMenu"));
    if (flag == QLatin1String("file")) {
        menu.addAction(tr("Open file"), this, &CustomerChatWidget::openChatFile);
        menu.addAction(tr("Save as"), this, &CustomerChatWidget::fileSaveAs);
    } else if (flag == QLatin1String("text")) {
        menu.addAction(tr("Select All"), this, &CustomerChatWidget::textAllSelected);
        QAction *copy = menu.addAction(tr("Copy"), this, &CustomerChatWidget::textCopied);
        // Copy is shown but disabled when the page gave no text to copy.
        copy->setEnabled(!m_copyText.isEmpty());
    }
    // Any flag other than "file" or "text" leaves the menu empty, and nothing is shown.
    if (menu.isEmpty())
        return;
    m_runMenu(&menu, at);
}

void CustomerChatWidget::openChatFile()
{
    // An empty path does nothing. A file that has disappeared warns rather than asking the desktop
    // to open it.
    if (m_currentFilePath.isEmpty())
        return;
    if (!QFileInfo::exists(m_currentFilePath)) {
        showWarning(tr("The file no longer exists"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_currentFilePath));
}

void CustomerChatWidget::fileSaveAs()
{
    const QString source = m_currentFilePath;
    if (source.isEmpty())
        return;
    // The complete suffix keeps multi-part extensions. "logs.tar.gz" gives "tar.gz" and the filter
    // "file (*.tar.gz)".
    const QString suffix = QFileInfo(source).completeSuffix();
    // The file name is proposed under "/home/", and the dialog opens there.
    const QString target = m_chooseSave(this, QStringLiteral("Save File"),
                                        QStringLiteral("/home/") + QFileInfo(source).fileName(),
                                        QStringLiteral("file (*.") + suffix + QLatin1Char(')'));
    if (target.isEmpty())
        return;
    QString reason;
    // The copy is made through AttachmentRules. On failure, its reason is both logged and shown to
    // the user.
    if (!AttachmentRules::saveCopy(source, target, &reason)) {
        qCWarning(appLog) << "save as failed" << reason;
        showWarning(tr("The file could not be saved: %1").arg(reason));
    }
}

void CustomerChatWidget::textAllSelected()
{
    m_view->selectAllTxt();
}

void CustomerChatWidget::textCopied()
{
    if (!m_copyText.isEmpty())
        QGuiApplication::clipboard()->setText(m_copyText);
    // The copy text is cleared after each use, so a later Copy needs fresh text from the page.
    m_copyText.clear();
}
