// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/frame.h"

#include <QJsonObject>
#include <QPointer>

#include <functional>

class QDBusAbstractInterface;
class QMenu;
class QPushButton;
class QTextEdit;

class ChatChannel;
class ChatDownloader;
class ChatNotifier;
class ChatSession;
class ChatView;
class ConnectivityNotice;
class HistoryPager;
class LocalAccount;
class ScreenshotSource;

namespace Htk {
class IconButton;
}

/*
 * The Online Support page: the chat controller.
 *
 * The conversation itself (state, what is sent, the outbox) lives in
 * ChatSession; this widget connects it to the input box, the tool row, the
 * embedded page (ChatView), the history (ChatChannel), the downloads and the
 * desktop's notifications. The main window connects its signals to the API
 * client and the client's signals to its slots, by the names the rest of
 * the program knows; each slot hands its event to the session under the
 * session's own name.
 *
 * The modal pieces (warning dialogs, file dialogs, the context menu) go
 * through replaceable functions so that tests can answer them.
 */
class CustomerChatWidget : public Htk::Frame
{
    Q_OBJECT
    Q_DISABLE_COPY(CustomerChatWidget)

public:
    // account: the local account the user's messages go out under; the
    // process-wide reader when none is given.
    explicit CustomerChatWidget(QWidget *parent = nullptr, QDBusAbstractInterface *appearance = nullptr,
                                LocalAccount *account = nullptr);
    ~CustomerChatWidget() override;

    bool pageReady() const { return m_pageReady; }
    void startRobotSessionIfNone();
    void closeSession();
    // Sends path as an attachment, after the size, emptiness and name checks.
    void uploadAttachment(const QString &path);

    ChatSession *session() const { return m_session; }
    ChatView *view() const { return m_view; }
    QTextEdit *input() const { return m_input; }
    QString currentFilePath() const { return m_currentFilePath; }
    QString copyText() const { return m_copyText; }

    using WarningPresenter = std::function<void(QWidget *parent, const QString &message)>;
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &at)>;
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &dir,
                                              const QString &filter)>;
    void setWarningPresenter(WarningPresenter presenter) { m_warn = std::move(presenter); }
    void setMenuRunner(MenuRunner runner) { m_runMenu = std::move(runner); }
    void setOpenFileChooser(FileChooser chooser) { m_chooseOpen = std::move(chooser); }
    void setSaveFileChooser(FileChooser chooser) { m_chooseSave = std::move(chooser); }
    // Shows a screenshot for the user's consent; returns the picture to
    // send (the whole or a part) or a null image when the user cancelled.
    using ScreenshotPreviewer = std::function<QImage(QWidget *parent, const QImage &shot)>;
    void setScreenshotPreviewer(ScreenshotPreviewer previewer) { m_previewShot = std::move(previewer); }
    ScreenshotSource *screenshotSource() const { return m_screenshots; }
    // Where screenshots and received files are written.
    void setCacheFolder(const QString &folder);

Q_SIGNALS:
    void sendStartRobotSession(const QByteArray &data);
    void createSocket(const QString &customerToken);
    void closeWebSocket();
    void sendMessageSignals(const QByteArray &data);
    void uploadFile(const QString &url, const QString &messageId);
    void turntoAgent(const QByteArray &data);
    void sendSurvey(const QByteArray &data);
    void initJsfinish();
    void signalloadhtmlfinish();
    // A notification of the chat was clicked: show the window on the chat.
    void raiseRequested();
    // The user asked for the history window.
    void historyRequested();
    // No agent now: the user goes to Consults with the question asked last.
    void leaveMessageRequested(const QString &question);

public Q_SLOTS:
    void loadWebPage();
    void openFile();
    void createSocketSlot();
    void floatingMessageType(const QString &textdata);
    void sendShortcut(const QStringList &messagelist);
    void delayTriggel();
    void robotSessionData(const QByteArray &data);
    void recieveMessage(const QByteArray &data);
    void recieveMessageRet(const QByteArray &data);
    void receiveMessageFailedRet(const QString &messageId);
    void turnToAgentS(const QByteArray &data);
    void turnToAgentF(int code, const QString &errorStr);
    void uploadFileSuccess(const QString &webUrl, const QByteArray &data);
    void uploadFileFailed(const QString &msgId);
    void setFilePath(const QString &filePath);
    void eventMenuClicked(const QByteArray &dataClicked);
    // The API client's connectStatus: 1 connected, 0 the socket went away.
    void socketStatus(uchar state);
    // Captures the screen and shows it for consent (and cropping); what the
    // user confirms goes as an image, through a PNG in the cache.
    void takeScreenshot();
    // "Capture what just happened": preview, then each confirmed file sent.
    void captureIncident();
    // The connection line: why reconnecting fails, while it does.
    void followLink(const QString &function, const QJsonObject &argument);
    void textChangedSlot(const QString &text);

private Q_SLOTS:
    void sendInput();
    void robotTurntoAgent();
    void sendQuestionToRobot(const QString &question);
    void readChatHistory();
    void sendAnswerAppraise(const QString &Appraise);
    void saveReceiveMessage(const QString &receiveMessage);
    void openChatFile();
    void fileSaveAs();
    void textAllSelected();
    void textCopied();
    void fontChanged(const QString &, const QString &);
    void capInputLength();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildUi();
    // Hands the account's values to the session once they are known, and
    // again whenever they change; never waits for the service.
    void readLocalAccount();
    void applyLocalAccount();
    void wireSession();
    void toPage(const QString &function, const QJsonObject &argument);
    void sendPageTexts();
    void applySeparatorColor();
    void sendSystemVersions();
    void answerArrived(const QString &from, const QString &text);
    void showWarning(const QString &message);
    void screenshotTaken(const QImage &shot);

    QDBusAbstractInterface *m_appearance = nullptr;
    QPointer<LocalAccount> m_account;
    ChatView *m_view = nullptr;
    ChatChannel *m_channel = nullptr;
    HistoryPager *m_history = nullptr;
    ChatSession *m_session = nullptr;
    ChatDownloader *m_downloader = nullptr;
    ChatNotifier *m_notifier = nullptr;
    ScreenshotSource *m_screenshots = nullptr;

    QFrame *m_separator = nullptr;
    Htk::IconButton *m_fileButton = nullptr;
    Htk::IconButton *m_screenshotButton = nullptr;
    QPushButton *m_captureButton = nullptr;
    ConnectivityNotice *m_connectivity = nullptr;
    int m_linkTries = 0; // reconnection tries announced since the link was lost
    QPushButton *m_versionButton = nullptr;
    QMenu *m_versionMenu = nullptr;
    Htk::Frame *m_inputFrame = nullptr;
    QTextEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;

    QString m_currentFilePath;
    QString m_copyText;
    QString m_cacheFolder;
    bool m_pageReady = false;
    bool m_cappingInput = false;

    WarningPresenter m_warn;
    MenuRunner m_runMenu;
    FileChooser m_chooseOpen;
    FileChooser m_chooseSave;
    ScreenshotPreviewer m_previewShot;
};
