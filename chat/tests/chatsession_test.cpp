// SPDX-License-Identifier: GPL-3.0-or-later
// The conversation state machine on its own: each row runs a few events and
// compares the state, the session id and every request that left.
#include "chat/chatsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Parses a body the session emitted. A body that is not valid JSON, or is JSON but not an object,
// yields an empty object, so lookups on it give empty values instead of failing the test outright.
QJsonObject object(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Robot-session reply fed to onRobotSession. Its sessionId 7000001 is the session id rows expect
// after "robot" or "robot-only", logId 501 is what robotLogId() must return, and helloWord and
// leadingWord are the two greeting texts that are stored and shown.
const QByteArray kRobotInfo =
    "{\"robotName\": \"Tarvo Bot\", \"logoUrl\": \"\", \"logId\": 501, \"sessionId\": 7000001, \"helloWord\": \"Hello\", \"leadingWord\": \"Ask me\", \"topAsk\": [\"How do I update?\", \"Wi-Fi?\"]}";

// Builds a frame holding one message of the given type. Its message id is "srv-" plus the type, so
// a "message" frame carries "srv-message", which the history test checks. subSession goes into the
// JSON as a number, which is why it is a double and why rows compare session ids as doubles.
QByteArray agentFrame(const QString &type, double subSession, const QJsonObject &data = {})
{
    const QJsonObject element{{QStringLiteral("type"), type},
                              {QStringLiteral("message_id"), QString(QStringLiteral("srv-") + type)},
                              {QStringLiteral("im_sub_session_id"), subSession},
                              {QStringLiteral("agent_name"), QStringLiteral("Mia")},
                              {QStringLiteral("agent_avatar"), QString()},
                              {QStringLiteral("data"), data}};
    // The envelope's assign_type "agent" marks an agent frame. The robot answer built in run()
    // uses "urobot" instead and puts an object, not an array, under messages.
    return QJsonDocument(QJsonObject{{QStringLiteral("customer_token"), QStringLiteral("t")},
                                     {QStringLiteral("assign_type"), QStringLiteral("agent")},
                                     {QStringLiteral("messages"), QJsonArray{element}}})
        .toJson();
}

} // namespace

// Records everything the session says, in order, as short lines:
//   robot | socket <token> | send <type> <content> | upload <path> | agent
//   | survey <option> | close-socket | page <function> | notice <text>
class Harness : public QObject
{
public:
    // Each Harness owns a fresh session whose outbox lives at the given path. Giving two harnesses
    // the same path is how the restart test sees what an earlier run left behind.
    explicit Harness(const QString &outbox)
        : session(outbox)
    {
        // A full account is set before any step runs, so robot requests are not held back for it.
        // The token seen in the rows, tarvo-alice-01234567, is built from this name and the first
        // eight characters of the UUID.
        session.setAccount(QStringLiteral("alice"), QStringLiteral("0123456789abcdef"), QString());
        ChatEnvironment env;
        // The callback reads the member at call time, so the "offline" and "online" steps change
        // what the session sees without installing a new environment.
        env.online = [this] { return online; };
        // Every record the session hands to storage is kept twice: its content alone for quick
        // list comparisons, and the whole record for field checks.
        env.store = [this](ChatRecord &r) {
            stored << r.content;
            storedRecords << r;
        };
        session.setEnvironment(env);
        // Each connection appends one short line in emission order, so a row's expected log is the
        // exact sequence of what the session emitted. Bodies bound for the server are also kept in
        // lastBody for field checks. Passing this as context ties the connections to the harness's
        // lifetime.
        connect(&session, &ChatSession::sendStartRobotSession, this, [this](const QByteArray &b) {
            log << QStringLiteral("robot");
            lastBody = b;
        });
        connect(&session, &ChatSession::createSocket, this,
                [this](const QString &t) { log << QStringLiteral("socket ") + t; });
        connect(&session, &ChatSession::closeWebSocket, this, [this] { log << QStringLiteral("close-socket"); });
        // A chat message is logged as its type and its data.content. A text therefore reads "send
        // message hello", and a closing message reads "send close Session closed".
        connect(&session, &ChatSession::sendMessageSignals, this, [this](const QByteArray &b) {
            const QJsonObject o = object(b);
            log << QStringLiteral("send %1 %2")
                       .arg(o.value(QStringLiteral("type")).toString(),
                            o.value(QStringLiteral("data")).toObject().value(QStringLiteral("content")).toString());
            lastBody = b;
        });
        // Upload ids are kept apart from the log. oneClockPerMessage answers uploads by these ids
        // and requires each of them to equal the message's own id.
        connect(&session, &ChatSession::uploadFile, this, [this](const QString &p, const QString &id) {
            log << QStringLiteral("upload ") + p;
            uploadIds << id;
        });
        connect(&session, &ChatSession::turntoAgent, this, [this](const QByteArray &b) {
            log << QStringLiteral("agent");
            lastBody = b;
        });
        connect(&session, &ChatSession::sendSurvey, this, [this](const QByteArray &b) {
            log << QStringLiteral("survey %1").arg(object(b).value(QStringLiteral("option_id")).toInt());
            lastBody = b;
        });
        // messageEmptyToast calls are the user-facing notices and are logged with their
        // popupmessage text. Every other page function is logged by name only, and the JSON of
        // every call is kept in pageJson for later checks.
        connect(&session, &ChatSession::pageCall, this, [this](const QString &f, const QJsonObject &j) {
            if (f == QLatin1String("messageEmptyToast"))
                log << QStringLiteral("notice ") + j.value(QStringLiteral("popupmessage")).toString();
            else
                log << QStringLiteral("page ") + f;
            pageJson << j;
        });
    }

    // Runs one step of a row's script.
    void run(const QString &step)
    {
        // arg keeps everything after the first space, blanks included. "text  a   b  " passes " a
        // b  ", so any trimming seen in the rows is done by the session.
        const QString arg = step.section(QLatin1Char(' '), 1);
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        // "robot": the robot session and its socket; "robot-only": the
        // session with the socket still on its way.
        if (verb == QLatin1String("robot")) {
            // Reporting the socket as connected right after the robot reply leaves the session in
            // the state where texts go out at once.
            session.onRobotSession(kRobotInfo);
            session.onSocketConnected();
        } else if (verb == QLatin1String("robot-only"))
            session.onRobotSession(kRobotInfo);
        else if (verb == QLatin1String("robot-bad"))
            session.onRobotSession("{oops");
        else if (verb == QLatin1String("text"))
            lastResult = session.sendText(arg);
        else if (verb == QLatin1String("shortcut"))
            session.sendPieces(arg.split(QLatin1Char('|')));
        else if (verb == QLatin1String("offline"))
            online = false;
        else if (verb == QLatin1String("online"))
            online = true;
        else if (verb == QLatin1String("accepted"))
            session.onAgentAssigned("{\"code\": 1000, \"assign_info\": {\"agent_name\": \"Mia\", \"agent_avatar\": \"http://a/m.png\", \"im_sub_session_id\": 9100001}}");
        else if (verb == QLatin1String("refused"))
            session.onAgentRefused(arg.toInt(), QStringLiteral("no"));
        else if (verb == QLatin1String("frame"))
            session.onFrame(agentFrame(arg.section(QLatin1Char(' '), 0, 0),
                                              arg.section(QLatin1Char(' '), 1).toDouble(),
                                              {{QStringLiteral("content"), QStringLiteral("hi")}}));
        else if (verb == QLatin1String("robot-answer"))
            session.onFrame("{\"customer_token\": \"t\", \"assign_type\": \"urobot\", \"im_sub_session_id\": 55, \"messages\": {\"ansContent\": \"Say \\\"yes\\\"\"}}");
        else if (verb == QLatin1String("connected"))
            session.onSocketConnected();
        else if (verb == QLatin1String("lost"))
            session.onSocketLost();
        else if (verb == QLatin1String("close"))
            session.closeConversation();
        else if (verb == QLatin1String("handover"))
            session.askForAgent();
        else if (verb == QLatin1String("rate"))
            session.rate(arg);
        else if (verb == QLatin1String("clear"))
            log.clear();
        else
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }

