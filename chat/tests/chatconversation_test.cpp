// SPDX-License-Identifier: GPL-3.0-or-later
// Whole conversations against the reference server: the session on this
// thread, the API client in its worker thread wired to it with queued
// connections exactly as the main window wires the chat page, and received
// files fetched by the downloader.
#include "chat/chatchannel.h"
#include "chat/chatdownloader.h"
#include "chat/chatsession.h"
#include "server/dsocketclient.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/testutils.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// Runs whole chat conversations against the reference server. Each Conversation wires a
// ChatSession on the test thread to a DSocketClient living in its own QThread and to a
// ChatDownloader, and records every page call the session makes, in order. Tests drive the session
// through its public calls, inject failures through the server's fault settings, socket drops or
// restarts, and then check two things: the recorded page calls, and the requests the server logged
// (client frames as ws_in, sockets opened as ws_open). Every test starts from a reset server and a
// fresh temporary directory, and cleanup waits until the server holds no chat sockets, so no test
// sees another's traffic.
const QString kChatPath = QStringLiteral("/im/v1/chat");
// Customer token the server ties chat sockets to; the robot-session request body is expected to
// carry this same value as customer_token.
const QString kToken = QStringLiteral("tarvo-alice-01234567");

QJsonObject json(const char *text)
{
    // Invalid JSON gives a null document whose object() is empty, so a mistyped fault string
    // reaches setFaults as an empty object rather than failing here.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// One chat as the program runs it. Page calls are kept in order.
class Conversation : public QObject
{
public:
    // The client is created without a parent so it can be moved to the worker thread; it is
    // deleted there via deleteLater when the thread finishes.
    Conversation(TestSupportServer *server, const QString &outbox, const QString &cache)
        : session(outbox)
        , downloader(cache)
    {
        client = new DSocketClient(server->host(), server->portText());
        client->moveToThread(&thread);
        // Wired before start so the client is always deleted in its own thread once the destructor
        // quits it.
        connect(&thread, &QThread::finished, client, &QObject::deleteLater);
        thread.start();

        // The third argument is passed empty.
        session.setAccount(QStringLiteral("alice"), QStringLiteral("0123456789abcdef"), QString());
        ChatEnvironment env;
        // Reads the member at call time, so a test that sets online to false makes the session see
        // the network as gone without any other hook.
        env.online = [this] { return online; };
        // Every record the session stores is kept in stored, and also written to the history
        // channel when one is attached, which the restart test uses to read it back later.
        env.store = [this](ChatRecord &r) {
            if (history)
                history->saveRecord(r);
            stored << r;
        };
        session.setEnvironment(env);
        // Set before any socket exists, so every reconnect in these tests uses this scale; the
        // reconnect journeys wait only seconds for a new socket.
        session.setReconnectScale(0.05);

        // Client and session sit in different threads, so these default connections run queued and
        // each slot executes in its receiver's thread.
        connect(client, &DSocketClient::receiveMessage, &session, &ChatSession::onFrame);
        connect(client, &DSocketClient::turnToAgentSuccess, &session, &ChatSession::onAgentAssigned);
        connect(client, &DSocketClient::turnToAgentFault, &session, &ChatSession::onAgentRefused);
        connect(client, &DSocketClient::uploadFileRet, &session, &ChatSession::onUploadDone);
        connect(client, &DSocketClient::uploadFileFailed, &session, &ChatSession::onUploadFailed);
        connect(client, &DSocketClient::receiveMessageRet, &session, &ChatSession::onAck);
        connect(client, &DSocketClient::receiveMessageFailedRet, &session, &ChatSession::onSendFailed);
        connect(client, &DSocketClient::socketCreated, &session, &ChatSession::onSocketConnected);
        // The session is the context object, so this lambda runs on the test thread; only state 0
        // counts as a lost socket, and other states are ignored.
        connect(client, &DSocketClient::connectStatus, &session, [this](uchar state) {
            if (state == 0)
                session.onSocketLost();
        });
        connect(client, &DSocketClient::robotSessionData, &session, &ChatSession::onRobotSession);
        connect(&session, &ChatSession::createSocket, client, &DSocketClient::createSocket);
        connect(&session, &ChatSession::closeWebSocket, client, &DSocketClient::closeSocket);
        connect(&session, &ChatSession::sendMessageSignals, client, &DSocketClient::sendMessage);
        connect(&session, &ChatSession::uploadFile, client, &DSocketClient::uploadFile);
        connect(&session, &ChatSession::sendSurvey, client, &DSocketClient::sendSurveyOption);
        connect(&session, &ChatSession::turntoAgent, client, &DSocketClient::turntoAgent);
        connect(&session, &ChatSession::sendStartRobotSession, client, &DSocketClient::createRobotSession);
        connect(&session, &ChatSession::downloadRequested, &downloader, &ChatDownloader::download);
        connect(&downloader, &ChatDownloader::finished, &session, &ChatSession::onDownloadFinished);
        // Context is this, so page calls are appended on the test thread in the order the session
        // emits them; waitFor and count read this list.
        connect(&session, &ChatSession::pageCall, this,
                [this](const QString &f, const QJsonObject &j) { calls.append({f, j}); });
    }

    // History is deleted before the thread stops; quit then wait makes the queued deleteLater of
    // the client run before the QThread member is destroyed.
    ~Conversation() override
    {
        delete history;
        thread.quit();
        thread.wait();
    }

    // Waits for the next page call of function after index from whose
    // object passes test; returns its index or -1.
    int waitFor(const QString &function, const std::function<bool(const QJsonObject &)> &test = {},
                int timeoutMs = 10000)
    {
        // With timeoutMs 0 the deadline has already passed, so the list is scanned once and -1
        // comes back if nothing matches yet: an instant check, not a wait.
        QDeadlineTimer deadline(timeoutMs);
        // Scanning starts at index 0, so this returns the first matching call in the whole list,
        // not the next one after an earlier result; i carries across polls so entries already
        // checked are not looked at again.
        int i = 0;
        for (;;) {
            for (; i < calls.size(); ++i) {
                if (calls.at(i).first == function && (!test || test(calls.at(i).second)))
                    return i;
            }
            if (deadline.hasExpired())
                return -1;
            // qWait spins the event loop, which is what lets the queued page calls and client
            // signals arrive while polling.
            QTest::qWait(10);
        }
    }

    // Finds the sendStatus page call whose messageId and status both match; the status strings
    // used are "waiting", "success" and "fail".
    int waitForStatus(const QString &messageId, const QString &status, int timeoutMs = 10000)
    {
        return waitFor(
            QStringLiteral("sendStatus"),
            [&](const QJsonObject &o) {
                return o.value(QStringLiteral("messageId")).toString() == messageId
                    && o.value(QStringLiteral("status")).toString() == status;
            },
            timeoutMs);
    }

    // The id of the last message the user sent (from the outbox or the page).
    QString lastSentId() const
    {
        // Scans from the newest call backwards, so right after sendText or sendAttachment it
        // yields that message's id.
        for (int i = calls.size() - 1; i >= 0; --i) {
            const QJsonObject &o = calls.at(i).second;
            if (calls.at(i).first == QLatin1String("recvMessage")
                && o.value(QStringLiteral("direct")).toString() == QLatin1String("Send"))
                return o.value(QStringLiteral("messageId")).toString();
        }
        return QString();
    }

    // Success needs all three: the first conversationData page call, exactly one chat socket on
    // the server for kToken, and session state 1000 within five seconds.
    bool startAndConnect(TestSupportServer *server)
    {
        session.startRobotSessionIfNone();
        return waitFor(QStringLiteral("conversationData")) >= 0 && server->chatSockets(kToken).size() == 1
            && QTest::qWaitFor([this] { return connectedOnce(); }, 5000);
    }

    double sessionIdValue() const { return double(session.sessionId().value()); }

    // How many page calls of function pass test.
    int count(const QString &function, const std::function<bool(const QJsonObject &)> &test = {}) const
    {
        // Counts over every recorded call; with no test, every call named function counts.
        int n = 0;
        for (const auto &call : calls)
            n += call.first == function && (!test || test(call.second)) ? 1 : 0;
        return n;
    }

    // The ids of the user's messages in the outbox, oldest first.
    QStringList outboxIds() const
    {
        // Read from the session's outbox, whose order is the order the entries were queued.
        QStringList ids;
        for (const ChatOutbox::Entry &e : session.outbox().entries())
            ids << e.record.messageId;
        return ids;
    }

    // True once any connectionState call with that state has been recorded, including one recorded
    // before this call.
    bool waitForLink(const QString &state, int timeoutMs = 10000)
    {
        return waitFor(
                   QStringLiteral("connectionState"),
                   [&](const QJsonObject &o) { return o.value(QStringLiteral("state")).toString() == state; },
                   timeoutMs)
            >= 0;
    }

    // 1000 is the state startAndConnect waits for and the state the agent tests expect once a
    // session is created.
    bool connectedOnce()
    {
        // socketConnected leaves nothing behind but a stopped back-off; the
        // server's socket list and one round trip tell it apart.
        return session.stateCode() == 1000;
    }

    // Declared first, so it is destroyed last, after the destructor has already stopped it.
    QThread thread;
    DSocketClient *client = nullptr;
    ChatSession session;
    ChatDownloader downloader;
    bool online = true;
    QList<QPair<QString, QJsonObject>> calls;
    QList<ChatRecord> stored;
    ChatChannel *history = nullptr;
};

// One server serves the whole run, and each test case builds at most one Conversation, owned by
// m_chat so that cleanup can end it.
class ChatConversationTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupportServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Conversation> m_chat;

    // Lies inside the per-test directory, so a test that builds a second Conversation without init
    // running in between reads the same outbox file.
    QString outboxPath() const { return m_dir->filePath(QStringLiteral("data/outbox.json")); }
    QString cacheDir() const { return m_dir->filePath(QStringLiteral("cache")); }
    QUrl sampleUrl() const
    {
        return QUrl(QStringLiteral("http://%1:%2/im/v1/dl/sample/tarvo-setup-guide.txt")
                        .arg(m_server->host(), m_server->portText()));
    }
    // The size of the sample file, fetched once without any cap in the way.
    qint64 sampleSize()
    {
        // Uses its own temporary directory and default limits, so the size is measured apart from
        // the cache and caps of the test that asks for it.
        QTemporaryDir dir;
        ChatDownloader downloader(dir.path());
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        downloader.download(QStringLiteral("probe"), sampleUrl());
        // A download that does not finish within five seconds yields -1, which the size checks of
        // the callers then reject.
        if (!finished.wait(5000))
            return -1;
        // The second argument of finished is the local path; it is empty on failure, and QFileInfo
        // of an empty path reports size 0.
        return QFileInfo(finished.at(0).at(1).toString()).size();
    }
    // Counts the entries of /proc/self/fd, so it works only where that directory exists; the flood
    // test compares it before and during the downloads.
    static int openHandles() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(); }
    Conversation *newConversation()
    {
        // Replacing m_chat destroys any earlier Conversation first, stopping its thread.
        m_chat = std::make_unique<Conversation>(m_server.get(), outboxPath(), cacheDir());
        return m_chat.get();
    }
    // Client frames of type that reached the server.
    QJsonArray framesIn(int atLeast, int timeoutMs = 5000)
    {
        // Returns every logged ws_in entry for the chat path, waiting up to timeoutMs for at least
        // atLeast of them; no filtering by frame type happens here.
        return m_server->requests(kChatPath, atLeast, timeoutMs, QStringLiteral("ws_in"));
    }
    QStringList frameIds(const QString &type)
    {
        QStringList ids;
        // Arguments (0, 0) read the log as it stands without waiting; ids come back in the order
        // the server received the frames.
        for (const QJsonValue &v : framesIn(0, 0)) {
            const QJsonObject o = v.toObject().value(QStringLiteral("json")).toObject();
            if (o.value(QStringLiteral("type")).toString() == type)
                ids << o.value(QStringLiteral("message_id")).toString();
        }
        return ids;
    }
    // The last logged request for path once the server has answered it.
    QJsonObject completed(const QString &path, int timeoutMs = 10000)
    {
        QJsonObject entry;
        (void)QTest::qWaitFor(
            [&] {
                // Each poll waits up to 200 ms for at least one entry; only the last entry is
                // kept, so a repeated request is judged by its latest instance.
                const QJsonArray all = m_server->requests(path, 1, 200);
                entry = all.isEmpty() ? QJsonObject() : all.last().toObject();
                // A logged request gains a status once the server has answered it, so this waits
                // for the answer and not just for the request.
                return entry.contains(QStringLiteral("status"));
            },
            timeoutMs);
        // The qWaitFor result is ignored; on timeout the entry may be empty or still unanswered,
        // and the caller's own checks then fail.
        return entry;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->filePath(name);
        QFile file(path);
        // An empty return path signals a failed write; the QFile destructor closes and flushes the
        // file before the path is used.
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Skips the whole test run when its sandbox requirement is not met, before any server is
        // started.
        TSS_REQUIRE_SANDBOX();
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());
    }

    void init()
    {
        // Clears faults and logged requests so that counts like ws_open start from zero in each
        // test.
        QVERIFY(m_server->reset());
        m_dir = std::make_unique<QTemporaryDir>();
    }

    void cleanup()
    {
        // Destroying the conversation stops its client thread, which is what lets the server's
        // socket list drain.
        m_chat.reset();
        // Sockets of the test before must not receive this test's pushes.
        QTRY_COMPARE(m_server->chatSockets(QString(), 0).size(), 0);
    }

    // Robot path: the header names the assistant, a greeting arrives, the robot-session request
    // carries the token and system_mac, a question is acknowledged and answered with a rating
    // prompt, and the rating reaches the server.
    void robot_greetingMessageAnswerAndRating()
    {
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        const int header = c->waitFor(QStringLiteral("otherData"));
        QVERIFY(header >= 0);
        QVERIFY(!c->calls.at(header).second.value(QStringLiteral("name")).toString().isEmpty());
        // The first conversationData call may carry no messages, so this waits for one whose
        // msgList is not empty.
        const int greeting = c->waitFor(QStringLiteral("conversationData"), [](const QJsonObject &o) {
            return !o.value(QStringLiteral("msgList")).toArray().isEmpty();
        });
        QVERIFY(greeting >= 0);

        const QJsonObject robotRequest = completed(QStringLiteral("/im/v1/urobot_session"));
        const QJsonObject body = robotRequest.value(QStringLiteral("json")).toObject();
        QCOMPARE(body.value(QStringLiteral("customer_token")).toString(), kToken);
        QVERIFY(body.contains(QStringLiteral("system_mac")));

        QCOMPARE(c->session.sendText(QStringLiteral("How do I update the system?")), ChatSession::SendResult::Sent);
        const QString id = c->lastSentId();
        QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        // The robot's reply is recognized by evaluate being true, the flag under which the page
        // offers a rating.
        const int answer = c->waitFor(QStringLiteral("recvMessage"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("evaluate")).toBool();
        });
        QVERIFY(answer >= 0);
        QVERIFY(c->session.outbox().isEmpty());

        // Rating "2" must reach answer_appraise as option_id 2, tied to the robot log id the
        // session holds.
        c->session.rate(QStringLiteral("2"));
        const QJsonObject rating =
            completed(QStringLiteral("/im/v1/answer_appraise")).value(QStringLiteral("json")).toObject();
        QCOMPARE(rating.value(QStringLiteral("option_id")).toInt(), 2);
        QCOMPARE(rating.value(QStringLiteral("message_log_id")).toInt(), c->session.robotLogId());
    }

    // Hand-over accepted with code 1000: the agent's session id replaces the robot's, files travel
    // both ways, and the close push brings state and session id back to 0 without any reconnect.
    void handOver_acceptedAgentTalksFileBothWaysThenClose()
    {
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        c->session.askForAgent();
        QVERIFY(c->waitFor(QStringLiteral("turnToAgentStatus"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("code")).toInt() == 1000;
        }) >= 0);
        QTRY_VERIFY(c->sessionIdValue() >= 9100001);
        QVERIFY(c->waitFor(QStringLiteral("recvMessage"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("direct")).toString() == QLatin1String("Receive");
        }) >= 0);

        // A file to the agent: uploaded, then announced as a chat message.
        const QByteArray bytes("setup log\n");
        const QString path = writeFile(QStringLiteral("setup.log"), bytes);
        QCOMPARE(c->session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
        // An upload comes first; the file frame only shows up afterwards, and its message_id is
        // then used for the status wait.
        const QJsonObject upload = completed(QStringLiteral("/im/v1/uploadfile"));
        QCOMPARE(upload.value(QStringLiteral("code")).toInt(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!frameIds(QStringLiteral("file")).isEmpty(), 5000);
        const QString fileId = frameIds(QStringLiteral("file")).constFirst();
        QVERIFY(c->waitForStatus(fileId, QStringLiteral("success")) >= 0);

        // A file from the agent: shown downloading, then complete on disk.
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")}}));
        const int done = c->waitFor(QStringLiteral("recvMessage"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("state")).toString() == QLatin1String("done");
        });
        QVERIFY(done >= 0);
        const QString local = c->calls.at(done).second.value(QStringLiteral("content")).toString();
        QCOMPARE(QFileInfo(local).absolutePath(), QDir(cacheDir()).absolutePath());
        QCOMPARE(QFileInfo(local).fileName(), QStringLiteral("tarvo-setup-guide.txt"));
        QVERIFY(QFileInfo(local).size() > 0);

        // After the close push, code 3000 is expected, and the client itself closes the socket,
        // which the server logs as ws_close.
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("close")}}));
        QVERIFY(c->waitFor(QStringLiteral("turnToAgentStatus"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("code")).toInt() == 3000;
        }) >= 0);
        QCOMPARE(c->session.stateCode(), 0);
        QCOMPARE(c->sessionIdValue(), 0.0);
        QVERIFY(!m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_close")).isEmpty());
        // The 200 ms pause gives a wrongly scheduled reconnect time to show up before the check.
        QTest::qWait(200);
        QVERIFY(!c->session.reconnectPending());
    }

    // Busy hand-over: code 2001 keeps typed text refused while pieces queue, then the agent's
    // session starts with no greeting, and both the queued piece and new text go to it.
    void handOver_busyThenSessionCreated()
    {
        // No greeting from the agent: its start alone ends the wait.
        QVERIFY(m_server->setFaults(
            json(R"({"turn_agent": "busy", "busy_assign_after_ms": 400, "agent_greeting": false})")));
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        c->session.askForAgent();
        QVERIFY(c->waitFor(QStringLiteral("turnToAgentStatus"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("code")).toInt() == 2001;
        }) >= 0);
        QCOMPARE(c->session.stateCode(), 2001);
        // Refused, not Queued: while the agent is awaited, typed text is not kept at all.
        QCOMPARE(c->session.sendText(QStringLiteral("anyone?")), ChatSession::SendResult::Refused);
        // Pieces (the system versions) wait for the agent.
        c->session.sendPieces({QStringLiteral("Kernel: 6.1<br/>")});

        QVERIFY(c->waitFor(QStringLiteral("turnToAgentStatus"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("status")).toString() == QLatin1String("Session created");
        }) >= 0);
        QTRY_COMPARE(c->session.stateCode(), 1000);
        QVERIFY(c->sessionIdValue() >= 9100001);
        // The header names the agent from the agent's first frame on.
        const QString robot = c->calls.at(c->waitFor(QStringLiteral("otherData"))).second
                                  .value(QStringLiteral("name")).toString();
        QString shown;
        for (const auto &call : c->calls) {
            if (call.first == QLatin1String("otherData"))
                shown = call.second.value(QStringLiteral("name")).toString();
        }
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown != robot);
        QCOMPARE(c->session.assistantName(), shown);
        // The piece queued during the wait is the first client frame the server got, which shows
        // it left only after the agent started.
        const QJsonObject queued = framesIn(1).first().toObject().value(QStringLiteral("json")).toObject();
        QCOMPARE(queued.value(QStringLiteral("data")).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("Kernel: 6.1<br/>"));
        QCOMPARE(c->session.sendText(QStringLiteral("hello agent")), ChatSession::SendResult::Sent);
        // To the agent's session, though no message of the agent came yet.
        const QJsonObject typed = framesIn(2).last().toObject().value(QStringLiteral("json")).toObject();
        QCOMPARE(typed.value(QStringLiteral("im_sub_session_id")).toDouble(), c->sessionIdValue());
        QVERIFY(c->waitForStatus(c->lastSentId(), QStringLiteral("success")) >= 0);
    }

    // Unavailable hand-over: code 2002 with the server's text, and the session falls back to state
    // 0 with session id 0.
    void handOver_unavailable()
    {
        QVERIFY(m_server->setFaults(json(R"({"turn_agent": "unavailable"})")));
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        c->session.askForAgent();
        QVERIFY(c->waitFor(QStringLiteral("turnToAgentStatus"), [](const QJsonObject &o) {
            return o.value(QStringLiteral("code")).toInt() == 2002
                && o.value(QStringLiteral("status")).toString() == QLatin1String("Online service is not available now");
        }) >= 0);
        QCOMPARE(c->session.stateCode(), 0);
        QCOMPARE(c->sessionIdValue(), 0.0);
    }

    // With acknowledgements dropped, the message is marked failed after the client's limit (inside
    // twelve seconds); a resend after a reconnect goes out under the same id.
    void timeout_marksFailed_resendAfterReconnectKeepsTheId()
    {
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        // Robot replies are switched off as well, so no answer frame can stand in for the missing
        // acknowledgement.
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        c->session.sendText(QStringLiteral("lost in transit"));
        const QString id = c->lastSentId();
        QVERIFY(c->waitForStatus(id, QStringLiteral("fail"), 12000) >= 0);
        QCOMPARE(c->session.outbox().find(id)->state, ChatOutbox::State::Failed);

        QVERIFY(m_server->setFaults(json(R"({"ack_drop": false})")));
        QVERIFY(m_server->dropSockets());
        // Two ws_open entries mean the first socket plus the reconnected one.
        QVERIFY(m_server->requests(kChatPath, 2, 10000, QStringLiteral("ws_open")).size() >= 2);
        QTRY_VERIFY(!c->session.reconnectPending());

        QVERIFY(c->session.resend(id));
        QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        // Two frames with the same id: the original send and the resend, with no new id made for
        // the retry.
        QCOMPARE(frameIds(QStringLiteral("message")), (QStringList{id, id}));
        QVERIFY(c->session.outbox().isEmpty());
    }

    // The server closes the socket mid-conversation and refuses new ones for
    // a while. The header says it is reconnecting, messages typed meanwhile
    // wait, and when the server takes the socket again they reach it by
    // themselves, in order, once each; the session is kept (no second
    // robot session, no second welcome).
    void journey_socketClosedThenBack()
    {
        // The chat path answers 503 while this fault is set, so every reconnect is refused until
        // it is cleared.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        QVERIFY(m_server->setFaults(json(R"({"routes": {"/im/v1/chat": {"status": 503}}})")));
        QVERIFY(m_server->dropSockets(QStringLiteral("close")));
        QVERIFY(c->waitForLink(QStringLiteral("reconnecting")));
        // The first connectionState call is the reconnecting one, since a normal start records
        // none before it.
        const int reconnecting = c->waitFor(QStringLiteral("connectionState"));
        QVERIFY(c->calls.at(reconnecting).second.value(QStringLiteral("text")).toString().startsWith(
            QStringLiteral("Reconnecting")));

        // Queued, not Sent: with no socket the text goes to the outbox.
        for (const char *text : {"first", "second", "third"})
            QCOMPARE(c->session.sendText(QString::fromLatin1(text)), ChatSession::SendResult::Queued);
        const QStringList ids = c->outboxIds();
        QCOMPARE(ids.size(), 3);
        // Timeout 0: each "waiting" status must already be on the page right after the send.
        for (const QString &id : ids)
            QVERIFY(c->waitForStatus(id, QStringLiteral("waiting"), 0) >= 0);
        // It keeps trying while the server refuses.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests(kChatPath, 0, 0).size() >= 3, 10000);
        // The refused attempts have carried no frame, so nothing is sent twice once the socket is
        // back.
        QVERIFY(frameIds(QStringLiteral("message")).isEmpty());

        // null clears the route fault for the chat path, and the next reconnect is accepted.
        QVERIFY(m_server->setFaults(json(R"({"routes": {"/im/v1/chat": null}})")));
        QVERIFY(c->waitForLink(QStringLiteral("online")));
        for (const QString &id : ids)
            QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        // Equality with the outbox ids shows each message went exactly once, in typed order.
        QCOMPARE(frameIds(QStringLiteral("message")), ids);
        QCOMPARE(m_server->requests(QStringLiteral("/im/v1/urobot_session"), 0, 0).size(), 1);
        // A normal start records two conversationData calls (the empty one and the greeting), so
        // two here means the reconnect added no new welcome.
        QCOMPARE(c->count(QStringLiteral("conversationData")), 2);
        QVERIFY(c->session.outbox().isEmpty());
        QCOMPARE(c->session.stateCode(), 1000);
    }

    // The server process ends and comes back on the same address.
    void journey_serverRestart()
    {
        // Server restart: the session stays in reconnecting, queues the typed message, and keeps
        // its session id; no new robot session is requested from the restarted server.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        const double session = c->sessionIdValue();
        m_server->stop();
        QVERIFY(c->waitForLink(QStringLiteral("reconnecting")));
        QCOMPARE(c->session.sendText(QStringLiteral("typed while the server was down")),
                 ChatSession::SendResult::Queued);
        const QString id = c->lastSentId();
        QVERIFY(c->waitForStatus(id, QStringLiteral("waiting"), 0) >= 0);
        // Lets reconnect attempts fail against the stopped server before it comes back.
        QTest::qWait(300);
        QVERIFY(m_server->start());
        // 15 s instead of the default 10, to leave room for back-off retries that began while the
        // server was down.
        QVERIFY(c->waitForLink(QStringLiteral("online"), 15000));
        QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        QCOMPARE(frameIds(QStringLiteral("message")), QStringList{id});
        QCOMPARE(m_server->requests(QStringLiteral("/im/v1/urobot_session"), 0, 0).size(), 0);
        QCOMPARE(c->count(QStringLiteral("conversationData")), 2);
        QCOMPARE(c->sessionIdValue(), session);
    }

    // The network goes away (and the socket with it); three messages are
    // typed. Each is kept as its own message, waits, and goes when the
    // network is back: three frames, in order, once each.
    void journey_networkOffThreeMessages()
    {
        // Network off: with the environment reporting offline and the socket aborted, typed
        // messages queue and no reconnect is tried until the network comes back.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        // Both are set: the env lambda answers later online queries, while onNetworkChanged tells
        // the session about the change now.
        c->online = false;
        c->session.onNetworkChanged(false);
        QVERIFY(m_server->dropSockets(QStringLiteral("abort")));
        QVERIFY(c->waitFor(QStringLiteral("connectionState")) >= 0);
        for (const char *text : {"one", "two", "three"})
            QCOMPARE(c->session.sendText(QString::fromLatin1(text)), ChatSession::SendResult::Queued);
        const QStringList ids = c->outboxIds();
        QCOMPARE(ids.size(), 3);
        for (const QString &id : ids)
            QVERIFY(c->waitForStatus(id, QStringLiteral("waiting"), 0) >= 0);
        QTest::qWait(500);
        // Offline: no attempt at all.
        QCOMPARE(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_open")).size(), 1);
        QVERIFY(frameIds(QStringLiteral("message")).isEmpty());

        c->online = true;
        c->session.onNetworkChanged(true);
        for (const QString &id : ids)
            QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        QCOMPARE(frameIds(QStringLiteral("message")), ids);
        QStringList contents;
        // Waits for the three frames and checks their content, which shows each text stayed its
        // own message rather than being merged.
        for (const QJsonValue &v : framesIn(3))
            contents << v.toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("data")).toObject()
                            .value(QStringLiteral("content")).toString();
        QCOMPARE(contents, (QStringList{"one", "two", "three"}));
    }

    // The acknowledgement is held back past the client's time limit: the
    // message is shown failed, the user retries. The retry goes under the
    // same id and stays where it was typed; the server answers once.
    void journey_retryAfterHeldBackAcknowledgement()
    {
        // Acknowledgement held back 8600 ms: the page shows "fail" within twelve seconds, the
        // resend uses the same id, and the page ends with one copy of the message and one answer.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        QVERIFY(m_server->setFaults(json(R"({"ack_delay_ms": 8600})")));
        QCOMPARE(c->session.sendText(QStringLiteral("is the update safe?")), ChatSession::SendResult::Sent);
        const QString id = c->lastSentId();
        QVERIFY(c->waitForStatus(id, QStringLiteral("fail"), 12000) >= 0);
        QVERIFY(c->session.resend(id));
        QVERIFY(c->waitForStatus(id, QStringLiteral("success"), 5000) >= 0);
        // Both acknowledgements have come (the second one for the retry).
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_out")).size() >= 3, 12000);
        QTest::qWait(300);
        QCOMPARE(frameIds(QStringLiteral("message")), (QStringList{id, id}));
        // One ws_repeat entry: the server saw the id a second time once, and logged it as a
        // repeat.
        QCOMPARE(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_repeat")).size(), 1);
        const auto isAnswer = [](const QJsonObject &o) { return o.value(QStringLiteral("evaluate")).toBool(); };
        QCOMPARE(c->count(QStringLiteral("recvMessage"), isAnswer), 1);
        // The message's own recvMessage call occurs once, so the retry did not add a second
        // bubble.
        QCOMPARE(c->count(QStringLiteral("recvMessage"),
                          [&](const QJsonObject &o) { return o.value(QStringLiteral("messageId")).toString() == id; }),
                 1);
        // The message before its answer, and no second copy after it.
        const int sent = c->waitFor(QStringLiteral("recvMessage"), [&](const QJsonObject &o) {
            return o.value(QStringLiteral("messageId")).toString() == id;
        });
        // The message's first appearance precedes the answer's, so it stays where it was typed.
        QVERIFY(sent < c->waitFor(QStringLiteral("recvMessage"), isAnswer));
        QVERIFY(c->session.outbox().isEmpty());
    }

    // The program ends during a conversation with an agent; at the next
    // start the history shows the agent's words under the agent's name and
    // the robot's under the robot's.
    void journey_restartDuringAgentConversation_historyKeepsSenders()
    {
        // History survives a restart: records from a robot-then-agent chat, read by a new
        // ChatChannel on the same folder, keep each sender's name.
        const QString historyDir = m_dir->filePath(QStringLiteral("history"));
        QString robot;
        QString agent;
        QString greeting;
        {
            Conversation *c = newConversation();
            // Owned by the Conversation, whose destructor deletes it when m_chat is reset below.
            c->history = new ChatChannel(historyDir, nullptr);
            QVERIFY(c->startAndConnect(m_server.get()));
            robot = c->session.assistantName();
            c->session.askForAgent();
            const int said = c->waitFor(QStringLiteral("recvMessage"), [](const QJsonObject &o) {
                return o.value(QStringLiteral("direct")).toString() == QLatin1String("Receive");
            });
            QVERIFY(said >= 0);
            // The first Receive call after askForAgent is the agent's greeting; its name and
            // content are kept for checking the stored history.
            agent = c->calls.at(said).second.value(QStringLiteral("name")).toString();
            greeting = c->calls.at(said).second.value(QStringLiteral("content")).toString();
            QCOMPARE(c->session.assistantName(), agent);
            // Ends the conversation inside the block; c is left dangling and is not used after
            // this point.
            m_chat.reset();
        }
        QVERIFY(!agent.isEmpty());
        QVERIFY(agent != robot);
        ChatChannel again(historyDir, nullptr);
        // Only the first history page is read, which holds all records of this short chat.
        const QJsonArray records = again.nextHistoryPage().value(QStringLiteral("data")).toArray();
        QStringList senders;
        for (const QJsonValue &v : records) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("direct")).toString() == QLatin1String("Receive"))
                senders << r.value(QStringLiteral("name")).toString();
            if (r.value(QStringLiteral("content")).toString() == greeting)
                QCOMPARE(r.value(QStringLiteral("name")).toString(), agent);
        }
        // Two robot messages, then one agent message, in the order they were stored.
        QCOMPARE(senders, (QStringList{robot, robot, agent}));
    }

    // After an aborted socket, the client opens a second one, the server holds exactly one for the
    // token, and a message sent afterwards is acknowledged.
    void socketDroppedMidSession_restored()
    {
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        QVERIFY(m_server->dropSockets(QStringLiteral("abort")));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requests(kChatPath, 2, 0, QStringLiteral("ws_open")).size() >= 2, 10000);
        QTRY_COMPARE(m_server->chatSockets(kToken, 0).size(), 1);
        QTRY_VERIFY(!c->session.reconnectPending());
        c->session.sendText(QStringLiteral("still there?"));
        QVERIFY(c->waitForStatus(c->lastSentId(), QStringLiteral("success")) >= 0);
    }

    // The program ends while a message waits for its acknowledgement: at the
    // next start it is shown waiting and goes again by itself, under its own
    // id, as soon as the conversation is up.
    void restart_unacknowledgedMessageGoesAgainUnderItsId()
    {
        // Unacknowledged message across a restart: the outbox file keeps it, the next start shows
        // it waiting, and it is sent once more under its original id.
        QString id;
        {
            Conversation *c = newConversation();
            QVERIFY(c->startAndConnect(m_server.get()));
            QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
            QCOMPARE(c->session.sendText(QStringLiteral("sent before the restart")), ChatSession::SendResult::Sent);
            id = c->lastSentId();
            // Exactly one frame: the message did leave once before the restart, and no
            // acknowledgement came back.
            QCOMPARE(framesIn(1).size(), 1);
            m_chat.reset();
        }
        // Clears the ack_drop fault and the request log, so the frame count below sees only what
        // follows the restart.
        QVERIFY(m_server->reset());
        Conversation *c = newConversation();
        // onPageReady alone, before any connection, is enough to put the stored message on the
        // page as waiting.
        c->session.onPageReady();
        QVERIFY(c->waitForStatus(id, QStringLiteral("waiting"), 0) >= 0);
        QVERIFY(c->startAndConnect(m_server.get()));
        QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        // A single frame after the log reset means it was sent once, automatically, when the
        // conversation came up.
        QCOMPARE(frameIds(QStringLiteral("message")), QStringList{id});
        QVERIFY(c->session.outbox().isEmpty());
    }

    // A file given before any session exists: the robot session starts, the upload completes, and
    // the file frame carries the server's http URL and a size text, never the local path.
    void queuedAttachment_reachesTheServerAsUpload()
    {
        const QByteArray bytes(2048, 'x');
        const QString path = writeFile(QStringLiteral("report.bin"), bytes);
        Conversation *c = newConversation();
        // No session yet: the robot session starts, the file waits, and goes
        // when the socket connects.
        QCOMPARE(c->session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
        const QJsonObject upload = completed(QStringLiteral("/im/v1/uploadfile"));
        QCOMPARE(upload.value(QStringLiteral("code")).toInt(), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(!frameIds(QStringLiteral("file")).isEmpty(), 5000);
        const QJsonObject frame = framesIn(1).last().toObject().value(QStringLiteral("json")).toObject();
        const QJsonObject data = frame.value(QStringLiteral("data")).toObject();
        QVERIFY(data.value(QStringLiteral("content")).toString().startsWith(QLatin1String("http://")));
        QVERIFY(data.value(QStringLiteral("content")).toString().endsWith(QLatin1String("/report.bin")));
        // 2048 bytes are expected to be shown as "2Kb".
        QCOMPARE(data.value(QStringLiteral("filesize")).toString(), QStringLiteral("2Kb"));
        // Nowhere does the local path travel.
        for (const QJsonValue &v : framesIn(0, 0))
            QVERIFY(!v.toObject().value(QStringLiteral("frame")).toString().contains(m_dir->path()));
        // The status is looked up by the frame's message_id, since the attachment's id is only
        // known once it reaches the server.
        QVERIFY(c->waitForStatus(frame.value(QStringLiteral("message_id")).toString(), QStringLiteral("success")) >= 0);
    }

    // The server refuses the upload: the user is told at once (the watch,
    // left at its two minutes, plays no part), and a retry goes through.
    void failedUpload_offeredForResend()
    {
        // Upload refused once with 500: the page shows "fail" within five seconds, long before any
        // two-minute watch, and a resend under the same id uploads and sends the file.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        // count 1 limits the 500 to the first upload, so the resend succeeds.
        QVERIFY(m_server->setFaults(json(R"({"routes": {"/im/v1/uploadfile": {"status": 500, "count": 1}}})")));
        const QString path = writeFile(QStringLiteral("crash.log"), "trace");
        QCOMPARE(c->session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
        const QString id = c->lastSentId();
        QVERIFY(c->waitForStatus(id, QStringLiteral("fail"), 5000) >= 0);
        QCOMPARE(c->session.outbox().find(id)->state, ChatOutbox::State::Failed);

        QVERIFY(c->session.resend(id));
        QTRY_VERIFY_WITH_TIMEOUT(frameIds(QStringLiteral("file")).contains(id), 5000);
        QVERIFY(c->waitForStatus(id, QStringLiteral("success")) >= 0);
        QVERIFY(c->session.outbox().isEmpty());
    }

    void hostileDownloadName_staysInTheCache()
    {
        // Names pushed by the server must never leave the cache: path parts are dropped, a leading
        // dot is removed, and a repeated name gets a numbered copy.
        Conversation *c = newConversation();
        QVERIFY(c->startAndConnect(m_server.get()));
        const QString path = writeFile(QStringLiteral("payload.txt"), "payload");
        c->session.sendAttachment(path);
        // A real upload supplies a key the server's download route accepts, so every pushed file
        // below can be fetched.
        QJsonObject uploadReply = completed(QStringLiteral("/im/v1/uploadfile")).value(QStringLiteral("reply")).toObject();
        const QString key = uploadReply.value(QStringLiteral("fileurl")).toString();
        QVERIFY(!key.isEmpty());
        const QString base = QStringLiteral("http://%1:%2/im/v1/dl/").arg(m_server->host(), m_server->portText()) + key;

        // "same.txt" appears twice on purpose, so the second one must not overwrite the first.
        const QStringList names{QStringLiteral("..%2F..%2Fescape.txt"), QStringLiteral(".bashrc"),
                                QStringLiteral("same.txt"), QStringLiteral("same.txt")};
        for (const QString &name : names) {
            QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")},
                                               {QStringLiteral("content"), QString(base + name)},
                                               {QStringLiteral("filename"), name}}));
        }
        // Counts "done" states across every page call, whatever its function name; four means each
        // push finished.
        QTRY_COMPARE_WITH_TIMEOUT(
            std::count_if(c->calls.cbegin(), c->calls.cend(),
                          [](const QPair<QString, QJsonObject> &p) {
                              return p.second.value(QStringLiteral("state")).toString() == QLatin1String("done");
                          }),
            qsizetype(4), 10000);
        QStringList files = QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        // Sorted by name: the traversal name ends as "escape.txt", ".bashrc" as "bashrc", and the
        // repeat as "same (1).txt".
        QCOMPARE(files, (QStringList{"bashrc", "escape.txt", "same (1).txt", "same.txt"}));
        // Nothing landed in the parent directory, where a followed "../" would have put it.
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escape.txt"))));
        QFile same(QDir(cacheDir()).filePath(QStringLiteral("same.txt")));
        QVERIFY(same.open(QIODevice::ReadOnly));
        QCOMPARE(same.readAll(), QByteArray("payload"));
    }

    void download_failuresReportedNotHung_data()
    {
        QTest::addColumn<QString>("url");
        // Relative rows are joined to the server's address in the test; "nokey" is a key the
        // server has no file for.
        QTest::newRow("not found") << "/im/v1/dl/nokey/x.txt";
        QTest::newRow("not http") << "file:///etc/passwd";
    }
    // A failed download still emits finished once within five seconds, with an empty path and
    // nothing left in the cache.
    void download_failuresReportedNotHung()
    {
        QFETCH(QString, url);
        ChatDownloader downloader(cacheDir());
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        const QUrl target = url.startsWith(QLatin1Char('/'))
            ? QUrl(QStringLiteral("http://%1:%2").arg(m_server->host(), m_server->portText()) + url)
            : QUrl(url);
        downloader.download(QStringLiteral("m1"), target);
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(1).toString(), QString());
        QVERIFY(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void download_sizeCapAndTimeout()
    {
        ChatDownloader downloader(cacheDir());
        // A 16-byte cap is below the sample's size, so the first download is refused.
        downloader.setMaxBytes(16);
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        downloader.download(QStringLiteral("big"),
                            QUrl(QStringLiteral("http://%1:%2/im/v1/dl/sample/tarvo-setup-guide.txt")
                                     .arg(m_server->host(), m_server->portText())));
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.at(0).at(1).toString(), QString());

        // A port that takes connections and never answers; zero means none could be opened, and
        // the test stops.
        const quint16 silent = m_server->blackhole();
        QVERIFY(silent);
        downloader.setTransferTimeout(500);
        downloader.download(QStringLiteral("slow"), QUrl(QStringLiteral("http://127.0.0.1:%1/x.txt").arg(silent)));
        QVERIFY(finished.wait(5000));
        // Second emission of finished on the same spy: the silent fetch ended via the 500 ms
        // transfer timeout.
        QCOMPARE(finished.at(1).at(1).toString(), QString());
        QVERIFY(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // One frame of 1 500 files that never answer: only a few downloads run,
    // none holds a file before bytes arrive, and a genuine file sent a
    // moment later still arrives.
    void download_hangingFlood_boundedHandlesAndGenuineFileArrives()
    {
        // A one-second transfer timeout is set before the flood, so the hanging fetches are cut
        // short and give way to the waiting ones.
        Conversation *c = newConversation();
        c->downloader.setTransferTimeout(1000);
        QVERIFY(c->startAndConnect(m_server.get()));
        QVERIFY(m_server->setFaults(QJsonObject{
            {QStringLiteral("routes"),
             QJsonObject{{QStringLiteral("/im/v1/dl/sample/never.bin"), QJsonObject{{QStringLiteral("hang"), true}}}}}}));
        const QString base = QStringLiteral("http://%1:%2/im/v1/dl/sample/").arg(m_server->host(), m_server->portText());
        const int handlesBefore = openHandles();
        QJsonArray kinds;
        // One pushed frame carries 1500 file messages, all pointing at the route that never
        // answers.
        for (int i = 0; i < 1500; ++i)
            kinds.append(QStringLiteral("file"));
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), kinds},
                                           {QStringLiteral("content"), QString(base + QStringLiteral("never.bin"))},
                                           {QStringLiteral("filename"), QStringLiteral("never.bin")}}));
        // The server takes its time to build a frame this large.
        QVERIFY(QTest::qWaitFor([c] { return c->downloader.running() > 0; }, 60000));
        int peak = 0;
        // Samples the open handle count every 10 ms for about a second and keeps the highest rise.
        for (int i = 0; i < 100; ++i) {
            peak = qMax(peak, openHandles() - handlesBefore);
            QTest::qWait(10);
        }
        QVERIFY2(peak < 40, qPrintable(QStringLiteral("%1 more handles open").arg(peak)));
        // kMaxRunning bounds the downloads running at the same time; the others wait in turn.
        QVERIFY(c->downloader.running() <= ChatDownloader::kMaxRunning);

        // The real file comes after the flood and must still complete within 20 s.
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("file")},
                                           {QStringLiteral("content"), QString(base + QStringLiteral("tarvo-setup-guide.txt"))},
                                           {QStringLiteral("filename"), QStringLiteral("tarvo-setup-guide.txt")}}));
        QVERIFY(c->waitFor(QStringLiteral("recvMessage"),
                           [](const QJsonObject &o) {
                               return o.value(QStringLiteral("state")).toString() == QLatin1String("done")
                                   && o.value(QStringLiteral("content")).toString().endsWith(QLatin1String("tarvo-setup-guide.txt"));
                           },
                           20000) >= 0);
    }

    // A server that sends one byte at a time never trips the transfer
    // time-out; the whole download's deadline ends it, nothing left behind.
    void download_tricklingEndsAtItsDeadline()
    {
        // The route sends one byte every 100 ms, which keeps resetting a transfer timeout of 1000
        // ms.
        QVERIFY(m_server->setFaults(QJsonObject{
            {QStringLiteral("routes"), QJsonObject{{QStringLiteral("/im/v1/dl/sample/tarvo-setup-guide.txt"),
                                                    QJsonObject{{QStringLiteral("trickle_ms"), 100}}}}}}));
        ChatDownloader downloader(cacheDir());
        downloader.setTransferTimeout(1000);
        // The whole-download deadline of 1500 ms is what ends it; the 4 s bound leaves slack for
        // the abort and cleanup.
        downloader.setDeadline(1500);
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        QElapsedTimer clock;
        clock.start();
        downloader.download(QStringLiteral("slow"), sampleUrl());
        QVERIFY(finished.wait(10000));
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.at(0).at(1).toString(), QString());
        QVERIFY(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // Exactly the cap is kept; one byte more is refused and leaves nothing.
    void download_exactlyTheSizeCap_data()
    {
        // capOffset is added to the measured size: with a size of 500, offset 0 gives a cap of 500
        // and the file is kept, while -1 gives 499 and it is refused.
        QTest::addColumn<int>("capOffset");
        QTest::addColumn<bool>("kept");
        QTest::newRow("exactly the cap") << 0 << true;
        QTest::newRow("one byte over") << -1 << false;
    }
    void download_exactlyTheSizeCap()
    {
        QFETCH(int, capOffset);
        QFETCH(bool, kept);
        // Measured separately, so the cap fits the actual sample whatever its length.
        const qint64 size = sampleSize();
        QVERIFY(size > 1);
        ChatDownloader downloader(cacheDir());
        downloader.setMaxBytes(size + capOffset);
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        downloader.download(QStringLiteral("m1"), sampleUrl());
        QVERIFY(finished.wait(5000));
        const QString path = finished.at(0).at(1).toString();
        QCOMPARE(!path.isEmpty(), kept);
        const QStringList left = QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden);
        // A refused download leaves no partial file; a kept one is the only file in the cache.
        QCOMPARE(left.size(), kept ? 1 : 0);
        if (kept) {
            QCOMPARE(QFileInfo(path).size(), size);
            // The user's own: neither the file nor the folder open to others.
            QCOMPARE(QFileInfo(path).permissions() & 0x0777, QFile::Permissions(QFile::ReadUser | QFile::WriteUser));
            QCOMPARE(QFileInfo(cacheDir()).permissions() & 0x0777,
                     QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser));
        }
    }

    // The cache stays under its bound by removing the oldest files, never one
    // that this run fetched (the page shows it).
    void download_cacheBoundRemovesOldestNotShown()
    {
        // Two 100-byte files, dated three and two days back, are placed in the cache before any
        // download.
        const qint64 size = sampleSize();
        QVERIFY(QDir().mkpath(cacheDir()));
        const QDateTime now = QDateTime::currentDateTime();
        for (const auto &old : {qMakePair(QStringLiteral("oldest.bin"), 3), qMakePair(QStringLiteral("older.bin"), 2)}) {
            QFile file(QDir(cacheDir()).filePath(old.first));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(100, 'x'));
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(now.addDays(-old.second), QFileDevice::FileModificationTime));
        }
        ChatDownloader downloader(cacheDir());
        // Bound of size+100: after the first download the cache holds 200+size bytes, and removing
        // only oldest.bin brings it back to size+100, so older.bin stays.
        downloader.setMaxCacheBytes(size + 100);
        QSignalSpy finished(&downloader, &ChatDownloader::finished);
        downloader.download(QStringLiteral("m1"), sampleUrl());
        QVERIFY(finished.wait(5000));
        QCOMPARE(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"older.bin", "tarvo-setup-guide.txt"}));
        // Over the bound with what the chat shows only: nothing shown goes.
        downloader.download(QStringLiteral("m2"), sampleUrl());
        QVERIFY(finished.wait(5000));
        QCOMPARE(QDir(cacheDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"tarvo-setup-guide (1).txt", "tarvo-setup-guide.txt"}));
    }
};

// Runs under QCoreApplication with no GUI; the moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_GUILESS_MAIN(ChatConversationTest)
#include "chatconversation_test.moc"
