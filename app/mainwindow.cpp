// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/mainwindow.h"

#include "app/listview.h"
#include "app/nonetworkwidget.h"
#include "app/pagedecision.h"
#include "app/startup.h"
#include "app/successwidget.h"
#include "app/userloginwidget.h"
#include "app/usertitlebar.h"
#include "archive/archiveindex.h"
#include "archive/archivewindow.h"
#include "chat/customerchatwidget.h"
#include "common/logcategory.h"
#include "consultation/messageconsultation.h"
#include "htk/application.h"
#include "htk/fontmanager.h"
#include "htk/palette.h"
#include "htk/textedit.h"
#include "htk/palettehelper.h"
#include "htk/titlebar.h"
#include "pages/contactus.h"
#include "pages/organisation.h"
#include "pages/pagekeys.h"
#include "pages/selfsupport.h"
#include "appearanceinterface.h"
#include "platform/dbusinterface.h"
#include "platform/eventlog.h"
#include "platform/halvinaccount.h"
#include "server/dnetstate.h"
#include "server/dsocketclient.h"
#include "server/serviceinfoconfig.h"
#include "supportdata/agentcalls.h"
#include "supportdata/devicetree.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

namespace {
constexpr int kSelfServiceRow = PageDecision::SelfServiceRow;
constexpr int kConsultsRow = PageDecision::ConsultsRow;
constexpr int kContactRow = PageDecision::ContactRow;
// How long a shown window waits for its first paint before it does what
// follows the first paint anyway.
constexpr int kFirstPaintFallbackMs = 1000;
} // namespace

MainWindow::MainWindow(const QString &serverHost, const QString &serverPort, QWidget *parent)
    : Htk::MainWindow(parent)
    , m_serverHost(serverHost)
    , m_serverPort(serverPort)
{
    m_account = new HalvinAccount(this);
    m_centralLayout = new QHBoxLayout;

    // The appearance service may still be starting with the session.  The
    // window does not wait for it: the proxy follows the service's name, the
    // "Changed" subscription is made on the bus by name, and the size mode
    // is applied again when the service appears (DBusInterface announces
    // it), whenever that is.
    m_appearance = DBusInterface::createProxy();
    if (!m_appearance->isValid())
        qCWarning(appLog) << "fontDbus is invalid, retry";

    initData();
    initUI();
    initConnections();
    initWindowConnections();
    m_account->initStatus();

    // The worker thread, its network requests (the user's avatar, the
    // account's registration) and the start-up event wait until the window
    // has been painted, or, for a window not shown at start, until the event
    // loop runs. A shown window whose paint does not reach this object (all
    // of it covered by opaque children, say) gets there a little later.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            startBackgroundWork();
        else
            QTimer::singleShot(kFirstPaintFallbackMs, this, &MainWindow::afterFirstPaint);
    });
}

void MainWindow::startBackgroundWork()
{
    if (m_backgroundStarted)
        return;
    m_backgroundStarted = true;
    m_workerThread->start(QThread::InheritPriority);
    EventLog::instance()->writeEvent(QJsonObject{{QStringLiteral("tid"), 1000000003},
                                                 {QStringLiteral("version"), QCoreApplication::applicationVersion()},
                                                 {QStringLiteral("mode"), 1}});
}

MainWindow::~MainWindow()
{
    // The client is deleted in its own thread when the thread finishes (see
    // initConnections), so nothing of it runs concurrently with this. A
    // thread never started runs now, only to end and take the client along.
    if (!m_backgroundStarted)
        m_workerThread->start(QThread::InheritPriority);
    m_workerThread->quit();
    m_workerThread->wait();
    m_client = nullptr;
    delete m_centralLayout;
    delete m_workerThread;
    delete m_appearance;
}

void MainWindow::initData()
{
    ServiceInfoConfig::instance()->loadConfig();
    Devicetree::instance()->loadTreeFile();
    m_online = DNetState::instance()->isOnline();
    m_entries = {
        {tr("Self-Service"), QStringLiteral("tss_auto")},
        {tr("Consults"), QStringLiteral("tss_message")},
        {tr("Online Support"), QStringLiteral("tss_onlineHelp")},
        {tr("Contact Us"), QStringLiteral("tss_connectustwo")},
    };
}