    // The session under test. Rows read its outcome through stateCode() and sessionId().
    ChatSession session;
    // Read by the environment's online callback on every check; true means the network counts as
    // up.
    bool online = true;
    QStringList log;
    QStringList stored;
    QList<ChatRecord> storedRecords;
    QList<QJsonObject> pageJson;
    // Body of whichever robot, chat, hand-over or survey request was emitted last.
    QByteArray lastBody;
    QStringList uploadIds;
    // Result of the most recent "text" step. It stays Refused until a text step runs.
    ChatSession::SendResult lastResult = ChatSession::SendResult::Refused;
};

class ChatSessionTest : public QObject
{
    Q_OBJECT

private:
    // One temporary directory serves every test function. Each harness gets its own numbered
    // outbox file inside it.
    QTemporaryDir m_dir;
    int m_n = 0;
    // The counter yields outbox-1.json, outbox-2.json and so on, so no harness starts from a file
    // another one left. Only the restart test reuses a path, and it does so on purpose.
    QString outboxPath() { return m_dir.filePath(QStringLiteral("outbox-%1.json").arg(++m_n)); }

private Q_SLOTS:
    // Each row runs its steps through Harness::run, then compares the whole log, the state code
    // and the session id. In these rows 1000 goes with a running conversation and 0 with none.
    // Refusal codes such as 2001 or 1006 are kept as the state itself.
    void events_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("subSession");
        QTest::addColumn<QStringList>("log");

