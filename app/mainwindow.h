// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/mainwindow.h"

#include "app/pagedecision.h"
#include "pages/organisation.h"

#include <QModelIndex>

class ComHalvinDaemonAppearanceInterface;
class QHBoxLayout;
class QStackedWidget;
class QStandardItemModel;
class QThread;

class ArchiveIndex;
class ArchiveWindow;
class ContactUs;
class CustomerChatWidget;
class DSocketClient;
class HalvinAccount;
class ListView;
class MessageConsultation;
class NoNetworkWidget;
class SelfSupport;
class SplashView;
class SuccessWidget;
class UserLoginWidget;
class UserTitleBar;

/*
 * The program's one top-level window and its composition root.
 *
 * Owns every page, the API client and the worker thread the client lives
 * in, and decides from the network and sign-in states what each navigation
 * entry shows. The instance is published on the session bus, so its public
 * slots and its signals are the program's bus interface: keep their names,
 * order and argument types stable.
 *
 * Lifecycle: at close the chat socket is closed through a blocking queued
 * call into the worker thread; at destruction the thread is quit and joined
 * without a time limit before the client is deleted.
 */
class MainWindow : public Htk::MainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MainWindow)

public:
    explicit MainWindow(const QString &serverHost, const QString &serverPort, QWidget *parent = nullptr);
    ~MainWindow() override;

    // Read-only views for tests and the start-up code.
    QWidget *currentPage() const;
    QString currentPageTitle() const { return m_currentPageTitle; }
    int currentRow() const { return m_currentIndex.row(); }

public Q_SLOTS:
    void ServiceSession(int type);
    void showClickedPage(const QModelIndex &index);
    void getLoginslots();
    void getloggedoutslots();
    void switchModel(QWidget *widgetindex, int typecode);
    void clearMessageContent();
    void reloadsession();
    void showOnlinesupport();
    void slotTicketComplete(qlonglong n_tickId);
    void slotUnlockConsultation();
    void slotWriteDeviceJsonFile(const QByteArray &data);
    void slotCustomerInfo(const QByteArray &data);
    void slotCreateSession();
    void fontChangedSlots();
    void fontChanged(const QString &, const QString &);

Q_SIGNALS:
    void updateDevicetreeFile(const QByteArray &argumentList);
    void sendQrcodeName(const QString &savePath);
    void initContactQRcode();
    void getUserAvatar(const QString &avatarPath);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void initData();
    void initUI();
    void initConnections();
    void initWindowConnections();
    // The pages other than the first one shown, each built, added to the
    // stack and connected on first use; those not used yet are built one
    // per turn of the event loop once the window has been painted.
    MessageConsultation *consultation();
    ContactUs *contact();
    NoNetworkWidget *noNetwork();
    SuccessWidget *success();
    UserLoginWidget *login();
    SplashView *splash();
    void buildRemainingPages();
    // Once: the client's thread and the remaining pages.
    void afterFirstPaint();
    // Starts the client's thread and what else the first window does not
    // need; once.
    void startBackgroundWork();
    void applyListPalette();
    // Shows the page that PageDecision chooses for row now.
    void applyDecision(int row);
    void applyDecision(const PageDecision::Decision &decision);
    void consultsDecision();
    void selectRow(int row);
    void createChatPage();
    void onNetworkNotice(bool state);
    // The navigation list's current row (-1 without one).
    int listRow() const;
    // The history window, made (and its index opened) on first use.
    void showHistory();

    QString m_serverHost;
    QString m_serverPort;
    QThread *m_workerThread = nullptr;
    QModelIndex m_currentIndex;
    ListView *m_listView = nullptr;
    DSocketClient *m_client = nullptr;
    QStandardItemModel *m_model = nullptr;
    QStackedWidget *m_stack = nullptr;
    QList<QPair<QString, QString>> m_entries;
    MessageConsultation *m_consultation = nullptr;
    CustomerChatWidget *m_chat = nullptr;
    ContactUs *m_contact = nullptr;
    SelfSupport *m_selfSupport = nullptr;
    NoNetworkWidget *m_noNetwork = nullptr;
    SuccessWidget *m_success = nullptr;
    QString m_currentPageTitle;
    int m_currentPageRow = -1;   // the row of m_currentPageTitle
    UserTitleBar *m_userTitleBar = nullptr;
    UserLoginWidget *m_login = nullptr;
    HalvinAccount *m_account = nullptr;
    QHBoxLayout *m_centralLayout = nullptr;
    QString m_avatarPath;
    bool m_online = false;
    SplashView *m_splash = nullptr;
    Organisation m_organisation;
    bool m_painted = false;
    bool m_afterFirstPaintDone = false;
    int m_nextPageToBuild = 0;
    bool m_backgroundStarted = false;
    ComHalvinDaemonAppearanceInterface *m_appearance = nullptr;
    ArchiveIndex *m_archive = nullptr;
    ArchiveWindow *m_archiveWindow = nullptr;
};
