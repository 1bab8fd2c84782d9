// SPDX-License-Identifier: GPL-3.0-or-later
// The chat controller widget: input box rules and keys, attachments by
// picker, drop and screenshot with their warnings, and the page's context
// menu with its file and text actions. The page itself is not loaded here:
// every script call is seen through ChatView::pageCall.
#include "chat/chatsession.h"
#include "chat/chatview.h"
#include "chat/customerchatwidget.h"
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "chat/screenshotpreview.h"
#include "chat/screenshotsource.h"
#include "platform/localaccount.h"
#include "testing/support/fakeservices.h"
#include "testing/support/stuckbusobject.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {
// Bus name, object path and interface of the local accounts service on the test's system bus; the
// fakes' setProperty and setServiceRunning are addressed through them, and the hanging-service
// test takes the same name.
const QString kAccounts = QStringLiteral("com.halvin.daemon.Accounts");
const QString kAccountPath = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
const QString kAccountInterface = QStringLiteral("com.halvin.daemon.Accounts.User");

} // namespace

// Each test gets a fresh widget from init, with its warning box, menu and save dialog replaced by
// recorders, so no test blocks on a real dialog.
class CustomerChatWidgetTest : public QObject
{
    Q_OBJECT

private:
    // New for every test, because init replaces it; holds the files made by file() and the
    // widget's cache folder, and both go with the old directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Rebuilt by init and destroyed in cleanup before the fakes are reset, so nothing of the
    // widget outlives its test.
    std::unique_ptr<CustomerChatWidget> m_chat;
    // Texts handed to the warning presenter, in order; an empty list means no warning was shown.
    QStringList m_warnings;
    // Action texts recorded by the default menu runner; it runs parallel to m_menuEnabled, index
    // for index, so the "Copy" text and its enabled state share an index.
    QStringList m_menuItems;
    // Enabled state of each recorded action, in the same order as m_menuItems.
    QList<bool> m_menuEnabled;
    // What the default save chooser answers; init does not clear it, so each test that triggers
    // Save as sets it first.
    QString m_saveAnswer;
    // Every script string the view emits through pageCall, oldest first, so last() is the most
    // recent page call.
    QStringList m_calls;

    // Writes size copies of fill into name inside the temporary directory and returns the path, or
    // an empty string if the file can't be opened; for example file("a.txt", 3) gives a three-byte
    // file "xxx".
    QString file(const QString &name, qint64 size, char fill = 'x')
    {
        const QString path = m_dir->filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write(QByteArray(int(size), fill));
        return path;
    }