        // The socket is requested with the customer token, so its log line carries that token.
        const QString socket = QStringLiteral("socket tarvo-alice-01234567");
        // The robot reply updates the header (otherData), makes two conversationData calls for the
        // greetings, and only then asks for the socket.
        QTest::newRow("robot session") << QStringList{"robot-only"} << 1000 << 7000001.0
                                       << QStringList{"page otherData", "page conversationData",
                                                      "page conversationData", socket};
        // An unreadable robot reply still opens the socket, but no session id is adopted, so it
        // stays 0.
        QTest::newRow("robot data unreadable still opens the socket")
            << QStringList{"robot-bad"} << 1000 << 0.0 << QStringList{socket};
        // With no session, a text asks for a robot session and is shown, but nothing goes out and
        // the state stays 0.
        QTest::newRow("text without session starts one and waits")
            << QStringList{"text hello"} << 0 << 0.0 << QStringList{"robot", "page recvMessage"};
        // The first text's robot request is still open, so the second text is only shown and no
        // second request is made.
        QTest::newRow("a second text without session asks for no second robot")
            << QStringList{"text hello", "clear", "text again"} << 0 << 0.0 << QStringList{"page recvMessage"};
        // The text queued before the session leaves only once the socket reports connected. The
        // page showed it earlier, so after the clear the log holds just the send.
        QTest::newRow("queued text leaves when the socket connects")
            << QStringList{"text hello", "robot-only", "clear", "connected"} << 1000 << 7000001.0
            << QStringList{"send message hello"};
        QTest::newRow("text in a session goes at once")
            << QStringList{"robot", "clear", "text hello"} << 1000 << 7000001.0
            << QStringList{"page recvMessage", "send message hello"};
        QTest::newRow("text before the socket is up waits for it")
            << QStringList{"robot-only", "clear", "text hello"} << 1000 << 7000001.0
            << QStringList{"page recvMessage"};
        QTest::newRow("blanks inside a message are kept")
            << QStringList{"robot", "clear", "text  a   b  "} << 1000 << 7000001.0
            << QStringList{"page recvMessage", "send message a   b"};
        // "text    " trims to nothing. The user gets a notice, and nothing is shown or sent.
        QTest::newRow("empty text") << QStringList{"robot", "clear", "text    "} << 1000 << 7000001.0
                                    << QStringList{"notice Cannot send an empty message"};
        // Offline: kept as its own message, shown waiting, sent on return.
        QTest::newRow("offline text waits for the network")
            << QStringList{"robot", "offline", "clear", "text hi"} << 1000 << 7000001.0
            << QStringList{"page recvMessage", "page sendStatus"};
        // After the clear, the reconnect first reports the connection state. Then each queued text
        // gets a sendStatus followed by its send, in the order it was typed.
        QTest::newRow("offline texts leave in order when the socket is back")
            << QStringList{"robot", "offline", "lost", "text one", "text two", "online", "clear", "connected"}
            << 1000 << 7000001.0
            << QStringList{"page connectionState", "page sendStatus", "send message one", "page sendStatus",
                           "send message two"};
        // Losing the socket only updates the header; the running session is kept and no robot
        // request is made.
        QTest::newRow("a lost socket starts no second robot session")
            << QStringList{"robot", "clear", "lost"} << 1000 << 7000001.0 << QStringList{"page connectionState"};
        QTest::newRow("text while reconnecting waits")
            << QStringList{"robot", "lost", "clear", "text hi"} << 1000 << 7000001.0
            << QStringList{"page recvMessage", "page sendStatus"};
        // The hand-over request goes out, while state and session id stay as they were until an
        // answer arrives.
        QTest::newRow("hand-over request") << QStringList{"robot", "clear", "handover"} << 1000 << 7000001.0
                                           << QStringList{"agent"};
        // Acceptance adopts the sub-session id 9100001 from assign_info and updates the header
        // with the agent.
        QTest::newRow("hand-over accepted") << QStringList{"robot", "clear", "accepted"} << 1000 << 9100001.0
                                            << QStringList{"page otherData"};
        // Refusal 2001 becomes the state and the page is told. With the socket already up, nothing
        // else is opened.
        QTest::newRow("busy 2001 with the socket up")
            << QStringList{"robot", "clear", "refused 2001"} << 2001 << 7000001.0
            << QStringList{"page turnToAgentStatus"};
        // Here the socket was still on its way, and the busy refusal asks for it.
        QTest::newRow("busy 2001 opens the socket")
            << QStringList{"robot-only", "clear", "refused 2001"} << 2001 << 7000001.0
            << QStringList{"page turnToAgentStatus", socket};
        // While the state is 2001, a typed text gets only the busy notice; it is neither shown nor
        // sent.
        QTest::newRow("busy blocks typing")
            << QStringList{"robot", "refused 2001", "clear", "text hi"} << 2001 << 7000001.0
            << QStringList{"notice Customer service is busy, please wait patiently"};
        // Shortcuts differ from typed text: the busy notice appears, but the pieces are still
        // shown and held for later.
        QTest::newRow("busy queues shortcuts")
            << QStringList{"robot", "refused 2001", "clear", "shortcut a|b"} << 2001 << 7000001.0
            << QStringList{"notice Customer service is busy, please wait patiently", "page recvMessage"};
        // The agent's start ends the wait: the header names the agent, typing
        // works again and what was queued goes to the agent's session.
        QTest::newRow("busy then session created")
            << QStringList{"robot", "refused 2001", "shortcut queued|piece", "clear", "frame start_session 9100002"}
            << 1000 << 9100002.0
            << QStringList{"page otherData", "page turnToAgentStatus", "send message queuedpiece"};
        // Refusal 2002 ends the conversation, so state and session id both return to 0.
        QTest::newRow("unavailable 2002") << QStringList{"robot", "clear", "refused 2002"} << 0 << 0.0
                                          << QStringList{"page turnToAgentStatus"};
        // A code with no handling of its own becomes the state without any page call.
        QTest::newRow("other refusal code kept")
            << QStringList{"robot", "clear", "refused 1006"} << 1006 << 7000001.0 << QStringList{};
        // After an acceptance the header already names the agent, so a message frame only shows
        // the message, yet its sub-session id is still adopted.
        QTest::newRow("agent message") << QStringList{"robot", "accepted", "clear", "frame message 9100003"} << 1000
                                       << 9100003.0 << QStringList{"page recvMessage"};
        // Without a prior acceptance, the agent's first frame both names the agent in the header
        // and adopts the frame's sub-session id.
        QTest::newRow("agent's first frame puts the agent in the header")
            << QStringList{"robot", "clear", "frame message 9100003"} << 1000 << 9100003.0
            << QStringList{"page otherData", "page recvMessage"};
        // The robot answer carries im_sub_session_id 55, which is ignored, so the id stays 0 even
        // though the state reads 1000.
        QTest::newRow("robot answer never sets the session id")
            << QStringList{"robot-answer"} << 1000 << 0.0 << QStringList{"page recvMessage"};
        // A close frame drops the socket, tells the page, and resets both state and session id to
        // 0.
        QTest::newRow("close frame") << QStringList{"robot", "clear", "frame close 7000001"} << 0 << 0.0
                                     << QStringList{"close-socket", "page turnToAgentStatus"};
        // After an unreadable robot reply there is no id. start_session supplies 42, and the text
        // that was queued on the connected socket then leaves.
        QTest::newRow("start_session adopts the id and flushes")
            << QStringList{"robot-bad", "connected", "text queued", "clear", "frame start_session 42"} << 1000 << 42.0
            << QStringList{"page otherData", "page turnToAgentStatus", "send message queued"};
        // Closing with no session still sends a close message whose content is "Session closed".
        QTest::newRow("close without session") << QStringList{"close"} << 0 << 0.0
                                               << QStringList{"send close Session closed"};
        QTest::newRow("rating") << QStringList{"robot", "clear", "rate 3"} << 1000 << 7000001.0
                                << QStringList{"survey 3"};
        // The harness reads option_id back with toInt, so a rating that is not a number arrives as
        // option 0.
        QTest::newRow("rating not a number") << QStringList{"robot", "clear", "rate x"} << 1000 << 7000001.0
                                             << QStringList{"survey 0"};
    }
    void events()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, state);
        QFETCH(double, subSession);
        QFETCH(QStringList, log);
        // A fresh outbox file per row keeps one row's queued messages out of the next.
        Harness h(outboxPath());
        for (const QString &step : steps)
            h.run(step);
        QCOMPARE(h.log, log);
        QCOMPARE(h.session.stateCode(), state);
        // The id is converted to double so it compares directly with the subSession column.
        QCOMPARE(double(h.session.sessionId().value()), subSession);
    }

    // One clock decides each message's failure: the socket's acknowledgement
    // time for a text (reported through onSendFailed), the upload watch for
    // an attachment until its upload is answered, then the acknowledgement
    // time of the message that carries it. A late answer of a clock that
    // already struck sends nothing; only the user's retry does.
    // Steps: text | file | answer (the upload awaited first, else the last
    // one) | ack | fail (the socket's failure report) | retry | watch (time
    // for the upload watch to strike) | lost | connected.
    void oneClockPerMessage_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("statuses"); // what the page was told of the message
        QTest::addColumn<int>("uploads");
        QTest::addColumn<int>("sends"); // chat messages carrying it
        QTest::addColumn<QString>("outbox"); // its state at the end: gone, sent, queued, failed

        // The statuses column lists only page calls carrying this message's id and a status, in
        // order. An acknowledged message leaves the outbox, hence "gone".
        QTest::newRow("text acknowledged") << QStringList{"text", "ack"} << QStringList{"success"} << 0 << 1
                                           << "gone";
        // onSendFailed marks the text failed on the page, and the outbox keeps it as failed for a
        // retry.
        QTest::newRow("text not acknowledged in time")
            << QStringList{"text", "fail"} << QStringList{"fail"} << 0 << 1 << "failed";
        // The retry is a second chat message under the same id, so sends counts 2.
        QTest::newRow("text retried and acknowledged")
            << QStringList{"text", "fail", "retry", "ack"} << QStringList{"fail", "sending", "success"} << 0 << 2
            << "gone";
        // Both the loss and the failure report that follows it show "waiting". On reconnect the
        // text goes again by itself, which is the second send.
        QTest::newRow("text failed with the socket goes again by itself")
            << QStringList{"text", "lost", "fail", "connected", "ack"}
            << QStringList{"waiting", "waiting", "sending", "success"} << 0 << 2 << "gone";
        QTest::newRow("file answered and acknowledged")
            << QStringList{"file", "answer", "ack"} << QStringList{"success"} << 1 << 1 << "gone";
        // The upload watch strikes before any answer: the page is told "fail" and no chat message
        // ever carries the file.
        QTest::newRow("file never answered") << QStringList{"file", "watch"} << QStringList{"fail"} << 1 << 0
                                             << "failed";
        // An answer that comes after the watch struck sends nothing and leaves the entry failed.
        QTest::newRow("file answered after the watch struck")
            << QStringList{"file", "watch", "answer"} << QStringList{"fail"} << 1 << 0 << "failed";
        // The retry starts a second upload under the same id. Both answers arrive, but only one
        // chat message is sent.
        QTest::newRow("file retried, both uploads answered")
            << QStringList{"file", "watch", "retry", "answer", "answer", "ack"}
            << QStringList{"fail", "sending", "success"} << 2 << 1 << "gone";
        // The second answer for an already sent message sends nothing more. No acknowledgement
        // arrives, so the page hears no status and the outbox keeps it as sent.
        QTest::newRow("file upload answered twice")
            << QStringList{"file", "answer", "answer"} << QStringList{} << 1 << 1 << "sent";
        // Once the upload is answered the watch no longer counts, and the socket's failure report
        // decides the outcome.
        QTest::newRow("file answered: the watch is off, the acknowledgement decides")
            << QStringList{"file", "answer", "watch", "fail"} << QStringList{"fail"} << 1 << 1 << "failed";
        // A failure reported by the client's upload fails the message at once, without waiting for
        // the watch.
        QTest::newRow("file upload failed at the client: failed at once")
            << QStringList{"file", "upload failed"} << QStringList{"fail"} << 1 << 0 << "failed";
        QTest::newRow("file upload failed, then a late answer sends nothing")
            << QStringList{"file", "upload failed", "answer", "watch"} << QStringList{"fail"} << 1 << 0 << "failed";
        // A failure reported after the answer is ignored, and the acknowledgement still decides.
        QTest::newRow("file answered, a stray failure after it changes nothing")
            << QStringList{"file", "answer", "upload failed", "ack"} << QStringList{"success"} << 1 << 1 << "gone";
        QTest::newRow("file upload failed, retried and answered")
            << QStringList{"file", "upload failed", "retry", "answer", "ack"}
            << QStringList{"fail", "sending", "success"} << 2 << 1 << "gone";
    }
    void oneClockPerMessage()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, statuses);
        QFETCH(int, uploads);
        QFETCH(int, sends);
        QFETCH(QString, outbox);

        // A five-byte file, matching the filesize 5 reported in each simulated upload answer.
        // Every row rewrites it at the same path.
        const QString path = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();

        Harness h(outboxPath());
        // Shortens the upload watch so the "watch" step's wait is enough for it to strike.
        h.session.setUploadTimeout(60);
        // The robot session and socket are up first, so texts and uploads leave at once instead of
        // being queued.
        h.run(QStringLiteral("robot"));
        QString id;
        int answered = 0;
        QList<QByteArray> bodies;
        // This connection collects every chat message body from here on. The final count uses it
        // to see how many carried this message's id.
        connect(&h.session, &ChatSession::sendMessageSignals, this,
                [&bodies](const QByteArray &body) { bodies << body; });
        for (const QString &step : steps) {
            if (step == QLatin1String("text")) {
                h.run(QStringLiteral("text hello"));
                // The newest outbox entry is the message just made, and its id follows the message
                // through every later step.
                id = h.session.outbox().entries().constLast().record.messageId;
            } else if (step == QLatin1String("file")) {
                QCOMPARE(h.session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
                id = h.session.outbox().entries().constLast().record.messageId;
            } else if (step == QLatin1String("answer")) {
                // Answers are given to uploads in the order they started. When answers outnumber
                // uploads, the message id is used instead, which the final checks require every
                // upload id to equal anyway.
                const QString uploadId = h.uploadIds.value(answered++, id);
                // Code 1000 marks a successful answer. The base URL, fileurl and filename are what
                // the session joins into the link it sends.
                h.session.onUploadDone(QStringLiteral("http://s/im/v1/dl"),
                                       QJsonDocument(QJsonObject{{QStringLiteral("code"), 1000},
                                                                 {QStringLiteral("fileurl"), QStringLiteral("k1/")},
                                                                 {QStringLiteral("filename"), QStringLiteral("notes.txt")},
                                                                 {QStringLiteral("filesize"), 5},
                                                                 {QStringLiteral("message_id"), uploadId}})
                                           .toJson());
            } else if (step == QLatin1String("ack")) {
                h.session.onAck(QJsonDocument(QJsonObject{{QStringLiteral("message_id"), id}}).toJson());
            } else if (step == QLatin1String("fail")) {
                h.session.onSendFailed(id);
            } else if (step == QLatin1String("retry")) {
                QVERIFY(h.session.resend(id));
            } else if (step == QLatin1String("upload failed")) {
                // Reports failure for the latest upload, or for the message id when no upload has
                // started.
                h.session.onUploadFailed(h.uploadIds.isEmpty() ? id : h.uploadIds.constLast());
            } else if (step == QLatin1String("watch")) {
                // Waits 300 ms of real time with the event loop running, so the upload watch set
                // above can strike.
                QTest::qWait(300);
            } else {
                h.run(step);
            }
        }

        // Gathers, in order, each status the page was told for this message. Calls about other
        // messages, or without a status, are skipped.
        QStringList told;
        for (const QJsonObject &json : qAsConst(h.pageJson)) {
            if (json.value(QStringLiteral("messageId")).toString() == id && json.contains(QStringLiteral("status")))
                told << json.value(QStringLiteral("status")).toString();
        }
        QCOMPARE(told.join(QLatin1Char(',')), statuses.join(QLatin1Char(',')));
        QCOMPARE(h.uploadIds.size(), uploads);
        // Every upload goes under the message's own id; none is given a fresh one.
        QVERIFY(std::all_of(h.uploadIds.cbegin(), h.uploadIds.cend(), [&id](const QString &u) { return u == id; }));
        const int carrying = int(std::count_if(bodies.cbegin(), bodies.cend(), [&id](const QByteArray &b) {
            return object(b).value(QStringLiteral("message_id")).toString() == id;
        }));
        QCOMPARE(carrying, sends);
        const ChatOutbox::Entry *entry = h.session.outbox().find(id);
        // A missing entry means the message was acknowledged and removed. Otherwise its state
        // names the outcome, with anything not Sent or Queued read as failed.
        const QString state = !entry                                          ? QStringLiteral("gone")
                              : entry->state == ChatOutbox::State::Sent   ? QStringLiteral("sent")
                              : entry->state == ChatOutbox::State::Queued ? QStringLiteral("queued")
                                                                          : QStringLiteral("failed");
        QCOMPARE(state, outbox);
    }

    // While the account is being read the robot session waits for it: its
    // token is made of the account's name and UUID.
    void robotSession_waitsForTheAccount()
    {
        Harness h(outboxPath());
        // Marks the account as still being read, so a robot session must wait for it.
        h.session.awaitAccount();
        h.run(QStringLiteral("text hello"));
        // Neither the text nor this explicit start may send a robot request while the account is
        // awaited.
        h.session.startRobotSessionIfNone();
        QVERIFY(!h.log.contains(QStringLiteral("robot")));
        // Setting the account releases exactly one held robot request. Its token is "tarvo-bob-"
        // plus the first eight characters of "fedcba9876543210".
        h.session.setAccount(QStringLiteral("bob"), QStringLiteral("fedcba9876543210"), QString());
        QCOMPARE(h.log.count(QStringLiteral("robot")), 1);
        QCOMPARE(object(h.lastBody).value(QStringLiteral("customer_token")).toString(),
                 QStringLiteral("tarvo-bob-fedcba98"));
        // A later change of the account leaves the running session's token.
        h.run(QStringLiteral("robot"));
        // Changing the account once the session runs makes no new robot request, and the hand-over
        // below still carries the token that was current when the session started.
        h.session.setAccount(QStringLiteral("carol"), QStringLiteral("1111111122222222"), QString());
        QCOMPARE(h.log.count(QStringLiteral("robot")), 1);
        h.run(QStringLiteral("handover"));
        QCOMPARE(object(h.lastBody).value(QStringLiteral("customer_token")).toString(),
                 QStringLiteral("tarvo-bob-fedcba98"));
    }

    void robotSessionRequest_carriesIdentity()
    {
        Harness h(outboxPath());
        // environment() is changed in place. These callbacks feed the product name and machine
        // identity into the robot request.
        h.session.environment().productName = [] { return QStringLiteral("TarvoV25Professional"); };
        h.session.environment().machineIdentity = [] {
            return QVariantMap{{QStringLiteral("isVM"), true},
                               {QStringLiteral("OSID"), QStringLiteral("abc")},
                               {QStringLiteral("systemMac"), QStringLiteral("52:54:00:00:00:01")}};
        };
        // Called directly rather than through startRobotSessionIfNone.
        h.session.startRobotSession();
        const QJsonObject body = object(h.lastBody);
        QCOMPARE(body.value(QStringLiteral("customer_token")).toString(), QStringLiteral("tarvo-alice-01234567"));
        // system_type is a constant 1 for this client.
        QCOMPARE(body.value(QStringLiteral("system_type")).toInt(), 1);
        QCOMPARE(body.value(QStringLiteral("system_product_name")).toString(), QStringLiteral("TarvoV25Professional"));
        QCOMPARE(body.value(QStringLiteral("OSID")).toString(), QStringLiteral("abc"));
        QCOMPARE(body.value(QStringLiteral("system_mac")).toString(), QStringLiteral("52:54:00:00:00:01"));
        // The identity map has no HWID, so the field is present but empty; the same holds for
        // system_code.
        QCOMPARE(body.value(QStringLiteral("HWID")).toString(), QString());
        QCOMPARE(body.value(QStringLiteral("system_code")).toString(), QString());
        // Exactly seven keys: customer_token, system_type, system_product_name, OSID, system_mac,
        // HWID and system_code. Any extra field fails the test.
        QCOMPARE(body.keys().size(), 7);
        // One line, whitespace collapsed between tokens.
        QVERIFY(!h.lastBody.contains('\n'));
    }

    void robotGreeting_storedAndShown()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        // Greetings are stored in reply order: helloWord, then leadingWord.
        QCOMPARE(h.stored, (QStringList{"Hello", "Ask me"}));
        // The first page call is the header, whose prompt is built from robotName.
        const QJsonObject header = h.pageJson.at(0);
        QCOMPARE(header.value(QStringLiteral("prompt")).toString(), QStringLiteral("Tarvo Bot is at your service"));
        QCOMPARE(header.value(QStringLiteral("turnToAgent")).toString(), QStringLiteral("Talk to a real agent"));
        // The third page call, at index 2, carries both greetings in one msgList, marked as
        // received.
        const QJsonObject second = h.pageJson.at(2);
        QCOMPARE(second.value(QStringLiteral("msgList")).toArray().size(), 2);
        QCOMPARE(second.value(QStringLiteral("direct")).toString(), QStringLiteral("Receive"));
        QCOMPARE(second.value(QStringLiteral("datetime")).toString().size(), 8); // hh:mm:ss
        // The logId from the robot reply is kept and exposed.
        QCOMPARE(h.session.robotLogId(), 501);
    }

    void robotAnswer_quotesTurnedAndRatingOffered()
    {
        Harness h(outboxPath());
        // The robot answer's content holds escaped double quotes, which the session turns into
        // single quotes before showing it.
        h.run(QStringLiteral("robot-answer"));
        const QJsonObject shown = h.pageJson.last();
        QCOMPARE(shown.value(QStringLiteral("content")).toString(), QStringLiteral("Say 'yes'"));
        // The evaluate flag asks the page to offer a rating for the robot answer.
        QVERIFY(shown.value(QStringLiteral("evaluate")).toBool());
    }

    void inputLimits_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        // 1000 characters is the largest length accepted, and 1001 is refused.
        QTest::newRow("1000") << 1000 << true;
        QTest::newRow("1001") << 1001 << false;
    }
    void inputLimits()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.log.clear();
        // Trailing line feeds do not count.
        h.session.sendText(QString(length, QLatin1Char('x')) + QStringLiteral("\n\n"));
        // Two line feeds are appended, making 1002 or 1003 raw characters while only the x's
        // count. An accepted text logs recvMessage and then its send, so index 1 is the send. A
        // refused one logs only the notice, so value(1) gives an empty string and startsWith is
        // false.
        QCOMPARE(h.log.value(1).startsWith(QLatin1String("send message")), sent);
        if (!sent)
            QCOMPARE(h.log.value(0), QStringLiteral("notice Cannot send messages more than 1000 characters "));
    }

    void deliveryStatus_andOutbox()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.run(QStringLiteral("text one"));
        h.run(QStringLiteral("text two"));
        // Collects the ids in outbox order, the order the texts were typed.
        const QStringList ids = [&] {
            QStringList l;
            for (const auto &e : h.session.outbox().entries())
                l << e.record.messageId;
            return l;
        }();
        QCOMPARE(ids.size(), 2);
        h.pageJson.clear();
        // The acknowledgement removes the first entry. The failure report keeps the second as
        // Failed, so one entry remains.
        h.session.onAck(QJsonDocument(QJsonObject{{QStringLiteral("message_id"), ids.at(0)}}).toJson());
        h.session.onSendFailed(ids.at(1));
        QCOMPARE(h.pageJson.at(0).value(QStringLiteral("status")).toString(), QStringLiteral("success"));
        QCOMPARE(h.pageJson.at(1).value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
        QCOMPARE(h.pageJson.at(1).value(QStringLiteral("messageId")).toString(), ids.at(1));
        QCOMPARE(h.session.outbox().entries().size(), 1);
        QCOMPARE(h.session.outbox().entries().at(0).state, ChatOutbox::State::Failed);

        // The retry goes with the same id.
        h.log.clear();
        // resend accepts the failed message. The page hears "sending" and the body goes under the
        // original id.
        QVERIFY(h.session.resend(ids.at(1)));
        QCOMPARE(h.log, (QStringList{"page sendStatus", "send message two"}));
        QCOMPARE(h.pageJson.last().value(QStringLiteral("status")).toString(), QStringLiteral("sending"));
        QCOMPARE(object(h.lastBody).value(QStringLiteral("message_id")).toString(), ids.at(1));
    }

    // A retry goes under the message's own id, and only for a message that
    // failed: one still on its way is not sent twice.
    void retry_onlyFailedMessagesUnderTheirId()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.run(QStringLiteral("text first try"));
        const QString id = h.session.outbox().entries().at(0).record.messageId;
        // A message still awaiting its acknowledgement cannot be resent, and neither can an
        // unknown id.
        QVERIFY(!h.session.resend(id));
        QVERIFY(!h.session.resend(QStringLiteral("no-such-id")));
        h.session.onSendFailed(id);
        h.log.clear();
        QVERIFY(h.session.resend(id));
        QCOMPARE(h.log, (QStringList{"page sendStatus", "send message first try"}));
        QCOMPARE(object(h.lastBody).value(QStringLiteral("message_id")).toString(), id);
        // Nothing new is shown: the page keeps the bubble where it stands.
        QVERIFY(!h.log.contains(QStringLiteral("page recvMessage")));
        // After the retry the message is on its way again, so a second resend is refused.
        QVERIFY(!h.session.resend(id));
    }

    // What was on the wire when the socket went goes again by itself, once,
    // when it is back; a failure report that arrives with the loss is no
    // failure the user must act on.
    void lostSocket_unacknowledgedGoAgainOnce()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.run(QStringLiteral("text one"));
        h.run(QStringLiteral("text two"));
        const QString one = h.session.outbox().entries().at(0).record.messageId;
        const QString two = h.session.outbox().entries().at(1).record.messageId;
        // The acknowledged message is gone from the outbox and must not be repeated after the
        // reconnect.
        h.session.onAck(QJsonDocument(QJsonObject{{QStringLiteral("message_id"), one}}).toJson());
        h.run(QStringLiteral("lost"));
        // A failure reported after the loss leaves the entry Queued and shows it as waiting, not
        // failed.
        h.session.onSendFailed(two);
        QCOMPARE(h.session.outbox().find(two)->state, ChatOutbox::State::Queued);
        QCOMPARE(h.pageJson.last().value(QStringLiteral("status")).toString(), QStringLiteral("waiting"));
        h.log.clear();
        h.run(QStringLiteral("connected"));
        // On reconnect only the unacknowledged text leaves, under its own id.
        QCOMPARE(h.log.filter(QStringLiteral("send ")), QStringList{"send message two"});
        QCOMPARE(object(h.lastBody).value(QStringLiteral("message_id")).toString(), two);
        h.log.clear();
        // A second connect finds nothing left to send, so the automatic resend happens once.
        h.run(QStringLiteral("connected"));
        QVERIFY(h.log.filter(QStringLiteral("send ")).isEmpty());
    }

    // The history keeps each received message under the sender the server
    // names, not under whoever the header shows.
    void received_storedWithTheirSender()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.run(QStringLiteral("robot-answer"));
        h.run(QStringLiteral("refused 2001"));
        h.run(QStringLiteral("frame message 9100002"));
        // Four records: the two greetings, the robot answer and the agent message. The busy
        // refusal stores nothing.
        QCOMPARE(h.storedRecords.size(), 4);
        const ChatRecord robot = h.storedRecords.at(2);
        QCOMPARE(robot.name, QStringLiteral("Tarvo Bot"));
        QCOMPARE(robot.direct, QStringLiteral("Receive"));
        QVERIFY(robot.evaluate);
        // The stored datetime is 19 characters, unlike the 8-character time shown on the page.
        QCOMPARE(robot.datetime.size(), 19); // yyyy.MM.dd hh:mm:ss
        const ChatRecord agent = h.storedRecords.at(3);
        QCOMPARE(agent.name, QStringLiteral("Mia"));
        QCOMPARE(agent.content, QStringLiteral("hi"));
        // The server's message id is kept, and agent messages are not offered for rating.
        QCOMPARE(agent.messageId, QStringLiteral("srv-message"));
        QVERIFY(!agent.evaluate);
        // The agent's frame also changes the assistant name the session reports.
        QCOMPARE(h.session.assistantName(), QStringLiteral("Mia"));
    }

    // "Online service is not available now" offers a written message with
    // the question the user asked last.
    void unavailable_carriesTheLastQuestion()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.run(QStringLiteral("text my printer is gone"));
        h.run(QStringLiteral("refused 2002"));
        // The refusal's page call carries the code and the text of the last question the user
        // sent.
        QCOMPARE(h.pageJson.last().value(QStringLiteral("code")).toInt(), 2002);
        QCOMPARE(h.pageJson.last().value(QStringLiteral("question")).toString(), QStringLiteral("my printer is gone"));
    }

    void reconnect_headerSaysSoAndComesBack()
    {
        Harness h(outboxPath());
        // Shrinks the reconnect back-off, so the tests in this group see the scheduled retry
        // without long waits.
        h.session.setReconnectScale(0.01);
        h.run(QStringLiteral("robot"));
        h.pageJson.clear();
        h.run(QStringLiteral("lost"));
        // Losing the socket switches the header to the reconnecting state with a countdown text
        // and a non-empty retry time.
        QCOMPARE(h.pageJson.last().value(QStringLiteral("state")).toString(), QStringLiteral("reconnecting"));
        QVERIFY(h.pageJson.last().value(QStringLiteral("text")).toString().startsWith(QStringLiteral("Reconnecting")));
        QVERIFY(!h.pageJson.last().value(QStringLiteral("retryAt")).toString().isEmpty());
        h.run(QStringLiteral("connected"));
        // Once connected, the header returns to online and shows the robot prompt again.
        QCOMPARE(h.pageJson.last().value(QStringLiteral("state")).toString(), QStringLiteral("online"));
        QCOMPARE(h.pageJson.last().value(QStringLiteral("text")).toString(),
                 QStringLiteral("Tarvo Bot is at your service"));
    }

    void backoff_data()
    {
        QTest::addColumn<int>("attempt");
        QTest::addColumn<int>("ms");
        // The rows match a delay that doubles from 1000 ms per attempt and is capped at 30000 ms.
        // Attempt 4 gives 16000, while attempt 5 would give 32000 and is held at 30000, as is
        // every later attempt.
        QTest::newRow("first") << 0 << 1000;
        QTest::newRow("second") << 1 << 2000;
        QTest::newRow("fifth") << 4 << 16000;
        QTest::newRow("sixth and on") << 5 << 30000;
        QTest::newRow("much later") << 40 << 30000;
    }
    void backoff()
    {
        QFETCH(int, attempt);
        QFETCH(int, ms);
        // reconnectDelayMs is static, so no session is needed.
        QCOMPARE(ChatSession::reconnectDelayMs(attempt), ms);
    }

    void flush_stoppedByNetworkNeverRepeats()
    {
        Harness h(outboxPath());
        // Both texts are queued before any session exists, and robot-only leaves the socket not
        // yet up.
        h.run(QStringLiteral("text one"));
        h.run(QStringLiteral("text two"));
        h.run(QStringLiteral("robot-only"));
        // The network goes after the first record has left.
        int sent = 0;
        // Using the harness as context, this runs after its logging slot. The first send turns the
        // network off, so the flush stops before the second record.
        connect(&h.session, &ChatSession::sendMessageSignals, &h, [&] {
            if (++sent == 1)
                h.online = false;
        });
        h.log.clear();
        h.session.onSocketConnected();
        // The first text leaves, then the network notice appears, and the second text stays
        // queued.
        QCOMPARE(h.log, (QStringList{"send message one", "notice Network error - Cannot send messages"}));
        h.online = true;
        h.log.clear();
        h.session.onSocketConnected();
        // The next connect sends only the second text. The first is never repeated, and nothing is
        // left pending.
        QCOMPARE(h.log, QStringList{"send message two"});
        QVERIFY(h.session.pendingIds().isEmpty());
    }

    void queuedAttachment_flushedThroughUpload()
    {
        Harness h(outboxPath());
        const QString path = m_dir.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        // With no session, the accepted attachment triggers a robot request and is shown, but is
        // not uploaded yet.
        QCOMPARE(h.session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
        QCOMPARE(h.log, (QStringList{"robot", "page recvMessage"}));
        h.run(QStringLiteral("robot-only"));
        h.log.clear();
        h.session.onSocketConnected();
        // When the socket comes up, the queued attachment goes out through an upload rather than
        // as a chat message.
        QCOMPARE(h.log, QStringList{"upload " + path});
    }

    void uploadResult_becomesChatMessage()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        // The name ends in .png, and the message type reads "image" although ".tar" appears
        // earlier in the name.
        const QString path = m_dir.filePath(QStringLiteral("archive.tar.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 1536 bytes, which the session reports as "1.5Kb", since 1536 / 1024 = 1.5.
        file.write(QByteArray(1536, 'x'));
        file.close();
        QCOMPARE(h.session.sendAttachment(path), AttachmentRules::Verdict::Accepted);
        const QString id = h.uploadIds.value(0);
        QVERIFY(!id.isEmpty());
        h.log.clear();
        h.session.onUploadDone(QStringLiteral("http://s/im/v1/dl"),
                               QStringLiteral("{\"code\": 1000, \"fileurl\": \"k1/\", \"filename\": \"archive.tar.png\", "
                                              "\"filesize\": 1536, \"message_id\": \"%1\"}")
                                   .arg(id)
                                   .toUtf8());
        const QJsonObject body = object(h.lastBody);
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("image"));
        QCOMPARE(body.value(QStringLiteral("message_id")).toString(), id);
        const QJsonObject data = body.value(QStringLiteral("data")).toObject();
        QCOMPARE(data.value(QStringLiteral("content")).toString(),
                 QStringLiteral("http://s/im/v1/dl/k1/archive.tar.png"));
        QCOMPARE(data.value(QStringLiteral("filesize")).toString(), QStringLiteral("1.5Kb"));

        h.log.clear();
        // An answer that is not JSON and carries no known message id causes no page call and no
        // send.
        h.session.onUploadDone(QStringLiteral("http://s"), "not json");
        QVERIFY(h.log.isEmpty());
    }

    void receivedFile_shownDownloadingThenCompleted()
    {
        Harness h(outboxPath());
        QString requestedId;
        QUrl requestedUrl;
        // Captures the download the session asks for, so the test can finish it under the same id.
        connect(&h.session, &ChatSession::downloadRequested, &h, [&](const QString &id, const QUrl &url) {
            requestedId = id;
            requestedUrl = url;
        });
        h.run(QStringLiteral("robot"));
        // A received file frame triggers a download request and shows the message as downloading.
        h.session.onFrame(agentFrame(QStringLiteral("file"), 9100001,
                                            {{QStringLiteral("content"), QStringLiteral("http://s/dl/guide.txt")},
                                             {QStringLiteral("filename"), QStringLiteral("guide.txt")},
                                             {QStringLiteral("filesize"), QStringLiteral("2Kb")}}));
        QCOMPARE(requestedUrl, QUrl(QStringLiteral("http://s/dl/guide.txt")));
        QCOMPARE(h.pageJson.last().value(QStringLiteral("state")).toString(), QStringLiteral("downloading"));
        // Finishing the download replaces the shown content with the local path and marks the
        // message done.
        h.session.onDownloadFinished(requestedId, QStringLiteral("/cache/guide.txt"));
        const QJsonObject done = h.pageJson.last();
        QCOMPARE(done.value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        QCOMPARE(done.value(QStringLiteral("content")).toString(), QStringLiteral("/cache/guide.txt"));
        QCOMPARE(done.value(QStringLiteral("messageId")).toString(), requestedId);
        const int calls = h.pageJson.size();
        // A second finish for the same id makes no page call.
        h.session.onDownloadFinished(requestedId, QStringLiteral("/again"));
        QCOMPARE(h.pageJson.size(), calls);
        // Kept in the history once it is on disk, under the agent's name.
        QCOMPARE(h.storedRecords.last().content, QStringLiteral("/cache/guide.txt"));
        // The stored record keeps the sender named by the frame and the type "File".
        QCOMPARE(h.storedRecords.last().name, QStringLiteral("Mia"));
        QCOMPARE(h.storedRecords.last().type, QStringLiteral("File"));
    }

    void reconnect_onlyWhileTheConversationGoesOn()
    {
        Harness h(outboxPath());
        h.session.setReconnectScale(0.01);
        // A loss before any conversation schedules no reconnect.
        h.session.onSocketLost();
        QVERIFY(!h.session.reconnectPending());

        h.run(QStringLiteral("robot"));
        h.log.clear();
        h.session.onSocketLost();
        QVERIFY(h.session.reconnectPending());
        // QTRY_VERIFY keeps the event loop running until the shortened back-off fires and the
        // socket is requested again.
        QTRY_VERIFY(h.log.contains(QStringLiteral("socket tarvo-alice-01234567")));
        // Not connected yet: the next attempt is already scheduled.
        QVERIFY(h.session.reconnectPending());
        // A connected socket cancels any pending retry.
        h.session.onSocketConnected();
        QVERIFY(!h.session.reconnectPending());

        // A closed conversation is not reopened.
        h.run(QStringLiteral("frame close 7000001"));
        // After the close frame, a loss schedules nothing.
        h.session.onSocketLost();
        QVERIFY(!h.session.reconnectPending());
    }

    // The connectivity line found the server answering while the back-off
    // still waits: the next try goes at once, and only while reconnecting.
    void reconnect_serverReachableTriesAtOnce()
    {
        Harness h(outboxPath());
        h.run(QStringLiteral("robot"));
        h.log.clear();
        // Outside reconnecting, hearing that the server is reachable opens no socket.
        h.session.onServerReachable();
        QVERIFY(h.log.filter(QStringLiteral("socket")).isEmpty());

        h.session.onSocketLost(); // the first try waits a second
        QVERIFY(h.session.reconnectPending());
        QVERIFY(h.log.filter(QStringLiteral("socket")).isEmpty());
        // While a retry waits, hearing that the server is reachable requests the socket at once,
        // and the retry stays pending until the socket confirms.
        h.session.onServerReachable();
        QVERIFY(h.log.contains(QStringLiteral("socket tarvo-alice-01234567")));
        QVERIFY(h.session.reconnectPending()); // until the socket says it is up

        h.session.onSocketConnected();
        h.log.clear();
        // Once connected, the same news is ignored again.
        h.session.onServerReachable();
        QVERIFY(h.log.filter(QStringLiteral("socket")).isEmpty());
    }

    void reconnect_waitsForTheNetwork()
    {
        Harness h(outboxPath());
        h.session.setReconnectScale(0.01);
        h.run(QStringLiteral("robot"));
        h.online = false;
        // The network is reported down before the loss, so no retry is scheduled.
        h.session.onNetworkChanged(false);
        h.session.onSocketLost();
        h.log.clear();
        // After 100 ms with the network down, still no socket has been requested.
        QTest::qWait(100);
        QVERIFY(h.log.filter(QStringLiteral("socket")).isEmpty());
        h.online = true;
        // The network returning sets off the reconnect.
        h.session.onNetworkChanged(true);
        QTRY_VERIFY(h.log.contains(QStringLiteral("socket tarvo-alice-01234567")));
    }

    // What a killed run left unacknowledged is shown waiting and goes by
    // itself under its own id; what had failed waits for the user's retry.
    void restart_unsentMessagesGoAgainByThemselves()
    {
        // Both harnesses share this outbox path, and the inner scope destroys the first session
        // before the second is built.
        const QString path = outboxPath();
        QString unsent;
        QString failed;
        {
            Harness h(path);
            h.run(QStringLiteral("robot"));
            h.run(QStringLiteral("text unsent"));
            h.run(QStringLiteral("text failed"));
            unsent = h.session.outbox().entries().at(0).record.messageId;
            failed = h.session.outbox().entries().at(1).record.messageId;
            // One entry is marked failed, and the other is left unacknowledged.
            h.session.onSendFailed(failed);
        }
        Harness h(path);
        // onPageReady replays the stored outbox: each entry gets a recvMessage and a sendStatus,
        // "waiting" for the unsent text and "fail" for the failed one.
        h.session.onPageReady();
        QCOMPARE(h.log, (QStringList{"page recvMessage", "page sendStatus", "page recvMessage", "page sendStatus"}));
        QCOMPARE(h.pageJson.at(0).value(QStringLiteral("content")).toString(), QStringLiteral("unsent"));
        QCOMPARE(h.pageJson.at(1).value(QStringLiteral("status")).toString(), QStringLiteral("waiting"));
        QCOMPARE(h.pageJson.at(3).value(QStringLiteral("status")).toString(), QStringLiteral("fail"));
        // A second page-ready call replays nothing, so the log stays at four lines.
        h.session.onPageReady();
        QCOMPARE(h.log.size(), 4);

        h.log.clear();
        // The new session sends the unacknowledged text by itself under its old id. The failed one
        // waits.
        h.run(QStringLiteral("robot"));
        QCOMPARE(h.log.filter(QStringLiteral("send ")), QStringList{"send message unsent"});
        QCOMPARE(object(h.lastBody).value(QStringLiteral("message_id")).toString(), unsent);
        h.log.clear();
        // The failed text goes only when the user asks for it.
        QVERIFY(h.session.resend(failed));
        QCOMPARE(h.log.filter(QStringLiteral("send ")), QStringList{"send message failed"});
    }

    // The journal goes out with a ticket's log upload: the frame's log line
    // stays, but the customer's token and what was said are encrypted.
    void logLines_keepTokenAndTextsEncrypted_data()
    {
        // readable is the part of the frame's log line that must stay in clear: the message id for
        // an agent frame, the assign_type for a robot answer, and the marker alone for text that
        // is not JSON.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("readable");
        // Both JSON frames carry the customer's token and a sensitive-looking text that must not
        // appear in clear anywhere in the log.
        const QByteArray agent = "{\"customer_token\": \"tarvo-alice-01234567\", \"assign_type\": \"agent\", "
                                 "\"messages\": [{\"type\": \"message\", \"message_id\": \"srv-1\", "
                                 "\"im_sub_session_id\": 9, \"data\": {\"content\": \"my card pin 4711\"}}]}";
        const QByteArray robot = "{\"customer_token\": \"tarvo-alice-01234567\", \"assign_type\": \"urobot\", "
                                 "\"messages\": {\"ansContent\": \"my card pin 4711\"}}";
        QTest::newRow("agent message") << agent << "srv-1";
        QTest::newRow("robot answer") << robot << "urobot";
        QTest::newRow("not json") << QByteArray("tarvo-alice-01234567 my card pin 4711") << "recieveMessage";
        QByteArray many = "{\"customer_token\": \"tarvo-alice-01234567\", \"messages\": [";
        // 1500 file messages each repeat the sensitive text, making one very large frame. Only the
        // first message id, f0, must be readable.
        for (int i = 0; i < 1500; ++i)
            many += QByteArray(i ? "," : "") + "{\"type\": \"file\", \"message_id\": \"f" + QByteArray::number(i)
                + "\", \"data\": {\"content\": \"http://x.example/my card pin 4711\", \"filename\": \"n\"}}";
        QTest::newRow("1 500 files") << many + "]}" << "f0";
    }
    void logLines_keepTokenAndTextsEncrypted()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, readable);
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
        // anything. It writes to this static list, which is cleared for each row.
        static QStringList lines;
        lines.clear();
        // The previous handler is kept so the test can put it back.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) { lines << message; });
        QTemporaryDir dir;
        {
            // The inner scope ends the session before the handler is restored, so any lines
            // written during teardown are captured too.
            Harness h(dir.filePath(QStringLiteral("outbox.json")));
            // Makes the robot request, whose system-info line is checked below.
            h.session.startRobotSessionIfNone();
            h.session.onFrame(frame);
        }
        qInstallMessageHandler(previous);
        // All captured lines are joined for the content checks, while the size bound is checked
        // line by line.
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QLatin1String("recieveMessage")), qPrintable(all));
        QVERIFY(all.contains(QLatin1String("createRobotSession system info: ")));
        QVERIFY(all.contains(readable));
        // The encrypted parts are expected to carry this marker.
        QVERIFY(all.contains(QLatin1String("LicenseLogEncryptSign")));
        // Neither the customer token nor the sensitive digits may appear in clear in any captured
        // line.
        QVERIFY2(!all.contains(QLatin1String("tarvo-alice-01234567")), qPrintable(all.left(2000)));
        QVERIFY2(!all.contains(QLatin1String("4711")), qPrintable(all.left(2000)));
        // However large the frame, its line stays bounded.
        for (const QString &line : qAsConst(lines))
            QVERIFY2(line.size() < 64 * 1024, qPrintable(QString::number(line.size())));
    }
};

// The GUI-less main provides a QCoreApplication whose event loop drives the timers behind qWait
// and QTRY_VERIFY. The moc include compiles the Q_OBJECT class defined in this file.
QTEST_GUILESS_MAIN(ChatSessionTest)
#include "chatsession_test.moc"