void MainWindow::initUI()
{
    const QIcon appIcon = QIcon::fromTheme(QStringLiteral("tarvo-service-support"));
    setWindowIcon(appIcon);
    titlebar()->setIcon(appIcon);
    titlebar()->setTitle(QString());
    // The title bar shows no title; screen readers still name the window.
    setAccessibleName(QGuiApplication::applicationDisplayName());
    auto *menu = new QMenu(this);
    menu->addAction(tr("History"), this, &MainWindow::showHistory);
    titlebar()->setMenu(menu);
    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);

    m_userTitleBar = new UserTitleBar(this);
    // Reached with Tab only: a click still leaves the focus where it was.
    PageKeys::tabFocusOnly(m_userTitleBar);
    PageKeys::clickOnEnter(m_userTitleBar);
    QPalette titlePalette = m_userTitleBar->palette();
    titlePalette.setBrush(QPalette::All, m_userTitleBar->backgroundRole(), Qt::transparent);
    m_userTitleBar->setPalette(titlePalette);
    titlebar()->addWidget(m_userTitleBar, Qt::AlignRight);

    auto *central = new CentralWidget(this);
    m_centralLayout->setContentsMargins(0, 0, 0, 0);
    m_centralLayout->setSpacing(0);
    central->setLayout(m_centralLayout);

    auto *leftFrame = new QFrame(central);
    leftFrame->setLineWidth(0);
    auto *leftLayout = new QVBoxLayout(leftFrame);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);

    m_listView = new ListView(leftFrame);
    m_listView->setFrameShape(QFrame::NoFrame);
    m_listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_listView->setResizeMode(QListView::Adjust);
    m_listView->setAutoScroll(true);
    m_listView->setSpacing(0);
    m_listView->setIconSize(QSize(19, 18));
    m_listView->setMinimumWidth(180);
    m_listView->setMinimumHeight(650);
    m_listView->setViewportMargins(9, 10, 9, 10);
    applyListPalette();
    Htk::FontManager::instance()->bind(m_listView, Htk::FontManager::T6);
    leftLayout->addWidget(m_listView);

    m_model = new QStandardItemModel(m_listView);
    for (const auto &entry : qAsConst(m_entries)) {
        auto *item = new QStandardItem(QIcon::fromTheme(entry.second), entry.first);
        item->setFont(m_listView->font());
        item->setToolTip(entry.first);
        m_model->appendRow(item);
    }
    m_listView->setModel(m_model);

    // Only the first page is built before the window shows; the others
    // follow once it has been painted, or when first asked for.
    m_stack = new QStackedWidget(this);
    m_organisation = Organisation::load();
    m_selfSupport = new SelfSupport(m_organisation, m_stack);
    m_stack->addWidget(m_selfSupport);
    m_stack->setCurrentWidget(m_selfSupport);

    auto *rightFrame = new QFrame(central);
    rightFrame->setLineWidth(0);
    rightFrame->setContentsMargins(0, 10, 0, 10);
    rightFrame->setFixedWidth(620);
    auto *rightLayout = new QVBoxLayout(rightFrame);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_stack);

    // The window has one size.  A window manager may still force another
    // (tiling, a maximise that ignores the fixed size); then the sidebar
    // keeps its width and the page its size, centred beside the sidebar,
    // instead of the sidebar taking the room and the page stretching.
    m_centralLayout->addWidget(leftFrame);
    m_centralLayout->addSpacing(10);
    m_centralLayout->addStretch();
    m_centralLayout->addWidget(rightFrame, 0, Qt::AlignTop);
    m_centralLayout->addStretch();
    m_centralLayout->addSpacing(10);
    leftFrame->setFixedWidth(180);
    setCentralWidget(central);
    setFixedSize(820, 650);
    const QMargins border = contentsMargins();
    rightFrame->setMaximumHeight(height() - titlebar()->height() - border.top() - border.bottom());
    // As tall as that at the top, rather than as tall as its contents wish.
    rightFrame->setSizePolicy(rightFrame->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    const QModelIndex first = m_model->index(kSelfServiceRow, 0);
    m_listView->setCurrentIndex(first);
    Q_EMIT m_listView->pressed(first);
    m_currentIndex = first;
    fontChangedSlots();
}