    // A session that is already running, so that files go straight out.
    void startSession() { startSessionOf(*m_chat); }
    // Static so that tests building their own widget can start its session too; the robot session
    // data goes in before the socket comes up, which the widget needs to count the session as
    // running.
    static void startSessionOf(CustomerChatWidget &chat)
    {
        chat.robotSessionData(R"({"robotName": "Bot", "sessionId": 77, "logId": 1})");
        chat.createSocketSlot(); // the socket is up
    }

private Q_SLOTS:
    // Runs once before any widget is built, so the environment setting is in place for every test.
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        qputenv("TSS_CHAT_MODULE", "none");
    }

    // The recorders and the pageCall connection are set before the widget is shown, so nothing it
    // does on showing escapes them; waiting for exposure gives the real layout sizes that later
    // tests compare.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_chat = std::make_unique<CustomerChatWidget>();
        m_chat->setCacheFolder(m_dir->filePath(QStringLiteral("cache")));
        m_warnings.clear();
        m_menuItems.clear();
        m_menuEnabled.clear();
        m_calls.clear();
        // Warnings are collected, not shown, so a refused attachment never opens a modal box.
        m_chat->setWarningPresenter([this](QWidget *, const QString &text) { m_warnings << text; });
        // Lists the actions without executing the menu: nothing is shown and no action fires
        // unless a test installs its own runner.
        m_chat->setMenuRunner([this](QMenu *menu, const QPoint &) {
            for (QAction *a : menu->actions()) {
                m_menuItems << a->text();
                m_menuEnabled << a->isEnabled();
            }
        });
        // Ignores title, folder and filter and answers with m_saveAnswer, whatever it holds at the
        // time of the call.
        m_chat->setSaveFileChooser([this](QWidget *, const QString &, const QString &, const QString &) {
            return m_saveAnswer;
        });
        // With this as the context, the connection ends when either object is destroyed, so
        // m_calls never sees a widget from another test.
        connect(m_chat->view(), &ChatView::pageCall, this, [this](const QString &s) { m_calls << s; });
        // At this fixed size the input is 100 pixels high and the view 388 pixels while no
        // connectivity line is shown; later tests compare against these values.
        m_chat->resize(620, 650);
        m_chat->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_chat.get()));
    }

    // The widget goes first so it stops using the bus before the fakes are reset; a failed reset
    // fails the test that left them changed.
    void cleanup()
    {
        m_chat.reset();
        QVERIFY(TssTest::FakeServices::reset());
    }

    // The session gets the local account's values (the icon as a path) and
    // follows their changes.
    void localAccount_valuesReachTheSession_data()
    {
        // Columns: the account property to change and its new value, then the user name, UUID and
        // icon the session must show afterwards; an empty icon means the demo avatar stays.
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("icon");
        const QString uuid = QStringLiteral("6c1e3a52-5f0b-4d47-9a43-0d7b5b0f1a10");
        // A file URL is turned into a plain local path before it reaches the session, so both rows
        // expect the same path.
        QTest::newRow("icon as a file URL") << "IconFile" << "file:///var/lib/icons/1000.png" << "demo" << uuid
                                            << "/var/lib/icons/1000.png";
        QTest::newRow("icon as a path") << "IconFile" << "/var/lib/icons/1000.png" << "demo" << uuid
                                        << "/var/lib/icons/1000.png";
        QTest::newRow("name") << "UserName" << "lisi" << "lisi" << uuid << QString();
        QTest::newRow("uuid") << "UUID" << "0f9b7c1e-2d3a-4e5f-8a6b-7c8d9e0f1a2b" << "demo"
                              << "0f9b7c1e-2d3a-4e5f-8a6b-7c8d9e0f1a2b" << QString();
    }
    void localAccount_valuesReachTheSession()
    {
        QFETCH(QString, property);
        QFETCH(QString, value);
        QFETCH(QString, userName);
        QFETCH(QString, uuid);
        QFETCH(QString, icon);
        // The account has to go into the constructor, so this test builds its own widget instead
        // of using m_chat.
        LocalAccount account(QDBusConnection::systemBus());
        CustomerChatWidget chat(nullptr, nullptr, &account);
        ChatSession *session = chat.session();
        // The fake service starts with the user "demo", this UUID and an avatar under
        // TSS_FAKES_DIR; the values arrive asynchronously, so the first check waits.
        const QString demoIcon = qEnvironmentVariable("TSS_FAKES_DIR") + QStringLiteral("/demo-avatar.png");
        QTRY_COMPARE(session->userName(), QStringLiteral("demo"));
        QCOMPARE(session->userUuid(), QStringLiteral("6c1e3a52-5f0b-4d47-9a43-0d7b5b0f1a10"));
        QCOMPARE(session->userIcon(), demoIcon);

        // Changes one property on the fake service; the session must follow without being rebuilt.
        QVERIFY(TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), kAccounts, kAccountPath,
                                                   kAccountInterface, property, value));
        QTRY_COMPARE(session->userName(), userName);
        QTRY_COMPARE(session->userUuid(), uuid);
        // When the row changes something other than the icon, the session must keep the demo
        // avatar.
        QTRY_COMPARE(session->userIcon(), icon.isEmpty() ? demoIcon : icon);
        // What the user sends from now on goes under the new values.
        startSessionOf(chat);
        // With the session running, one Return sends exactly one message, and its outbox entry
        // carries the name as it is after the change.
        QSignalSpy sent(&chat, &CustomerChatWidget::sendMessageSignals);
        chat.input()->setPlainText(QStringLiteral("hello"));
        QTest::keyClick(chat.input(), Qt::Key_Return);
        QTRY_COMPARE(sent.count(), 1);
        QCOMPARE(session->outbox().entries().constLast().record.name, userName);
    }

    // A local accounts service that never answers holds up neither the
    // widget nor its event loop; the robot session waits for the answer,
    // and the account comes when the service does.
    void localAccount_hangingServiceBlocksNothing()
    {
        // The fake accounts service is stopped so that the stuck object can take its bus name.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kAccounts, false));
        TssTest::StuckBusObject stuck;
        const QString stuckName = QStringLiteral("stuck-accounts");
        {
            // A separate named connection owns the name; the local handle goes out of scope, but
            // the connection lasts until disconnectFromBus drops it and with it the name.
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, stuckName);
            QVERIFY(bus.registerVirtualObject(kAccountPath, &stuck));
            QVERIFY(bus.registerService(kAccounts));
        }
        // Let go of the name whatever happens, for the next tests' fakes.
        const auto release = qScopeGuard([&stuckName] { QDBusConnection::disconnectFromBus(stuckName); });
        // Built after the stuck owner has the name, so the account's first requests go to an
        // object that never answers.
        LocalAccount account(QDBusConnection::systemBus());

        // Construction and the robot session request together must return in under a second, so
        // nothing waits synchronously for the service.
        QElapsedTimer clock;
        clock.start();
        CustomerChatWidget chat(nullptr, nullptr, &account);
        QSignalSpy robot(&chat, &CustomerChatWidget::sendStartRobotSession);
        chat.startRobotSessionIfNone();
        QVERIFY2(clock.elapsed() < 1000, "the widget waited for the accounts service");
        // (The process-wide reader asks too, when the name changes hands.)
        QTRY_VERIFY(stuck.calls >= 1);
        // A 50 ms timer that fires proves the event loop is still running while the request hangs;
        // all the while no robot session has been asked for and the user name is still empty.
        bool ticked = false;
        QTimer::singleShot(50, &chat, [&ticked] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
        QCOMPARE(robot.count(), 0);
        QVERIFY(chat.session()->userName().isEmpty());

        // The service goes away unanswered: the robot session goes ahead
        // without the account, and the account follows when the service
        // is back.
        QDBusConnection::disconnectFromBus(stuckName);
        // Dropping the connection frees the name and ends the pending request unanswered; the
        // robot session request then goes out once.
        QTRY_COMPARE(robot.count(), 1);
        // With the fake service back, the account is read again and reaches the session.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kAccounts, true));
        QTRY_COMPARE(chat.session()->userName(), QStringLiteral("demo"));
        QCOMPARE(chat.session()->userUuid(), QStringLiteral("6c1e3a52-5f0b-4d47-9a43-0d7b5b0f1a10"));
    }

    // The line that says why appears once a reconnection has failed, and
    // goes when the socket is back.
    void reconnectionFails_connectivityLine()
    {
        // A running session, so that socket status changes count as losing and retrying a live
        // connection.
        startSession();
        auto *line = m_chat->findChild<ConnectivityNotice *>();
        QVERIFY(line);
        // The first loss only schedules a reconnection, so the line stays hidden.
        m_chat->socketStatus(0); // lost: the first try is scheduled
        QVERIFY(line->isHidden());
        // A second status of 0 counts as a failed try: the line appears with a reason and takes
        // height from the view.
        m_chat->socketStatus(0); // that try failed too
        QVERIFY(line->isVisible());
        QVERIFY(!line->text().isEmpty());
        QVERIFY(m_chat->view()->height() < 388);
        // A new socket hides the line, and the view gets its full 388 pixels again.
        m_chat->createSocketSlot();
        QVERIFY(line->isHidden());
        QCOMPARE(m_chat->view()->height(), 388);
    }

    void construction_toolRowAndInput()
    {
        // Tool buttons are found by tooltip, so the test does not depend on their order in the
        // row.
        const QList<QAbstractButton *> buttons = m_chat->findChildren<QAbstractButton *>();
        QStringList tips;
        for (QAbstractButton *b : buttons)
            tips << b->toolTip();
        QVERIFY(tips.contains(QStringLiteral("Import File")));
        QVERIFY(tips.contains(QStringLiteral("Send version information")));
        QVERIFY(tips.contains(QStringLiteral("Send a screenshot")));
        auto *send = m_chat->findChild<QPushButton *>();
        QList<QPushButton *> pushes = m_chat->findChildren<QPushButton *>();
        // The Send button is found by its text; its width is fixed at 90 pixels.
        const auto it = std::find_if(pushes.cbegin(), pushes.cend(),
                                     [](QPushButton *b) { return b->text() == QLatin1String("Send"); });
        QVERIFY(it != pushes.cend());
        QCOMPARE((*it)->width(), 90);
        Q_UNUSED(send)
        QCOMPARE(m_chat->input()->height(), 100);
        QVERIFY(m_chat->input()->placeholderText().startsWith(QLatin1String("Welcome to contact us")));
        // The input itself takes no drops; the drop tests go to its parent frame.
        QVERIFY(!m_chat->input()->acceptDrops());
    }

    void inputCap_data()
    {
        // Rows give the text before, what is inserted at the end, and the length expected after;
        // the cap is 1000 characters.
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("length");
        // 999 plus one character reaches the cap exactly and is kept.
        QTest::newRow("exactly 1000") << 999 << "y" << 1000;
        QTest::newRow("1001st removed again") << 1000 << "y" << 1000;
        // 990 plus 30 pasted makes 1020, so 20 are removed, leaving 990 x's and the first 10 z's.
        QTest::newRow("paste over") << 990 << QString(30, QLatin1Char('z')) << 1000;
    }
    void inputCap()
    {
        QFETCH(int, before);
        QFETCH(QString, typed);
        QFETCH(int, length);
        m_chat->input()->setPlainText(QString(before, QLatin1Char('x')));
        m_chat->input()->moveCursor(QTextCursor::End);
        m_chat->input()->insertPlainText(typed);
        QCOMPARE(m_chat->input()->toPlainText().size(), length);
        // Up to 990 leading x's always survive, because removal takes only characters past the
        // 1000th, which here lie in the typed text or the last x's.
        QVERIFY(m_chat->input()->toPlainText().startsWith(QString(std::min(before, 990), QLatin1Char('x'))));
        // The excess goes from just before the cursor; the cursor stays where
        // the removed characters began.
        const QString expected = QString(QString(before, QLatin1Char('x')) + typed).left(1000);
        // In the paste row, the x's followed by 10 z's; in the 1000-character row, the inserted y
        // is gone and the x's are unchanged.
        QCOMPARE(m_chat->input()->toPlainText(), expected);
        // Every row ends with 1000 characters and the removal happened at the end, so the cursor
        // stands at 1000.
        QCOMPARE(m_chat->input()->textCursor().position(), 1000);
    }

    void keys_returnSendsNeverTypesALineBreak_data()
    {
        // Stored as int so the column works with QTest data; turned back into KeyboardModifiers
        // when the key is sent.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::NoModifier);
        QTest::newRow("Shift+Return") << int(Qt::ShiftModifier);
        QTest::newRow("Ctrl+Return") << int(Qt::ControlModifier);
    }
    void keys_returnSendsNeverTypesALineBreak()
    {
        QFETCH(int, modifiers);
        startSession();
        QSignalSpy sent(m_chat.get(), &CustomerChatWidget::sendMessageSignals);
        m_chat->input()->setFocus();
        QTest::keyClicks(m_chat->input(), QStringLiteral("hello"));
        QTest::keyClick(m_chat->input(), Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        // Return with any of these modifiers sends the text once and empties the input, never
        // leaving a line break behind.
        QCOMPARE(sent.count(), 1);
        QCOMPARE(m_chat->input()->toPlainText(), QString());
        // Enter on the now empty input types nothing and sends nothing; the page must have shown
        // the empty-message toast exactly once.
        QTest::keyClick(m_chat->input(), Qt::Key_Enter);
        QCOMPARE(m_chat->input()->toPlainText(), QString());
        QVERIFY(m_calls.filter(QStringLiteral("messageEmptyToast(")).size() == 1);
    }

    void keys_refusedTextStaysInTheInput()
    {
        startSession();
        // After this handover answer, sending is refused while the page shows that customer
        // service is busy.
        m_chat->turnToAgentF(2001, QStringLiteral("busy"));
        m_chat->input()->setPlainText(QStringLiteral("are you there"));
        QTest::keyClick(m_chat->input(), Qt::Key_Return);
        // A refused send keeps the text, so the user does not have to type it again.
        QCOMPARE(m_chat->input()->toPlainText(), QStringLiteral("are you there"));
        QVERIFY(m_calls.last().contains(QLatin1String("Customer service is busy")));
    }

    void attachments_refusedWithTheirWarning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("warning");
        // The size limit is 10485760 bytes inclusive: one byte more is refused, exactly that many
        // is sent.
        QTest::newRow("10485761 bytes") << "big.bin" << qint64(10485761) << "No more than 10 MB please";
        QTest::newRow("0 bytes") << "empty.txt" << qint64(0) << "Attachments cannot be files with 0 bytes";
        QTest::newRow("svg") << "logo.svg" << qint64(5) << ".svg files are not supported";
        // An empty warning means the file must be accepted and uploaded once.
        QTest::newRow("exactly 10485760 bytes") << "ok.bin" << qint64(10485760) << "";
        // The .svg refusal checks the suffix in lower case only, so an upper-case suffix is sent.
        QTest::newRow("picture.SVG") << "picture.SVG" << qint64(5) << "";
    }
    void attachments_refusedWithTheirWarning()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, warning);
        startSession();
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        // Each refusal is reported through the warning presenter and must stop the upload signal.
        m_chat->uploadAttachment(file(name, size));
        QCOMPARE(m_warnings, warning.isEmpty() ? QStringList() : QStringList{warning});
        QCOMPARE(uploads.count(), warning.isEmpty() ? 1 : 0);
    }

    void attachments_folderRefused()
    {
        startSession();
        // A folder is refused with exactly one warning.
        m_chat->uploadAttachment(m_dir->path());
        QCOMPARE(m_warnings.size(), 1);
    }

    void attachments_pickerSendsTheChosenFile()
    {
        startSession();
        const QString path = file(QStringLiteral("notes.txt"), 10);
        QString title, dir;
        // The picker is replaced by a lambda that records the title and start folder it is given
        // and picks the prepared file.
        m_chat->setOpenFileChooser([&](QWidget *, const QString &t, const QString &d, const QString &) {
            title = t;
            dir = d;
            return path;
        });
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        m_chat->openFile();
        QCOMPARE(title, QStringLiteral("Open File"));
        QCOMPARE(dir, QDir::homePath());
        // The chosen file goes out in one upload with its path as the first argument.
        QCOMPARE(uploads.count(), 1);
        QCOMPARE(uploads.at(0).at(0).toString(), path);
    }

    void drop_threeFilesUploadOne_folderRefusedAtDragTime()
    {
        startSession();
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        // Drops are handled by the frame around the input, which must accept them.
        QWidget *frame = m_chat->input()->parentWidget();
        QVERIFY(frame->acceptDrops());

        QMimeData three;
        three.setUrls({QUrl::fromLocalFile(file(QStringLiteral("a.txt"), 3)),
                       QUrl::fromLocalFile(file(QStringLiteral("b.txt"), 3)),
                       QUrl::fromLocalFile(file(QStringLiteral("c.txt"), 3))});
        // The drag enter must be accepted before the drop of the same data is delivered.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &three, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
        // Three files dropped give one upload, and it is the first of the list.
        QCOMPARE(uploads.count(), 1);
        QCOMPARE(uploads.at(0).at(0).toString(), m_dir->filePath(QStringLiteral("a.txt")));

        QMimeData folder;
        // A folder anywhere in the list refuses the whole drag at enter time, so no drop ever
        // arrives.
        folder.setUrls({QUrl::fromLocalFile(file(QStringLiteral("d.txt"), 3)), QUrl::fromLocalFile(m_dir->path())});
        QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &refused);
        QVERIFY(!refused.isAccepted());
    }

    void contextMenu_data()
    {
        // Each row is the page's JSON request, the actions the menu offers and their enabled
        // states, and the file path and copy text the widget keeps afterwards.
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("copy");
        QTest::newRow("file") << QByteArray(R"({"screenX": 10, "screenY": 20, "flag": "file", "content": "/tmp/a.pdf"})")
                              << QStringList{"Open file", "Save as"} << QList<bool>{true, true} << "/tmp/a.pdf" << "";
        QTest::newRow("text") << QByteArray(R"({"flag": "text", "copyTxt": "hello"})")
                              << QStringList{"Select All", "Copy"} << QList<bool>{true, true} << "" << "hello";
        // An empty copy text leaves Copy disabled while Select All stays enabled.
        QTest::newRow("text, nothing selected") << QByteArray(R"({"flag": "text", "copyTxt": ""})")
                                                << QStringList{"Select All", "Copy"} << QList<bool>{true, false}
                                                << "" << "";
        // An unknown flag opens no menu, but the content and copy text are still kept.
        QTest::newRow("unknown flag") << QByteArray(R"({"flag": "image", "content": "/x", "copyTxt": "y"})")
                                      << QStringList{} << QList<bool>{} << "/x" << "y";
        // A request that isn't JSON opens no menu and changes neither value.
        QTest::newRow("not JSON") << QByteArray("{flag") << QStringList{} << QList<bool>{} << "" << "";
    }
    void contextMenu()
    {
        QFETCH(QByteArray, request);
        QFETCH(QStringList, items);
        QFETCH(QList<bool>, enabled);
        QFETCH(QString, path);
        QFETCH(QString, copy);
        // The default runner only records the actions, so nothing is triggered here.
        m_chat->eventMenuClicked(request);
        QCOMPARE(m_menuItems, items);
        QCOMPARE(m_menuEnabled, enabled);
        QCOMPARE(m_chat->currentFilePath(), path);
        QCOMPARE(m_chat->copyText(), copy);
    }

    void contextMenu_copyAndSelectAll()
    {
        QMenu *shown = nullptr;
        // Triggers Copy (index 1) and then Select All (index 0) as soon as the menu is run.
        m_chat->setMenuRunner([&](QMenu *menu, const QPoint &) {
            shown = menu;
            menu->actions().at(1)->trigger();
            menu->actions().at(0)->trigger();
        });
        // Clearing first makes the clipboard compare prove that Copy wrote it.
        QGuiApplication::clipboard()->clear();
        m_chat->eventMenuClicked(R"({"flag": "text", "copyTxt": "copied text"})");
        QVERIFY(shown);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied text"));
        // Copy empties the kept copy text after putting it on the clipboard.
        QCOMPARE(m_chat->copyText(), QString());
        // Select All is done by the page, so it shows up as the last script call.
        QCOMPARE(m_calls.last(), QStringLiteral("selectAllTxt()"));
    }

    void saveAs_replacesAnExistingTargetWhole()
    {
        // The target is 5000 bytes and the source 100; after saving, exactly the 100 source bytes
        // must remain, so the target is replaced, not written over in place.
        const QString source = file(QStringLiteral("guide.txt"), 100, 'n');
        const QString target = file(QStringLiteral("old.txt"), 5000, 'o');
        m_saveAnswer = target;
        QString filter;
        // Answers only when the title is "Save File" and records the filter, which is built from
        // the source's suffix: ".txt" gives "file (*.txt)".
        m_chat->setSaveFileChooser([&](QWidget *, const QString &title, const QString &, const QString &f) {
            filter = f;
            return title == QLatin1String("Save File") ? m_saveAnswer : QString();
        });
        // Index 1 is "Save as" in the file menu.
        m_chat->setMenuRunner([](QMenu *menu, const QPoint &) { menu->actions().at(1)->trigger(); });
        // Built with QJsonDocument so the temporary path is escaped as JSON.
        m_chat->eventMenuClicked(QJsonDocument(QJsonObject{{QStringLiteral("flag"), QStringLiteral("file")},
                                                           {QStringLiteral("content"), source}})
                                     .toJson());
        QCOMPARE(filter, QStringLiteral("file (*.txt)"));
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray(100, 'n'));
        QVERIFY(m_warnings.isEmpty());
    }

    void saveAs_failureIsShown()
    {
        const QString source = file(QStringLiteral("guide.txt"), 100);
        // A target inside folders that do not exist, so the copy fails.
        m_saveAnswer = m_dir->filePath(QStringLiteral("no/such/folder/guide.txt"));
        m_chat->setMenuRunner([](QMenu *menu, const QPoint &) { menu->actions().at(1)->trigger(); });
        m_chat->eventMenuClicked(QJsonDocument(QJsonObject{{QStringLiteral("flag"), QStringLiteral("file")},
                                                           {QStringLiteral("content"), source}})
                                     .toJson());
        // The failure shows one warning that starts with the save error text.
        QCOMPARE(m_warnings.size(), 1);
        QVERIFY(m_warnings.at(0).startsWith(QLatin1String("The file could not be saved")));
    }

    // The screen is shown first; only the part the user confirms is sent.
    // (No screenshot portal on the test's bus: the X11 screen is grabbed.)
    void screenshot_shownForConsentThenThePartChosenIsSent()
    {
        // The previewer stands for the user: it records the shot's size and whether the widget was
        // visible when asked, and confirms a 120 x 80 part at (10, 20).
        startSession();
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        QSize shown;
        bool visibleWhileAsked = false;
        m_chat->setScreenshotPreviewer([&](QWidget *, const QImage &shot) {
            shown = shot.size();
            visibleWhileAsked = m_chat->isVisible();
            return shot.copy(10, 20, 120, 80);
        });
        // With the portal off, the screen is grabbed directly.
        m_chat->screenshotSource()->setPortalEnabled(false);
        m_chat->takeScreenshot();
        // Right after takeScreenshot the widget is hidden, so it is not in the grabbed picture; it
        // is visible again by the time the preview asks.
        QVERIFY(!m_chat->isVisible()); // out of the picture
        QTRY_COMPARE(uploads.count(), 1);
        // The grab is wider than the part kept, so the crop really cut it down.
        QVERIFY(shown.width() > 120);
        QVERIFY(visibleWhileAsked);
        const QString path = uploads.at(0).at(0).toString();
        // The kept part is written into the cache folder set in init and uploaded from there at
        // 120 x 80.
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_dir->filePath(QStringLiteral("cache"))).absolutePath());
        QCOMPARE(QImage(path).size(), QSize(120, 80));
        // The upload's second argument is the outbox key, and the entry under it is typed as an
        // image.
        const ChatOutbox::Entry *entry = m_chat->session()->outbox().find(uploads.at(0).at(1).toString());
        QVERIFY(entry);
        QCOMPARE(entry->record.type, QStringLiteral("Image"));
    }

    // "Capture what just happened": the confirmed text and screenshot go out
    // as files, each once; nothing when cancelled.
    void capture_sendsWhatWasConfirmed_data()
    {
        // attach picks Attach over Cancel; screenshot ticks the dialog's screenshot box.
        QTest::addColumn<bool>("attach");
        QTest::addColumn<bool>("screenshot");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("text") << true << false;
        QTest::newRow("text and screenshot") << true << true;
    }

    void capture_sendsWhatWasConfirmed()
    {
        QFETCH(bool, attach);
        QFETCH(bool, screenshot);
        startSession();
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        // The dialog runs modally when the button is clicked, so this queued callback finds it,
        // waits until it is ready, gives it a 64 x 48 red picture and answers it.
        QTimer::singleShot(0, this, [attach, screenshot] {
            CapturePreviewDialog *dialog = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<CapturePreviewDialog *>(QApplication::activeModalWidget())),
                                     5000);
            QTRY_VERIFY_WITH_TIMEOUT(dialog->isReady(), 10000);
            QPixmap shot(64, 48);
            shot.fill(Qt::red);
            dialog->setScreenshot(shot);
            dialog->screenshotBox()->setChecked(screenshot);
            dialog->getButton(attach ? CapturePreviewDialog::AttachButton : CapturePreviewDialog::CancelButton)->click();
        });
        const QList<QPushButton *> pushes = m_chat->findChildren<QPushButton *>();
        // The capture button is found by its accessible name.
        const auto it = std::find_if(pushes.cbegin(), pushes.cend(), [](QPushButton *b) {
            return b->accessibleName() == QLatin1String("Capture what just happened");
        });
        QVERIFY(it != pushes.cend());
        (*it)->click();
        // Expected uploads: none when cancelled, the text file, or the text file and the
        // screenshot.
        QTRY_COMPARE(uploads.count(), attach ? (screenshot ? 2 : 1) : 0);
        // Waiting 100 ms more and checking again makes sure nothing is sent twice.
        QTest::qWait(100);
        QCOMPARE(uploads.count(), attach ? (screenshot ? 2 : 1) : 0);
        if (attach) {
            // The text file is always the first upload.
            QVERIFY(uploads.at(0).at(0).toString().endsWith(QStringLiteral(".txt")));
            QVERIFY(m_warnings.isEmpty());
        }
    }

    void screenshot_cancelledSendsNothing()
    {
        startSession();
        QSignalSpy uploads(m_chat.get(), &CustomerChatWidget::uploadFile);
        int asked = 0;
        // A null image means the user cancelled the preview.
        m_chat->setScreenshotPreviewer([&](QWidget *, const QImage &) {
            ++asked;
            return QImage();
        });
        // Outbox entries and cached files are counted first, so cancelling must add to neither.
        const int waiting = m_chat->session()->outbox().entries().size();
        const int cached = QDir(m_dir->filePath(QStringLiteral("cache"))).entryList(QDir::Files).size();
        m_chat->takeScreenshot();
        QTRY_COMPARE(asked, 1);
        // After cancelling, the hidden widget comes back.
        QTRY_VERIFY(m_chat->isVisible());
        QTest::qWait(100);
        QCOMPARE(uploads.count(), 0);
        QCOMPARE(m_chat->session()->outbox().entries().size(), waiting);
        QCOMPARE(QDir(m_dir->filePath(QStringLiteral("cache"))).entryList(QDir::Files).size(), cached);
    }

    // The preview itself: Escape sends nothing; a drag keeps a part; a
    // click (a tiny drag) keeps the whole.
    void screenshotPreview_escapeDragAndClick()
    {
        // A 1600 x 1000 picture; a drag from the corner to the centre of the shown image must keep
        // about half of each side.
        QImage shot(1600, 1000, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        // Escape goes to the modal dialog that ask opens 300 ms later, and ask then returns a null
        // image.
        QTimer::singleShot(300, [] {
            if (QWidget *dialog = QApplication::activeModalWidget())
                QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QVERIFY(ScreenshotPreview::ask(nullptr, shot).isNull());

        // A non-modal preview, so the test can drive the mouse itself.
        ScreenshotPreview preview(shot);
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QLabel *image = nullptr;
        // The image label is the one holding a pixmap.
        for (QLabel *label : preview.findChildren<QLabel *>()) {
            if (!label->pixmap(Qt::ReturnByValue).isNull())
                image = label;
        }
        QVERIFY(image);
        QTest::mousePress(image, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1)); // (0, 0) would mean the centre
        // The move carries the left button in its buttons, so the preview treats it as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(image->width() / 2, image->height() / 2), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(image, &move);
        QTest::mouseRelease(image, Qt::LeftButton, Qt::NoModifier, QPoint(image->width() / 2, image->height() / 2));
        const QSize half = preview.result().size();
        // Scaling from shown to image size can round, so 4 pixels either way is allowed.
        QVERIFY(qAbs(half.width() - 800) <= 4);
        QVERIFY(qAbs(half.height() - 500) <= 4);
        // A picture of the preview with its selection, for a look.
        const QString dir = TssTest::binaryDir() + QStringLiteral("/chat/tests/screenshots");
        // Writes a picture of the preview with its selection into the build tree.
        QDir().mkpath(dir);
        QVERIFY(preview.grab().save(dir + QStringLiteral("/screenshot-preview.png")));
        // A click replaces the selection with one so small that the whole image is kept.
        QTest::mouseClick(image, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
        QCOMPARE(preview.result().size(), shot.size());
    }

    void screenshotCrop_data()
    {
        // Selections are in the shown image's coordinates and scale by 2 into the image, whose
        // bounds clip the result.
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<QRect>("expected");
        // A 1600 x 1000 image shown at 800 x 500.
        QTest::newRow("nothing chosen") << QRect() << QRect(0, 0, 1600, 1000);
        // A 3 x 3 selection counts as a click and keeps the whole image.
        QTest::newRow("a click") << QRect(10, 10, 3, 3) << QRect(0, 0, 1600, 1000);
        QTest::newRow("top left quarter") << QRect(0, 0, 400, 250) << QRect(0, 0, 800, 500);
        // From (400, 250) to (0, 0) normalises to 401 x 251 shown pixels, which doubles to 802 x
        // 502.
        QTest::newRow("dragged up and left") << QRect(QPoint(400, 250), QPoint(0, 0)) << QRect(0, 0, 802, 502);
        // (700, 400) doubles to (1400, 800) and 300 to 600, clipped by the image to 200 x 200.
        QTest::newRow("beyond the picture") << QRect(700, 400, 300, 300) << QRect(1400, 800, 200, 200);
    }
    void screenshotCrop()
    {
        QFETCH(QRect, selection);
        QFETCH(QRect, expected);
        // Arguments are the selection, the shown size and the image size.
        QCOMPARE(ScreenshotCrop::imageRect(selection, QSize(800, 500), QSize(1600, 1000)), expected);
    }

    void systemVersions_sentAsOneMessage()
    {
        // A running session, so the message goes out at once.
        startSession();
        QSignalSpy sent(m_chat.get(), &CustomerChatWidget::sendMessageSignals);
        // The first menu among the widget's children, whose first action sends the system
        // versions.
        QMenu *menu = m_chat->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("System versions"));
        menu->actions().at(0)->trigger();
        // The versions go out together in one message.
        QCOMPARE(sent.count(), 1);
        // The signal carries JSON bytes; the text is under data.content, with the versions
        // separated by <br/>.
        const QString content = QJsonDocument::fromJson(sent.at(0).at(0).toByteArray())
                                    .object().value(QStringLiteral("data")).toObject()
                                    .value(QStringLiteral("content")).toString();
        QVERIFY(content.contains(QLatin1String("<br/>")));
    }
};

// Creates the application the widgets need and runs each test slot, with init before and cleanup
// after every one.
QTEST_MAIN(CustomerChatWidgetTest)
#include "customerchatwidget_test.moc"