void MainWindow::applyListPalette()
{
    if (!m_listView)
        return;
    Htk::Palette palette = Htk::PaletteHelper::instance()->palette(m_listView);
    const QColor base = qApp->palette().color(QPalette::Base);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, Htk::Palette::ItemBackground, base);
    Htk::PaletteHelper::instance()->setPalette(m_listView, palette);
}

void MainWindow::initConnections()
{
    auto *tree = Devicetree::instance();

    if (m_serverHost.isEmpty() && m_serverPort.isEmpty()) {
        m_client = new DSocketClient(QString(), QString());
        DNetState::instance()->setServer(QString(), QString());
    } else {
        m_client = new DSocketClient(m_serverHost, m_serverPort);
        DNetState::instance()->setServer(m_serverHost, m_serverPort);
    }
    m_workerThread = new QThread;
    m_client->moveToThread(m_workerThread);
    connect(m_workerThread, &QThread::finished, m_workerThread, &QObject::deleteLater);
    // Destroyed in its own thread, with its sockets and timers, once the
    // thread's loop has ended.
    connect(m_workerThread, &QThread::finished, m_client, &QObject::deleteLater);

    connect(m_account, &HalvinAccount::createUser, m_client, &DSocketClient::createUser);
    connect(m_account, &HalvinAccount::loggedIn, this, &MainWindow::getLoginslots);
    connect(m_account, &HalvinAccount::loggedOut, this, &MainWindow::getloggedoutslots);
    connect(m_client, &DSocketClient::initSupportWebUrl, m_selfSupport, &SelfSupport::updateWebUrl);
    connect(m_client, &DSocketClient::unlockConsultation, this, &MainWindow::slotUnlockConsultation);
    connect(tree, &Devicetree::writeDeviceJsonFile, this, &MainWindow::slotWriteDeviceJsonFile);
    connect(m_client, &DSocketClient::customerInfo, this, &MainWindow::slotCustomerInfo);
    // Once the agent has stored an image, the contact page can show it (a
    // contact page built later reads the stored images itself).
    connect(tree, &Devicetree::saveFileQRCode, this,
            [this](const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile) {
                QDBusPendingCallWatcher *stored = AgentCalls::watch(
                    AgentCalls::downloadQRCodeAsync(qrCodeType, saveName, data, delCacheFile), this);
                connect(stored, &QDBusPendingCallWatcher::finished, this, [this] {
                    if (m_contact)
                        m_contact->updateQRCode();
                });
            });
    connect(this, &MainWindow::getUserAvatar, m_client, &DSocketClient::onGetUserAvatar);
    connect(m_client, &DSocketClient::avatarPixmap, m_userTitleBar, &UserTitleBar::setPixmap);
}

void MainWindow::initWindowConnections()
{
    QDBusConnection::sessionBus().connect(QString::fromLatin1(DBusInterface::kService),
                                          QString::fromLatin1(DBusInterface::kPath),
                                          QString::fromLatin1(DBusInterface::kInterface), QStringLiteral("Changed"),
                                          this, SLOT(fontChanged(QString, QString)));
    connect(m_listView, &QAbstractItemView::pressed, this, &MainWindow::showClickedPage);
    connect(DNetState::instance(), &DNetState::noticeNetWork, this, &MainWindow::onNetworkNotice);
    if (auto *app = Htk::Application::instance()) {
        connect(app, &Htk::Application::newProcessInstance, this, [this] {
            // A second start means "show me the program": also bring back a
            // minimised window or one that was started hidden for the bus.
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
            show();
            activateWindow();
            raise();
        });
    }
    connect(m_account, &HalvinAccount::loggedIn, this, [this](const QString &userName, const QString &avatarPath) {
        m_avatarPath = avatarPath;
        Q_EMIT getUserAvatar(avatarPath);
        m_userTitleBar->onLoggedIn(userName, avatarPath);
    });
    connect(m_account, &HalvinAccount::loggedOut, m_userTitleBar, &UserTitleBar::onLoggedOut);
    connect(m_account, &HalvinAccount::clearContent, this, &MainWindow::clearMessageContent);
    connect(m_userTitleBar, &UserTitleBar::requestLogout, m_account, &HalvinAccount::exitLogin);
    connect(m_userTitleBar, &QAbstractButton::clicked, this, [this] {
        if (m_account->isLoggedIn())
            m_userTitleBar->logInPop();
        else
            m_account->signUp();
    });
    connect(DNetState::instance(), &DNetState::noticeNetWork, this, [this] {
        m_online = DNetState::instance()->isOnline();
        if (m_online && m_account->isLoggedIn())
            Q_EMIT getUserAvatar(m_avatarPath);
    });
    connect(DBusInterface::instance(), &DBusInterface::systemFontSizeChanged, this, &MainWindow::fontChangedSlots);
}

MessageConsultation *MainWindow::consultation()
{
    if (m_consultation)
        return m_consultation;
    // Reads the support data as it is now; later changes come by signal.
    m_consultation = new MessageConsultation(Devicetree::instance(), m_stack);
    m_stack->addWidget(m_consultation);
    connect(Devicetree::instance(), &Devicetree::updataDeviceTreeCombox, m_consultation,
            &MessageConsultation::updateComboBox);
    // Each ticket's own outcome, numbered as the page numbers its tickets.
    connect(m_client, &DSocketClient::ticketFinished, m_consultation, &MessageConsultation::ticketFinished);
    connect(m_consultation, &MessageConsultation::historyRequested, this, &MainWindow::showHistory);
    connect(m_client, &DSocketClient::postFaild, m_consultation, &MessageConsultation::postFailed);
    // A fresh installation: Consults fetches the categories itself.
    connect(m_consultation, &MessageConsultation::deviceTreeWanted, m_client, &DSocketClient::getAllMessages);
    connect(m_consultation, &MessageConsultation::signalTicket, m_client, &DSocketClient::sendTicket);
    connect(m_consultation, &MessageConsultation::cancelTicket, m_client, &DSocketClient::cancelTicket);
    connect(m_client, &DSocketClient::ticketUploadProgress, m_consultation,
            &MessageConsultation::updateUploadProgress);
    // The confirmation follows the page's outcome: an answer the page had
    // given up on is no reason to leave the form.
    connect(m_consultation, &MessageConsultation::ticketSubmitted, this, &MainWindow::slotTicketComplete);
    return m_consultation;
}

ContactUs *MainWindow::contact()
{
    if (m_contact)
        return m_contact;
    m_contact = new ContactUs(Devicetree::instance(), m_organisation, m_stack);
    m_stack->addWidget(m_contact);
    connect(Devicetree::instance(), &Devicetree::updataDeviceTreeCombox, m_contact, &ContactUs::updateComboBox);
    connect(m_contact, &ContactUs::searchCustomInfo, m_client, &DSocketClient::searchCustomerInfo);
    connect(m_client, &DSocketClient::initCustomerInfo, m_contact, &ContactUs::updateCustomerInfo);
    connect(this, &MainWindow::initContactQRcode, m_contact, &ContactUs::updateQRCode);
    return m_contact;
}

NoNetworkWidget *MainWindow::noNetwork()
{
    if (m_noNetwork)
        return m_noNetwork;
    m_noNetwork = new NoNetworkWidget(m_stack);
    m_stack->addWidget(m_noNetwork);
    connect(m_noNetwork, &NoNetworkWidget::changePage, this, [this] {
        m_stack->setCurrentWidget(contact());
        selectRow(kContactRow);
    });
    return m_noNetwork;
}

SuccessWidget *MainWindow::success()
{
    if (m_success)
        return m_success;
    m_success = new SuccessWidget(m_stack);
    m_stack->addWidget(m_success);
    connect(m_success, &SuccessWidget::jumpSupportPage, this, [this] {
        m_stack->setCurrentWidget(m_selfSupport);
        selectRow(kSelfServiceRow);
    });
    connect(m_success, &SuccessWidget::jumpConsultationPage, this, [this] {
        consultsDecision();
        selectRow(kConsultsRow);
    });
    return m_success;
}

UserLoginWidget *MainWindow::login()
{
    if (m_login)
        return m_login;
    m_login = new UserLoginWidget(m_stack);
    m_stack->addWidget(m_login);
    connect(m_login, &UserLoginWidget::loginSignUp, m_account, &HalvinAccount::signUp);
    return m_login;
}

SplashView *MainWindow::splash()
{
    if (!m_splash) {
        m_splash = new SplashView(m_stack);
        m_stack->addWidget(m_splash);
    }
    return m_splash;
}

void MainWindow::buildRemainingPages()
{
    // One page per turn of the event loop, so that input and painting get
    // their turn in between; the pages most likely wanted first come first.
    // A page already built on demand is skipped.
    using Builder = void (*)(MainWindow *);
    static const Builder builders[] = {
        [](MainWindow *w) { w->consultation(); }, [](MainWindow *w) { w->contact(); },
        [](MainWindow *w) { w->login(); },        [](MainWindow *w) { w->noNetwork(); },
        [](MainWindow *w) { w->splash(); },       [](MainWindow *w) { w->success(); },
    };
    constexpr int count = int(sizeof(builders) / sizeof(builders[0]));
    if (m_nextPageToBuild >= count)
        return;
    builders[m_nextPageToBuild++](this);
    if (m_nextPageToBuild < count)
        QTimer::singleShot(0, this, &MainWindow::buildRemainingPages);
}

void MainWindow::afterFirstPaint()
{
    if (m_afterFirstPaintDone)
        return;
    m_afterFirstPaintDone = true;
    startBackgroundWork();
    buildRemainingPages();
}

bool MainWindow::event(QEvent *event)
{
    // The window's first paint: what it did not need to show can be built now.
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        QTimer::singleShot(0, this, &MainWindow::afterFirstPaint);
    }
    return Htk::MainWindow::event(event);
}

QWidget *MainWindow::currentPage() const
{
    return m_stack->currentWidget();
}

int MainWindow::listRow() const
{
    return m_listView->currentIndex().row();
}

void MainWindow::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    m_listView->setCurrentIndex(index);
    Q_EMIT m_listView->pressed(index);
    m_currentIndex = index;
}

void MainWindow::applyDecision(int row)
{
    applyDecision(PageDecision::decide(row, DNetState::instance()->isOnline(), m_account->isLoggedIn(),
                                       m_currentPageRow == row));
}

void MainWindow::applyDecision(const PageDecision::Decision &decision)
{
    QWidget *page = nullptr;
    switch (decision.page) {
    case PageDecision::Page::SelfService:
        page = m_selfSupport;
        break;
    case PageDecision::Page::Consultation:
        page = consultation();
        break;
    case PageDecision::Page::Chat:
        page = m_chat; // not there yet: the page stays as it is
        break;
    case PageDecision::Page::Contact:
        page = contact();
        break;
    case PageDecision::Page::NoNetwork:
        page = noNetwork();
        break;
    case PageDecision::Page::SignIn:
        page = login();
        break;
    }
    if (page)
        m_stack->setCurrentWidget(page);
    if (decision.startCountdown)
        noNetwork()->startCountdown();
}

void MainWindow::showHistory()
{
    if (!m_archive) {
        m_archive = new ArchiveIndex(ArchivePaths::defaults(), this);
        const ServiceInfoConfig *config = ServiceInfoConfig::instance();
        m_archive->setChatDestination(config->servicePort().isEmpty()
                                          ? config->serviceUrl()
                                          : config->serviceUrl() + QLatin1Char(':') + config->servicePort());
        // From here on the index follows new messages and tickets.
        m_archive->watch();
    }
    if (!m_archive->isOpen()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const bool opened = m_archive->open();
        QApplication::restoreOverrideCursor();
        if (!opened)
            qCWarning(appLog) << "the history's index cannot be kept";
    }
    if (!m_archiveWindow) {
        m_archiveWindow = new ArchiveWindow(m_archive, this);
        m_archiveWindow->setWindowFlag(Qt::Window);
    }
    m_archiveWindow->show();
    m_archiveWindow->raise();
    m_archiveWindow->activateWindow();
}

void MainWindow::consultsDecision()
{
    applyDecision(kConsultsRow);
}

void MainWindow::createChatPage()
{
    // The web view takes its OpenGL flavour from the default surface format.
    Startup::ensureDefaultSurfaceFormat();
    m_chat = new CustomerChatWidget(m_stack, m_appearance);
    m_stack->addWidget(m_chat);

    connect(m_client, &DSocketClient::receiveMessage, m_chat, &CustomerChatWidget::recieveMessage);
    connect(m_client, &DSocketClient::turnToAgentSuccess, m_chat, &CustomerChatWidget::turnToAgentS);
    connect(m_client, &DSocketClient::turnToAgentFault, m_chat, &CustomerChatWidget::turnToAgentF);
    connect(m_client, &DSocketClient::uploadFileRet, m_chat, &CustomerChatWidget::uploadFileSuccess);
    connect(m_client, &DSocketClient::uploadFileFailed, m_chat, &CustomerChatWidget::uploadFileFailed);
    connect(m_client, &DSocketClient::receiveMessageRet, m_chat, &CustomerChatWidget::recieveMessageRet);
    connect(m_client, &DSocketClient::receiveMessageFailedRet, m_chat, &CustomerChatWidget::receiveMessageFailedRet);
    connect(m_client, &DSocketClient::socketCreated, m_chat, &CustomerChatWidget::createSocketSlot);
    connect(m_client, &DSocketClient::robotSessionData, m_chat, &CustomerChatWidget::robotSessionData);
    connect(m_chat, &CustomerChatWidget::createSocket, m_client, &DSocketClient::createSocket);
    connect(m_chat, &CustomerChatWidget::closeWebSocket, m_client, &DSocketClient::closeSocket);
    connect(m_chat, &CustomerChatWidget::sendMessageSignals, m_client, &DSocketClient::sendMessage);
    connect(m_chat, &CustomerChatWidget::uploadFile, m_client, &DSocketClient::uploadFile);
    connect(m_chat, &CustomerChatWidget::sendSurvey, m_client, &DSocketClient::sendSurveyOption);
    connect(m_chat, &CustomerChatWidget::turntoAgent, m_client, &DSocketClient::turntoAgent);
    connect(m_chat, &CustomerChatWidget::sendStartRobotSession, m_client, &DSocketClient::createRobotSession);
    connect(m_chat, &CustomerChatWidget::initJsfinish, this, &MainWindow::showOnlinesupport);
    connect(m_chat, &CustomerChatWidget::signalloadhtmlfinish, this, &MainWindow::slotCreateSession);
    // Beyond the table: the chat reconnects when its socket drops, and a
    // click on one of its notifications brings the window up on the chat.
    connect(m_client, &DSocketClient::connectStatus, m_chat, &CustomerChatWidget::socketStatus);
    connect(m_chat, &CustomerChatWidget::raiseRequested, this, [this] { ServiceSession(2); });
    connect(m_chat, &CustomerChatWidget::historyRequested, this, &MainWindow::showHistory);
    // No agent available: on to Consults, the last question carried into
    // the message (unless the user has written something there already).
    connect(m_chat, &CustomerChatWidget::leaveMessageRequested, this, [this](const QString &question) {
        if (consultation()->contentEdit()->toPlainText().trimmed().isEmpty())
            consultation()->contentEdit()->setPlainText(question);
        selectRow(PageDecision::ConsultsRow);
    });
}

void MainWindow::ServiceSession(int type)
{
    if (type >= 0 && type < m_model->rowCount())
        switchModel(nullptr, type);
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showClickedPage(const QModelIndex &index)
{
    // By row, never by the row's (translated) text.
    const int row = index.row();
    if (row < 0 || row >= PageDecision::RowCount)
        return;
    const PageDecision::Decision decision =
        PageDecision::decideChosen(row, DNetState::instance()->isOnline(), m_account->isLoggedIn(),
                                   m_currentPageRow == row, m_contact && m_contact->comboFilled());
    if (decision.prepareChat) {
        m_stack->setCurrentWidget(splash());
        if (!m_chat)
            createChatPage();
        if (!m_chat->pageReady())
            m_chat->loadWebPage();
        m_listView->setCurrentIndex(index);
        qCWarning(appLog) << "__NetState: " << (DNetState::instance()->isOnline() ? "true" : "false");
    }
    applyDecision(decision);
    if (decision.fillContact) {
        contact()->initComboBox();
        QMetaObject::invokeMethod(m_client, &DSocketClient::getAllMessages, Qt::QueuedConnection);
    }
    m_currentIndex = index;
    m_currentPageRow = row;
    m_currentPageTitle = m_entries.at(row).first;
}

void MainWindow::getLoginslots()
{
    if (!m_login || m_stack->currentWidget() != m_login)
        return;
    const int row = listRow();
    if (row == PageDecision::ConsultsRow)
        m_stack->setCurrentWidget(consultation());
    else if (row == PageDecision::OnlineSupportRow && m_chat)
        m_stack->setCurrentWidget(m_chat);
}

void MainWindow::getloggedoutslots()
{
    QWidget *page = m_stack->currentWidget();
    if (page && (page == m_consultation || page == m_success) && listRow() == PageDecision::ConsultsRow)
        m_stack->setCurrentWidget(login());
    if (m_chat && m_stack->currentWidget() == m_chat && listRow() == PageDecision::OnlineSupportRow)
        m_stack->setCurrentWidget(login());
}

void MainWindow::switchModel(QWidget *widgetindex, int typecode)
{
    Q_UNUSED(widgetindex)
    selectRow(typecode);
}

void MainWindow::clearMessageContent()
{
    if (m_consultation)
        m_consultation->resetForm();
}

void MainWindow::reloadsession()
{
    if (m_chat && m_stack->currentWidget() == m_chat)
        m_chat->startRobotSessionIfNone();
}

void MainWindow::showOnlinesupport()
{
    if (listRow() != PageDecision::OnlineSupportRow)
        return;
    applyDecision(PageDecision::OnlineSupportRow);
}

void MainWindow::slotTicketComplete(qlonglong n_tickId)
{
    qCDebug(appLog) << "交完成后取消锁 tikID" << n_tickId;
    if (n_tickId != 0) {
        success()->setTicketNumber(n_tickId);
        m_stack->setCurrentWidget(m_success);
    }
}

void MainWindow::slotUnlockConsultation()
{
    // A failed request of the API client: the page unlocks only when no
    // ticket of its own is on its way (a page not built yet has none).
    if (m_consultation)
        m_consultation->unlockConsultation();
}

void MainWindow::slotWriteDeviceJsonFile(const QByteArray &data)
{
    AgentCalls::watch(AgentCalls::updateDeviceTreeFileAsync(data), this);
}

void MainWindow::slotCustomerInfo(const QByteArray &data)
{
    AgentCalls::watch(AgentCalls::updateCustomFileAsync(data), this);
}

void MainWindow::slotCreateSession()
{
    if (m_chat && !m_chat->pageReady())
        m_chat->startRobotSessionIfNone();
    qCInfo(appLog) << "__NetState: " << (DNetState::instance()->isOnline() ? "true" : "false");
    showOnlinesupport();
}

void MainWindow::fontChangedSlots()
{
    const bool normal = DBusInterface::instance()->sizeMode() == 0;
    m_listView->setItemSize(normal ? QSize(162, 51) : QSize(162, 40));
    m_listView->setSpacing(0);
}

void MainWindow::fontChanged(const QString &, const QString &)
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        m_model->item(row)->setFont(m_listView->font());
    if (m_success)
        m_success->rewrapMessage();
    if (m_consultation)
        m_consultation->fontChangedSlots();
}

void MainWindow::onNetworkNotice(bool state)
{
    if (!state)
        return;
    if (listRow() == PageDecision::OnlineSupportRow && m_chat && !m_chat->pageReady())
        m_chat->startRobotSessionIfNone();
    QMetaObject::invokeMethod(m_client, &DSocketClient::getAllMessages, Qt::QueuedConnection);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The chat's "close" message goes first: queued to the client ahead of
    // closeSocket, it is written before the socket closes instead of being
    // dropped by a socket that is already gone.
    if (m_chat)
        m_chat->closeSession();
    // A blocking call needs the client's thread running.
    startBackgroundWork();
    QMetaObject::invokeMethod(m_client, &DSocketClient::closeSocket, Qt::BlockingQueuedConnection);
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        applyListPalette();
    Htk::MainWindow::changeEvent(event);
}
