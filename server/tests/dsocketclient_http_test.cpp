// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP side of DSocketClient against the reference support server over
// loopback: addresses, signed queries as the server checks them, every route
// of the reply handler, the multipart posts and the worker-thread wiring.
#include "server/dsocketclient.h"
#include "server/ticketupload.h"
#include "platform/localaccount.h"
#include "server/jsontext.h"
#include "server/serviceinfoconfig.h"
#include "server/tests/dsocketclienttestbase.h"
#include "supportdata/devicetree.h"
#include "testing/support/fakeservices.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPixmap>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

// The title and content are sent as the `ticker` part verbatim; `sendTicket_partsAsServerReceived`
// compares the received bytes with this constant.
const QByteArray kTicker(R"({"title": "Screen stays black", "content": "After the update the screen stays black."})");
const QByteArray kCategory(R"({"system": "Operating System", "block": "Installation", "item": "Boot Failure"})");
// The body shared by the session-type posts in `invoke` and `replyPayloads`.
const QByteArray kSessionBody(R"({"customer_token": "ct-test", "uid": 1000})");

QString sha256Hex(const QByteArray &data)
{
    // `toHex()` yields lower-case hex, the form compared with the server's `sha256` field for each
    // part.
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// The parts of a logged multipart post, by field name, in arrival order.
QList<QJsonObject> partsNamed(const QJsonObject &entry, const QString &name)
{
    QList<QJsonObject> parts;
    // A non-object part reads as an empty object with no name, so it is skipped.
    for (const QJsonValue &part : entry.value(QStringLiteral("parts")).toArray()) {
        if (part.toObject().value(QStringLiteral("name")).toString() == name)
            parts << part.toObject();
    }
    return parts;
}

} // namespace

class DSocketClientHttpTest : public DSocketClientTestBase
{
    Q_OBJECT

private:
    // Maps each server route name to the client call that hits it. Query-based calls take the
    // signed string from `getSendUrlInfo()`; body-based calls take a fixed JSON body. Only the
    // ticket also needs `kCategory`.
    void invoke(DSocketClient *client, const QString &op)
    {
        // The query is computed once per call, before the operation is chosen, so it reflects the
        // token held at that moment.
        const QString query = client->getSendUrlInfo();
        if (op == QLatin1String("serviceUrl"))
            client->getSupportWebUrl(query);
        else if (op == QLatin1String("agents"))
            client->getAllCustomerInfo(query);
        else if (op == QLatin1String("getDeviceTree"))
            client->getDeviceTree(query);
        else if (op == QLatin1String("agentinfo"))
            client->searchCustomerInfo(R"({"agent_id": 1001})");
        else if (op == QLatin1String("createuser"))
            client->createUser(R"({"uid": 1000, "username": "demo", "nickname": "Demo"})");
        else if (op == QLatin1String("turn_agent"))
            client->turntoAgent(kSessionBody);
        else if (op == QLatin1String("urobot_session"))
            client->createRobotSession(kSessionBody);
        else if (op == QLatin1String("session"))
            client->sendSession(kSessionBody);
        else if (op == QLatin1String("answer_appraise"))
            client->sendSurveyOption(R"({"customer_token": "ct-test", "score": 5})");
        else if (op == QLatin1String("createticker"))
            client->sendTicket(QStringLiteral("demo"), kTicker, kCategory, {});
        else
            QFAIL(qPrintable(QStringLiteral("unknown operation ") + op));
    }

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        // The fake system services stand in for the account service that `LocalAccount` reads.
        QVERIFY(TssTest::FakeServices::available());
        QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
        // `QSignalSpy` can only record argument types known to the meta-type system, which
        // `avatarPixmap` with its `QPixmap` needs.
        qRegisterMetaType<QPixmap>();
        qRegisterMetaType<QNetworkReply *>();
        QVERIFY(startServer());
    }

    void init()
    {
        // Resetting the fakes undoes property changes from earlier tests, such as the user name
        // set in `localAccountName_nonLatin1IsSentEncodedAndSigned`.
        QVERIFY(TssTest::FakeServices::reset());
        QVERIFY(renewClient());
    }

    void cleanup() { m_client.reset(); }

    void addresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QByteArray>("config");
        // Whether plain http/ws is used; otherwise the secure schemes are used.
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("httpBase");
        QTest::addColumn<QString>("chatUrl");

        // A host and port passed in select plain http and ws.
        QTest::newRow("explicit server: plain")
            << "192.0.2.10" << "8080" << QByteArray() << true << "http://192.0.2.10:8080"
            << "ws://192.0.2.10:8080/im/v1/chat";
        // With nothing passed in, the configured server is used over https and wss.
        QTest::newRow("configured server: secure")
            << "" << "" << QByteArray(R"({"service_url": "support.example.org", "service_port": "443"})") << false
            << "https://support.example.org:443" << "wss://support.example.org:443/im/v1/chat";
        // A numeric `service_port` is not read as text, so the address ends at the colon.
        QTest::newRow("configured numeric port: nothing after the colon")
            << "" << "" << QByteArray(R"({"service_url": "support.example.org", "service_port": 443})") << false
            << "https://support.example.org:" << "wss://support.example.org:/im/v1/chat";
        // A port alone is enough to count as explicit, even though the host is empty.
        QTest::newRow("only a port given still counts as explicit")
            << "" << "9000" << QByteArray() << true << "http://:9000" << "ws://:9000/im/v1/chat";
    }

    void addresses()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QByteArray, config);
        QFETCH(bool, plain);
        QFETCH(QString, httpBase);
        QFETCH(QString, chatUrl);

        // The configuration is written before the client is constructed, and the client picks it
        // up from there.
        if (!config.isEmpty())
            QVERIFY(useServiceConfig(config));
        DSocketClient client(host, port);
        QCOMPARE(client.plainTransport(), plain);
        QCOMPARE(client.httpBase(), httpBase);
        QCOMPARE(client.chatSocketUrl(), chatUrl);
        // The signed query carries the name, a timestamp and `sign`, the SHA-256 hex of the name,
        // a fixed key and the timestamp joined by "&". Here the name is "tok" and the timestamp as
        // logged is 4294967295.
        QCOMPARE(client.signedUrl(QStringLiteral("/im/v1/session"), QStringLiteral("tok")),
                 httpBase
                     + QStringLiteral("/im/v1/session?uname=tok&timestamp=4294967295&sign=")
                     + QString::fromLatin1(QCryptographicHash::hash("tok&bbveqqutmeaigexmacij&4294967295",
                                                                    QCryptographicHash::Sha256)
                                               .toHex()));
    }

    void getAllMessages_fetchesTreeAgentsAndServiceUrlSigned()
    {
        Devicetree *tree = Devicetree::instance();
        QSignalSpy treeWritten(tree, &Devicetree::writeDeviceJsonFile);
        QSignalSpy agents(m_client.get(), &DSocketClient::customerInfo);
        QSignalSpy webUrl(m_client.get(), &DSocketClient::initSupportWebUrl);

        // A single call starts three GET requests, for the device tree, the agents and the service
        // URL; the wait is for all three replies.
        m_client->getAllMessages();
        QVERIFY(waitForReplies(m_client.get(), 3));

        for (const QString &path : {QStringLiteral("/api/getDeviceTree"), QStringLiteral("/api/agents"),
                                    QStringLiteral("/api/serviceUrl")}) {
            const QJsonObject entry = m_server->request(path);
            QCOMPARE(entry.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
            // No createuser answer yet: the query is signed over an empty name.
            QCOMPARE(entry.value(QStringLiteral("uname")).toString(), QString());
            QCOMPARE(entry.value(QStringLiteral("timestamp")).toString(), QStringLiteral("4294967295"));
            // `sign_valid` is the server's own verification of the signature, so client and server
            // must agree on the signing rule.
            QVERIFY2(entry.value(QStringLiteral("sign_valid")).toBool(), qPrintable(path));
        }
        // Three requests and no more: no retries and no extra requests.
        QCOMPARE(m_server->requests(QString(), 3).size(), 3);

        const QJsonObject agentsReply = m_server->request(QStringLiteral("/api/agents"))
                                            .value(QStringLiteral("reply")).toObject();
        QCOMPARE(agents.count(), 1);
        const QByteArray agentsText = agents.at(0).at(0).toByteArray();
        // Agents are passed on as the reply's `value` array, indented.
        QCOMPARE(agentsText, JsonText::indented(agentsReply.value(QStringLiteral("value")).toArray()));
        // A newline followed by four blanks before a brace only appears when array elements are
        // indented.
        QVERIFY(agentsText.contains("\n    {"));

        QCOMPARE(webUrl.count(), 1);
        QCOMPARE(webUrl.at(0).at(0).toString(), m_server->request(QStringLiteral("/api/serviceUrl"))
                                                    .value(QStringLiteral("reply")).toObject()
                                                    .value(QStringLiteral("value")).toString());

        // The tree went to the store as one normalised line, which the store
        // passes on unchanged to be written to disk.
        const QJsonObject treeReply = m_server->request(QStringLiteral("/api/getDeviceTree"))
                                          .value(QStringLiteral("reply")).toObject();
        QCOMPARE(treeWritten.count(), 1);
        const QByteArray treeText = treeWritten.at(0).at(0).toByteArray();
        QVERIFY(!treeText.contains('\n'));
        QCOMPARE(treeText, JsonText::normalized(treeReply.value(QStringLiteral("value")).toObject()));
        // The store has parsed the tree far enough to offer top-level names.
        QVERIFY(!tree->topNames().isEmpty());
    }

    void ownStoreAndConfiguration_leaveTheInstancesAlone()
    {
        // The first configuration is loaded into `config` before the shared one is overwritten.
        // The client given `&config` must keep the first server.
        QVERIFY(useConfiguredServer(QStringLiteral("own.example"), QStringLiteral("8443")));
        ServiceInfoConfig config;
        config.loadConfig();
        QVERIFY(useConfiguredServer(QStringLiteral("shared.example"), QStringLiteral("443")));
        // A temporary client is enough, because only the address it derives is checked.
        QCOMPARE(DSocketClient(QString(), QString(), nullptr, &config).httpBase(),
                 QStringLiteral("https://own.example:8443"));

        Devicetree store;
        QSignalSpy own(&store, &Devicetree::updataDeviceTreeCombox);
        QSignalSpy shared(Devicetree::instance(), &Devicetree::updataDeviceTreeCombox);
        // The client is given its own `Devicetree`. The third and fourth arguments are left null.
        DSocketClient client(m_server->host(), m_server->portText(), nullptr, nullptr, &store);
        client.getAllMessages();
        QVERIFY(waitForReplies(&client, 3));
        // The store announces its new contents on its own signal, polled here until it arrives.
        QTRY_COMPARE(own.count(), 1);
        QVERIFY(!store.topNames().isEmpty());
        // The shared instance never saw this client's tree.
        QCOMPARE(shared.count(), 0);
    }

    void createUser_tokenSignsLaterRequests()
    {
        // Before any `createuser` reply there is no token, so queries are signed over an empty
        // name.
        QCOMPARE(m_client->openApiToken(), QString());
        invoke(m_client.get(), QStringLiteral("createuser"));
        QVERIFY(waitForReplies(m_client.get()));

        const QJsonObject entry = m_server->request(QStringLiteral("/api/createuser"));
        // createuser is signed with the local account's name, not a token.
        QCOMPARE(entry.value(QStringLiteral("uname")).toString(), QStringLiteral("demo"));
        QVERIFY(entry.value(QStringLiteral("sign_valid")).toBool());
        // `createuser` posts a JSON body, unlike the GET routes.
        QCOMPARE(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Content-Type")).toString(),
                 QStringLiteral("application/json"));
        QCOMPARE(entry.value(QStringLiteral("json")).toObject().value(QStringLiteral("username")).toString(),
                 QStringLiteral("demo"));
        const QString token = entry.value(QStringLiteral("reply")).toObject().value(QStringLiteral("data"))
                                  .toObject().value(QStringLiteral("openapitoken")).toString();
        QVERIFY(!token.isEmpty());
        // The token is taken from the reply's `data.openapitoken`.
        QCOMPARE(m_client->openApiToken(), token);
        // From now on the signed query is built with the token as `uname`.
        QVERIFY(m_client->getSendUrlInfo().startsWith(QStringLiteral("uname=") + token
                                                      + QStringLiteral("&timestamp=4294967295&sign=")));

        m_client->getDeviceTree(m_client->getSendUrlInfo());
        m_client->sendSession(kSessionBody);
        QVERIFY(waitForReplies(m_client.get(), 2));
        for (const QString &path : {QStringLiteral("/api/getDeviceTree"), QStringLiteral("/im/v1/session")}) {
            const QJsonObject signedEntry = m_server->request(path);
            QCOMPARE(signedEntry.value(QStringLiteral("uname")).toString(), token);
            QVERIFY(signedEntry.value(QStringLiteral("sign_valid")).toBool());
            // `token_known` means the server recognised the token it issued, not only a valid
            // signature.
            QVERIFY(signedEntry.value(QStringLiteral("token_known")).toBool());
        }
    }

    void createUser_replyWithoutTokenClearsIt()
    {
        invoke(m_client.get(), QStringLiteral("createuser"));
        QVERIFY(waitForReplies(m_client.get()));
        QVERIFY(!m_client->openApiToken().isEmpty());

        // This route override makes the next `createuser` answer successfully but without a token
        // in `data`.
        QVERIFY(m_server->setFaults(QJsonObject{
            {QStringLiteral("routes"),
             QJsonObject{{QStringLiteral("/api/createuser"),
                          QJsonObject{{QStringLiteral("body"), QStringLiteral("raw")},
                                      {QStringLiteral("raw"), QStringLiteral(R"({"code": 1000, "data": {}})")},
                                      {QStringLiteral("content_type"), QStringLiteral("application/json")}}}}}}));
        invoke(m_client.get(), QStringLiteral("createuser"));
        QVERIFY(waitForReplies(m_client.get()));
        // A reply without a token replaces the stored one with an empty string rather than leaving
        // the old token in place.
        QCOMPARE(m_client->openApiToken(), QString());
    }

    void localAccountName_nonLatin1IsSentEncodedAndSigned()
    {
        const QString name = QStringLiteral("\u5f20\u4e09 Zh\u00e0ng");
        // The user name is changed through the fake accounts service on the system bus, as the
        // real service would announce it.
        QVERIFY(TssTest::FakeServices::setProperty(
            QDBusConnection::systemBus(), QStringLiteral("com.halvin.daemon.Accounts"),
            QStringLiteral("/com/halvin/daemon/Accounts/User1000"), QStringLiteral("com.halvin.daemon.Accounts.User"),
            QStringLiteral("UserName"), name));
        // The one reader of the account follows the change.
        QTRY_COMPARE(LocalAccount::instance()->userName(), name);
        invoke(m_client.get(), QStringLiteral("urobot_session"));
        QVERIFY(waitForReplies(m_client.get()));

        const QJsonObject entry = m_server->request(QStringLiteral("/im/v1/urobot_session"));
        QCOMPARE(entry.value(QStringLiteral("uname")).toString(), name);
        // The name is percent-encoded as UTF-8 in the query, yet the server's signature check over
        // the decoded name still passes.
        QVERIFY(entry.value(QStringLiteral("query")).toString().startsWith(
            QStringLiteral("uname=%E5%BC%A0%E4%B8%89%20Zh%C3%A0ng&")));
        QVERIFY(entry.value(QStringLiteral("sign_valid")).toBool());
    }

    void replyRoutes_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("faults");
        // At most one of the watched signals may fire; an empty value means none.
        QTest::addColumn<QByteArray>("signal");   // the one signal expected, or none
        QTest::addColumn<QString>("warning");     // a warning the reply must log

        const QByteArray none;
        QTest::newRow("serviceUrl") << "serviceUrl" << none << QByteArray("initSupportWebUrl") << "";
        QTest::newRow("agents") << "agents" << none << QByteArray("customerInfo") << "";
        QTest::newRow("agentinfo") << "agentinfo" << none << QByteArray("initCustomerInfo") << "";
        QTest::newRow("urobot_session") << "urobot_session" << none << QByteArray("robotSessionData") << "";
        // An accepted hand-over still logs this warning along with the success signal.
        QTest::newRow("turn_agent accepted") << "turn_agent" << none << QByteArray("turnToAgentSuccess")
                                             << "server back error turn_agent";
        // Code 2001 (busy) and code 2002 (unavailable) end a hand-over as a fault carrying that
        // code.
        QTest::newRow("turn_agent busy") << "turn_agent" << QByteArray(R"({"turn_agent": "busy"})")
                                         << QByteArray("turnToAgentFault") << "server code error 2001";
        QTest::newRow("turn_agent unavailable") << "turn_agent" << QByteArray(R"({"turn_agent": "unavailable"})")
                                                << QByteArray("turnToAgentFault") << "server code error 2002";
        QTest::newRow("createticker") << "createticker" << none << QByteArray("ticketComplete")
                                      << "server back error createticker";
        // A refused ticket still fires `ticketComplete`; `replyPayloads` shows it then carries id
        // 0.
        QTest::newRow("createticker refused")
            << "createticker" << QByteArray(R"({"routes": {"/api/createticker": {"code": 1001}}})")
            << QByteArray("ticketComplete") << "server code error 1001";
        // These routes only log, whatever they receive back.
        QTest::newRow("session is only logged") << "session" << none << QByteArray() << "server back error session";
        QTest::newRow("answer_appraise is only logged")
            << "answer_appraise" << none << QByteArray() << "server back error answer_appraise";
        QTest::newRow("createuser sets the token only") << "createuser" << none << QByteArray() << "";
        QTest::newRow("agents refused") << "agents" << QByteArray(R"({"routes": {"/api/agents": {"code": 1001}}})")
                                        << QByteArray() << "server code error 1001";
        QTest::newRow("getDeviceTree refused")
            << "getDeviceTree" << QByteArray(R"({"routes": {"/api/getDeviceTree": {"code": 1003}}})") << QByteArray()
            << "server code error 1003";
        // A signature rejection arrives as an ordinary refusal code, so it goes down the same path
        // as other refused codes.
        QTest::newRow("bad signature is a refusal, not an error")
            << "serviceUrl" << QByteArray(R"({"routes": {"/api/serviceUrl": {"code": 1003}}})") << QByteArray()
            << "server code error 1003";
        // Transport-level failures fire `unlockConsultation` so the page can stop waiting, and
        // fire nothing else.
        QTest::newRow("HTTP 500") << "agents" << QByteArray(R"({"routes": {"/api/agents": {"status": 500}}})")
                                  << QByteArray("unlockConsultation") << "server back error";
        QTest::newRow("turn_agent HTTP 404 is no hand-over answer")
            << "turn_agent" << QByteArray(R"({"routes": {"/im/v1/turn_agent": {"status": 404}}})")
            << QByteArray("unlockConsultation") << "server back error";
        QTest::newRow("connection dropped") << "serviceUrl"
                                            << QByteArray(R"({"routes": {"/api/serviceUrl": {"drop": true}}})")
                                            << QByteArray("unlockConsultation") << "server back error";
        // An empty body is logged as no answer rather than as a JSON error.
        QTest::newRow("empty body") << "agents" << QByteArray(R"({"routes": {"/api/agents": {"body": "empty"}}})")
                                    << QByteArray("unlockConsultation") << "server not back";
        QTest::newRow("non-JSON body")
            << "agentinfo" << QByteArray(R"({"routes": {"/api/agentinfo": {"body": "nonjson"}}})")
            << QByteArray("unlockConsultation") << "json error!";
        // 40 MiB: past the client's reply cap, announced or not.
        QTest::newRow("body over the cap, length announced")
            << "agents" << QByteArray(R"({"routes": {"/api/agents": {"pad_bytes": 41943040}}})")
            << QByteArray("unlockConsultation") << "server back error";
        QTest::newRow("body over the cap, length not announced")
            << "getDeviceTree"
            << QByteArray(R"({"routes": {"/api/getDeviceTree": {"pad_bytes": 41943040, "pad_chunked": true}}})")
            << QByteArray("unlockConsultation") << "server back error";
        // 1 MiB sent chunked stays under the cap and is handled as a normal agents reply.
        QTest::newRow("large body within the cap")
            << "agents" << QByteArray(R"({"routes": {"/api/agents": {"pad_bytes": 1048576, "pad_chunked": true}}})")
            << QByteArray("customerInfo") << "";
        // A picture this large is not turned into a pixmap; the reply falls back to JSON parsing,
        // which fails.
        QTest::newRow("picture of 10000 x 10000 pixels")
            << "serviceUrl" << QByteArray(R"({"routes": {"/api/serviceUrl": {"body": "png_huge"}}})")
            << QByteArray("unlockConsultation") << "json error!";
        // A picture body is taken as an avatar whichever request it answers.
        QTest::newRow("picture body, whatever the route")
            << "serviceUrl" << QByteArray(R"({"routes": {"/api/serviceUrl": {"body": "png"}}})")
            << QByteArray("avatarPixmap") << "";
        // An array has no code, so it is reported as code 0 and no signal fires.
        QTest::newRow("JSON array, no code")
            << "agents"
            << QByteArray(R"({"routes": {"/api/agents": {"body": "raw", "raw": "[1, 2]", "content_type": "application/json"}}})")
            << QByteArray() << "server code error 0";
    }

    void replyRoutes()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, faults);
        QFETCH(QByteArray, signal);
        QFETCH(QString, warning);

        if (!faults.isEmpty())
            QVERIFY(m_server->setFaults(QJsonDocument::fromJson(faults).object()));

        // Every outcome signal of the reply handler is watched, so each row also proves the other
        // signals stay silent.
        const QList<QByteArray> watched{"initCustomerInfo",   "initSupportWebUrl",  "customerInfo",
                                        "ticketComplete",     "unlockConsultation", "avatarPixmap",
                                        "uploadFileRet",      "turnToAgentSuccess", "turnToAgentFault",
                                        "robotSessionData",   "postFaild"};
        // This catches a data row naming a signal that is not in the list.
        QVERIFY(signal.isEmpty() || watched.contains(signal));
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject *meta = m_client->metaObject();
        for (const QByteArray &name : watched) {
            // Starting at `methodOffset()` limits the search to `DSocketClient`'s own methods.
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod method = meta->method(i);
                if (method.methodType() == QMetaMethod::Signal && method.name() == name)
                    spies.push_back(std::make_unique<QSignalSpy>(m_client.get(), method));
            }
        }
        // Each name must match exactly one signal; an overload or a renamed signal changes the
        // count.
        QCOMPARE(int(spies.size()), watched.size());
        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));

        invoke(m_client.get(), op);
        QVERIFY(waitForReplies(m_client.get()));
        for (int i = 0; i < watched.size(); ++i)
            QCOMPARE(qMakePair(watched.at(i), spies.at(i)->count()), qMakePair(watched.at(i), watched.at(i) == signal ? 1 : 0));
    }

    void replyPayloads()
    {
        QSignalSpy agentInfo(m_client.get(), &DSocketClient::initCustomerInfo);
        QSignalSpy robot(m_client.get(), &DSocketClient::robotSessionData);
        QSignalSpy accepted(m_client.get(), &DSocketClient::turnToAgentSuccess);
        QSignalSpy refused(m_client.get(), &DSocketClient::turnToAgentFault);
        QSignalSpy ticket(m_client.get(), &DSocketClient::ticketComplete);

        invoke(m_client.get(), QStringLiteral("agentinfo"));
        invoke(m_client.get(), QStringLiteral("urobot_session"));
        invoke(m_client.get(), QStringLiteral("turn_agent"));
        invoke(m_client.get(), QStringLiteral("createticker"));
        // All four run at once; each signal is matched to its own reply afterwards by route.
        QVERIFY(waitForReplies(m_client.get(), 4));

        const auto reply = [this](const QString &path) {
            return m_server->request(path).value(QStringLiteral("reply")).toObject();
        };
        QCOMPARE(agentInfo.count(), 1);
        QCOMPARE(agentInfo.at(0).at(0).toByteArray(),
                 JsonText::normalized(reply(QStringLiteral("/api/agentinfo")).value(QStringLiteral("value")).toObject()));
        QCOMPARE(robot.count(), 1);
        QCOMPARE(robot.at(0).at(0).toByteArray(),
                 JsonText::normalized(
                     reply(QStringLiteral("/im/v1/urobot_session")).value(QStringLiteral("assign_info")).toObject()));
        QCOMPARE(accepted.count(), 1);
        // A successful hand-over passes on the whole reply, indented.
        QCOMPARE(accepted.at(0).at(0).toByteArray(), JsonText::indented(reply(QStringLiteral("/im/v1/turn_agent"))));
        QCOMPARE(ticket.count(), 1);
        const int ticketId = reply(QStringLiteral("/api/createticker")).value(QStringLiteral("ticket_id")).toInt();
        QVERIFY(ticketId > 0);
        // The ticket id arrives as a number, not as text.
        QCOMPARE(ticket.at(0).at(0).toLongLong(), qlonglong(ticketId));

        // The reset clears the log and the faults before the refusing cases are set up.
        QVERIFY(m_server->reset());
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"turn_agent": "busy"})").object()));
        // The test relies on the second `setFaults` keeping the `turn_agent` setting made by the
        // first.
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(
                                        R"({"routes": {"/api/createticker": {"code": 1001}}})").object()));
        invoke(m_client.get(), QStringLiteral("turn_agent"));
        invoke(m_client.get(), QStringLiteral("createticker"));
        QVERIFY(waitForReplies(m_client.get(), 2));
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toInt(), 2001);
        // A refused hand-over carries its code and the server's status text.
        QCOMPARE(refused.at(0).at(1).toString(), QStringLiteral("busy"));
        QCOMPARE(ticket.count(), 2);
        // The second `ticketComplete` comes from the refused ticket and carries 0.
        QCOMPARE(ticket.at(1).at(0).toLongLong(), 0);
    }

    void sendTicket_partsAsServerReceived()
    {
        TssTest::ScopedTempDir dir;
        QByteArray picture(3000, Qt::Uninitialized);
        // A repeatable byte pattern: `char(i * 7)` wraps, so the file holds non-text bytes.
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 7);
        const QByteArray notes("free text, not a picture\n");
        QVERIFY(dir.writeFile(QStringLiteral("shots/screen.png"), picture));
        QVERIFY(dir.writeFile(QStringLiteral("\u65e5\u5fd7 notes.txt"), notes));
        QVERIFY(dir.writeFile(QStringLiteral("say\"hi\".txt"), "q"));
        // The list holds one missing file and names with non-ASCII characters, a blank and quotes,
        // in this order.
        const QStringList files{dir.filePath(QStringLiteral("shots/screen.png")),
                                dir.filePath(QStringLiteral("missing.jpg")),
                                dir.filePath(QStringLiteral("\u65e5\u5fd7 notes.txt")),
                                dir.filePath(QStringLiteral("say\"hi\".txt"))};

        QSignalSpy ticket(m_client.get(), &DSocketClient::ticketComplete);
        QSignalSpy progress(m_client.get(), &DSocketClient::updateProgress);
        QSignalSpy failed(m_client.get(), &DSocketClient::postFaild);
        // An unreadable attachment is left out; the ticket still goes.
        QTest::ignoreMessage(QtWarningMsg, "open file failed");
        m_client->sendTicket(QStringLiteral("ignored"), kTicker, kCategory, files);
        QVERIFY(waitForReplies(m_client.get()));
        QCOMPARE(ticket.count(), 1);
        QVERIFY(ticket.at(0).at(0).toLongLong() > 0);
        QVERIFY(failed.isEmpty());
        QVERIFY(!progress.isEmpty());
        // The last progress value reported is the text "1".
        QCOMPARE(progress.last().at(0).toString(), QStringLiteral("1"));

        const QJsonObject entry = m_server->request(QStringLiteral("/api/createticker"));
        // The ticket post carries its own timestamp, one below the value logged for the other
        // requests.
        QCOMPARE(entry.value(QStringLiteral("timestamp")).toString(), QStringLiteral("4294967294"));
        QVERIFY(entry.value(QStringLiteral("sign_valid")).toBool());
        QVERIFY(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Content-Type")).toString()
                    .startsWith(QStringLiteral("multipart/form-data; boundary=")));

        const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
        // Five parts: `ticker`, `category`, and three uploads; the missing file left no part.
        QCOMPARE(parts.size(), 5);
        const QJsonObject tickerPart = parts.at(0).toObject();
        QCOMPARE(tickerPart.value(QStringLiteral("name")).toString(), QStringLiteral("ticker"));
        QCOMPARE(tickerPart.value(QStringLiteral("content_disposition")).toString(),
                 QStringLiteral("form-data; name=\"ticker\""));
        QCOMPARE(tickerPart.value(QStringLiteral("value")).toString().toUtf8(), kTicker);
        // Text parts carry no content type, whichever way the server logs its absence.
        QVERIFY(tickerPart.value(QStringLiteral("content_type")).toString().isEmpty()
                || tickerPart.value(QStringLiteral("content_type")).isNull());
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("category"));
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("value")).toString().toUtf8(), kCategory);

        const QList<QJsonObject> uploads = partsNamed(entry, QStringLiteral("uploadfiles"));
        QCOMPARE(uploads.size(), 3);
        // Only the base name is sent; non-ASCII characters stay as they are, while quotes become
        // `%22`.
        const QStringList names{QStringLiteral("screen.png"), QStringLiteral("\u65e5\u5fd7 notes.txt"),
                                QStringLiteral("say%22hi%22.txt")};
        const QList<QByteArray> contents{picture, notes, "q"};
        for (int i = 0; i < uploads.size(); ++i) {
            QCOMPARE(uploads.at(i).value(QStringLiteral("filename")).toString(), names.at(i));
            // Every attachment goes as a JPEG, whatever it holds.
            QCOMPARE(uploads.at(i).value(QStringLiteral("content_type")).toString(), QStringLiteral("image/jpeg"));
            // The server received each file's bytes unchanged.
            QCOMPARE(uploads.at(i).value(QStringLiteral("sha256")).toString(), sha256Hex(contents.at(i)));
        }
        // The quote in the last name stayed inside its parameter.
        QCOMPARE(uploads.at(2).value(QStringLiteral("content_disposition")).toString(),
                 QStringLiteral("form-data; name=\"uploadfiles\"; filename=\"say%22hi%22.txt\""));

        const QJsonObject stored = m_server->ticket(ticket.at(0).at(0).toLongLong());
        // The stored ticket holds the same three attachments.
        QCOMPARE(stored.value(QStringLiteral("attachments")).toArray().size(), 3);
    }

    // Each ticket's own reply ends it once, with the reason it has no id;
    // the network layer never sends it a second time by itself.
    void ticketOutcome_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<bool>("bodySent");
        QTest::addColumn<int>("stored");

        // `stored` is how many tickets the server added. `bodySent` is only compared where
        // `ticketOutcome` checks it.
        QTest::newRow("answered") << QByteArray("{}") << int(TicketUpload::NoFailure) << 200 << true << 1;
        QTest::newRow("refused") << QByteArray(R"({"code": 1001})") << int(TicketUpload::Refused) << 200 << true << 0;
        QTest::newRow("500") << QByteArray(R"({"status": 500, "body": "raw", "raw": "Internal Server Error"})")
                             << int(TicketUpload::HttpError) << 500 << false << 0;
        // A 200 whose body is not JSON, or is empty, counts as a bad answer, not a success.
        QTest::newRow("not json") << QByteArray(R"({"body": "nonjson"})") << int(TicketUpload::BadAnswer) << 200
                                  << false << 0;
        QTest::newRow("empty") << QByteArray(R"({"body": "empty"})") << int(TicketUpload::BadAnswer) << 200 << false
                               << 0;
        // The server read part of the body and went: nothing stored, and the
        // ticket is not sent again.
        QTest::newRow("cut off mid-upload") << QByteArray(R"({"drop_after_bytes": 262144})")
                                            << int(TicketUpload::ConnectionLost) << 0 << false << 0;
        // Stored, then gone before answering: sending it again would store
        // a second ticket.
        QTest::newRow("stored, then dropped") << QByteArray(R"({"drop_after_handler": true})")
                                              << int(TicketUpload::ConnectionLost) << 0 << true << 1;
    }

    void ticketOutcome()
    {
        QFETCH(QByteArray, rule);
        QFETCH(int, failure);
        QFETCH(int, httpStatus);
        QFETCH(bool, bodySent);
        QFETCH(int, stored);

        TssTest::ScopedTempDir dir;
        // Large enough that the body is still on its way when the server cuts.
        QVERIFY(dir.writeFile(QStringLiteral("big.jpg"), QByteArray(4 << 20, 'x')));
        QJsonObject route = QJsonDocument::fromJson(rule).object();
        // The rule applies to a single request. A second sending would meet the normal route and
        // show up as an extra request or stored ticket.
        route.insert(QStringLiteral("count"), 1);
        QVERIFY(m_server->setFaults(QJsonObject{{QStringLiteral("routes"),
                                                 QJsonObject{{QStringLiteral("/api/createticker"), route}}}}));
        const QList<qint64> before = m_server->tickets();

        QSignalSpy finished(m_client.get(), &DSocketClient::ticketFinished);
        m_client->sendTicket(QString(), kTicker, kCategory, {dir.filePath(QStringLiteral("big.jpg"))});
        QVERIFY(finished.wait(15000));
        // The first element is a per-client sequence number: 1 for the first ticket of a fresh
        // client.
        QCOMPARE(finished.at(0).at(0).toULongLong(), quint64(1));
        QCOMPARE(finished.at(0).at(2).toInt(), failure);
        QCOMPARE(finished.at(0).at(3).toInt(), httpStatus);
        // `bodySent` is only defined for a clean answer and for a lost connection.
        if (failure == TicketUpload::ConnectionLost || failure == TicketUpload::NoFailure)
            QCOMPARE(finished.at(0).at(4).toBool(), bodySent);
        // The ticket id is non-zero exactly when there was no failure.
        QCOMPARE(finished.at(0).at(1).toLongLong() != 0, failure == TicketUpload::NoFailure);

        // Time for a second sending to arrive, would there be one.
        QTest::qWait(700);
        QCOMPARE(finished.count(), 1);
        // The zero timeout reads the log as it stands after the 700 ms wait.
        QCOMPARE(m_server->requests(QStringLiteral("/api/createticker"), 1, 0).size(), 1);
        QCOMPARE(m_server->tickets().size() - before.size(), stored);
    }

    void ticketOutcome_largeIdsExactAndNumbered()
    {
        // The server hands out ticket ids from this value upwards, so both tickets get ids above
        // it.
        QVERIFY(m_server->setFaults(QJsonObject{{QStringLiteral("ticket_id_floor"), 16777217}}));
        QSignalSpy finished(m_client.get(), &DSocketClient::ticketFinished);
        QSignalSpy complete(m_client.get(), &DSocketClient::ticketComplete);
        m_client->sendTicket(QString(), kTicker, kCategory, {});
        QVERIFY(finished.wait(10000));
        m_client->sendTicket(QString(), kTicker, kCategory, {});
        QVERIFY(finished.wait(10000));
        // Ids this large come through `ticketFinished` exactly.
        QCOMPARE(finished.at(0).at(1).toLongLong(), Q_INT64_C(16777217));
        // The second ticket of the same client is numbered 2 and gets the next id.
        QCOMPARE(finished.at(1).at(0).toULongLong(), quint64(2));
        QCOMPARE(finished.at(1).at(1).toLongLong(), Q_INT64_C(16777218));
        // `ticketComplete` carries the same exact id.
        QCOMPARE(complete.at(0).at(0).toLongLong(), Q_INT64_C(16777217));
    }

    void postFaild_whenTheUploadMakesNoProgress()
    {
        // A configured (https) server that accepts the connection and never
        // answers: the TLS handshake never ends, so no byte of the ticket
        // leaves. A plain server that takes the upload but never answers is
        // the other case: progress stops the timer, no failure is reported.
        const quint16 silentPort = m_server->blackhole();
        // 0 would mean no silent listener could be set up.
        QVERIFY(silentPort != 0);
        // The configured address makes `stalled` use https towards the silent port.
        QVERIFY(useConfiguredServer(QStringLiteral("127.0.0.1"), QString::number(silentPort)));
        DSocketClient stalled;
        QVERIFY(!stalled.plainTransport());
        // The hang applies to the loopback server, which only `m_client` talks to.
        QVERIFY(m_server->setFaults(
            QJsonDocument::fromJson(R"({"routes": {"/api/createticker": {"hang": true}}})").object()));

        QSignalSpy stalledFailed(&stalled, &DSocketClient::postFaild);
        QSignalSpy stalledTicket(&stalled, &DSocketClient::ticketComplete);
        QSignalSpy uploadedFailed(m_client.get(), &DSocketClient::postFaild);
        QSignalSpy uploadedProgress(m_client.get(), &DSocketClient::updateProgress);
        QElapsedTimer clock;
        clock.start();
        stalled.sendTicket(QStringLiteral("demo"), kTicker, kCategory, {});
        // Both tickets start together, so one wait covers both.
        m_client->sendTicket(QStringLiteral("demo"), kTicker, kCategory, {});

        QVERIFY(stalledFailed.wait(8000));
        // The no-progress timer runs about five seconds; 4900 ms allows for timer granularity.
        QVERIFY2(clock.elapsed() >= 4900, qPrintable(QString::number(clock.elapsed())));
        // The real server did receive the ticket and is holding it unanswered.
        QCOMPARE(m_server->request(QStringLiteral("/api/createticker")).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("hung"));
        // A short extra wait lets any second failure report arrive before the count is checked.
        QTest::qWait(300);
        QCOMPARE(stalledFailed.count(), 1);
        QVERIFY(stalledTicket.isEmpty());
        QVERIFY(!uploadedProgress.isEmpty());
        // The upload that made progress is not reported as failed, although it never got an
        // answer.
        QVERIFY(uploadedFailed.isEmpty());
    }

    void uploadFile_postsFileAndMessageId()
    {
        TssTest::ScopedTempDir dir;
        const QByteArray content("%PDF-1.4 a small file for the agent\n");
        QVERIFY(dir.writeFile(QStringLiteral("report \u62a5\u544a.pdf"), content));

        QSignalSpy uploaded(m_client.get(), &DSocketClient::uploadFileRet);
        // `createuser` first, so the upload is signed with a token rather than an empty name.
        invoke(m_client.get(), QStringLiteral("createuser"));
        QVERIFY(waitForReplies(m_client.get()));
        m_client->uploadFile(dir.filePath(QStringLiteral("report \u62a5\u544a.pdf")), QStringLiteral("msg-42"));
        QVERIFY(waitForReplies(m_client.get()));

        const QJsonObject entry = m_server->request(QStringLiteral("/im/v1/uploadfile"));
        QCOMPARE(entry.value(QStringLiteral("uname")).toString(), m_client->openApiToken());
        QVERIFY(entry.value(QStringLiteral("sign_valid")).toBool());
        const QJsonArray parts = entry.value(QStringLiteral("parts")).toArray();
        // Two parts: the file first, then the message id as `text/plain`.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("uploadfile"));
        QCOMPARE(parts.at(0).toObject().value(QStringLiteral("filename")).toString(),
                 QStringLiteral("report \u62a5\u544a.pdf"));
        QCOMPARE(parts.at(0).toObject().value(QStringLiteral("sha256")).toString(), sha256Hex(content));
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("message_id"));
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("content_type")).toString(), QStringLiteral("text/plain"));
        QCOMPARE(parts.at(1).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("msg-42"));

        QCOMPARE(uploaded.count(), 1);
        // The first argument is the download base, `httpBase()` plus `/im/v1/dl`, not the upload
        // address.
        QCOMPARE(uploaded.at(0).at(0).toString(), m_client->httpBase() + QStringLiteral("/im/v1/dl"));
        const QJsonObject body = QJsonDocument::fromJson(uploaded.at(0).at(1).toByteArray()).object();
        // The second argument is the server's reply, re-parsed equal.
        QCOMPARE(body, entry.value(QStringLiteral("reply")).toObject());
        QCOMPARE(body.value(QStringLiteral("message_id")).toString(), QStringLiteral("msg-42"));
    }

    void uploadFile_unreadableOrEmptyPathSendsNothing()
    {
        QSignalSpy failed(m_client.get(), &DSocketClient::uploadFileFailed);
        m_client->uploadFile(QString(), QStringLiteral("m1"));
        m_client->uploadFile(QStringLiteral("/nonexistent/file.png"), QStringLiteral("m2"));
        // An ordinary request gives `waitForReplies` something to finish on, leaving time for a
        // wrong upload to reach the server.
        m_client->getSupportWebUrl(m_client->getSendUrlInfo());
        QVERIFY(waitForReplies(m_client.get()));
        QVERIFY(m_server->requests(QStringLiteral("/im/v1/uploadfile"), 1, 0).isEmpty());
        // The unreadable file is told at once; an empty path was no upload.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("m2"));
    }

    // Every way an upload can end without its answer is told, for its own
    // message, and other replies failing meanwhile tell nothing of it.
    void uploadFile_failureToldForItsMessage_data()
    {
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<bool>("answered");
        QTest::newRow("answered") << QByteArray("{}") << true;
        QTest::newRow("HTTP 500") << QByteArray(R"({"routes": {"/im/v1/uploadfile": {"status": 500}}})") << false;
        QTest::newRow("empty body") << QByteArray(R"({"routes": {"/im/v1/uploadfile": {"body": "empty"}}})")
                                    << false;
        QTest::newRow("not JSON") << QByteArray(R"({"routes": {"/im/v1/uploadfile": {"body": "nonjson"}}})")
                                  << false;
        // The raw body is JSON with code 4001, a refusal carried in an HTTP 200 answer.
        QTest::newRow("refused by code")
            << QByteArray("{\"routes\": {\"/im/v1/uploadfile\": {\"body\": \"raw\", \"raw\": \"{\\\"code\\\": 4001}\","
                          " \"content_type\": \"application/json\"}}}")
            << false;
        QTest::newRow("cut off mid-body")
            << QByteArray(R"({"routes": {"/im/v1/uploadfile": {"drop_after_bytes": 1024}}})") << false;
    }
    void uploadFile_failureToldForItsMessage()
    {
        QFETCH(QByteArray, faults);
        QFETCH(bool, answered);
        TssTest::ScopedTempDir dir;
        // 256 KiB, so the 1024-byte cut happens while the body is still being sent.
        QVERIFY(dir.writeFile(QStringLiteral("notes.txt"), QByteArray(256 * 1024, 'n')));
        invoke(m_client.get(), QStringLiteral("createuser"));
        QVERIFY(waitForReplies(m_client.get()));
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(faults).object()));

        QSignalSpy uploaded(m_client.get(), &DSocketClient::uploadFileRet);
        QSignalSpy failed(m_client.get(), &DSocketClient::uploadFileFailed);
        m_client->uploadFile(dir.filePath(QStringLiteral("notes.txt")), QStringLiteral("msg-7"));
        // A second, healthy request runs alongside the upload; its reply must not be taken as the
        // upload's answer or failure.
        m_client->getSupportWebUrl(m_client->getSendUrlInfo());
        QVERIFY(waitForReplies(m_client.get(), 2));

        QCOMPARE(uploaded.count(), answered ? 1 : 0);
        QCOMPARE(failed.count(), answered ? 0 : 1);
        // The failure names the upload's own message id.
        if (!answered)
            QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("msg-7"));
    }

    void avatar_data()
    {
        QTest::addColumn<QString>("source");   // "server", "file", "empty"
        QTest::addColumn<bool>("picture");

        QTest::newRow("picture from the server") << "server" << true;
        QTest::newRow("local picture by its path") << "file" << true;
        QTest::newRow("empty body") << "empty" << false;
    }

    void avatar()
    {
        QFETCH(QString, source);
        QFETCH(bool, picture);

        TssTest::ScopedTempDir dir;
        // By default the avatar comes from the server's static path; the other sources replace or
        // fault this address.
        QString url = m_client->httpBase() + QStringLiteral("/static/avatar/user.png");
        if (source == QLatin1String("file")) {
            QImage image(8, 6, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            // A local file path is used in place of a URL.
            url = dir.filePath(QStringLiteral("me.png"));
            QVERIFY(image.save(url));
        } else if (source == QLatin1String("empty")) {
            QVERIFY(m_server->setFaults(QJsonDocument::fromJson(
                                            R"({"routes": {"/static/avatar/user.png": {"body": "empty"}}})").object()));
        }
        QSignalSpy pixmap(m_client.get(), &DSocketClient::avatarPixmap);
        QSignalSpy unlock(m_client.get(), &DSocketClient::unlockConsultation);
        m_client->onGetUserAvatar(url);
        QVERIFY(waitForReplies(m_client.get()));
        QCOMPARE(pixmap.count(), picture ? 1 : 0);
        // Without a picture, the client unlocks the consultation instead of sending an avatar.
        QCOMPARE(unlock.count(), picture ? 0 : 1);
        if (picture)
            QVERIFY(!pixmap.at(0).at(0).value<QPixmap>().isNull());
    }

    // As the main window uses it: moved into a worker thread, reached only
    // through queued calls, answering through queued signals.
    void workerThread_queuedRoundTrip()
    {
        auto *client = new DSocketClient(m_server->host(), m_server->portText());
        auto *thread = new QThread;
        client->moveToThread(thread);
        // Deleting the client on the thread's `finished` signal destroys it in its own thread.
        connect(thread, &QThread::finished, client, &QObject::deleteLater);
        thread->start();

        QObject receiver;
        QList<QThread *> deliveredIn;
        QByteArray agents;
        QString webUrl;
        // `receiver` lives in the test thread, so the signal is queued and the lambda runs there;
        // `deliveredIn` records where it ran.
        connect(client, &DSocketClient::customerInfo, &receiver, [&](const QByteArray &data) {
            deliveredIn << QThread::currentThread();
            agents = data;
        });
        connect(client, &DSocketClient::initSupportWebUrl, &receiver, [&](const QString &url) {
            deliveredIn << QThread::currentThread();
            webUrl = url;
        });
        QSignalSpy treeChanged(Devicetree::instance(), &Devicetree::updataDeviceTreeCombox);
        // The client belongs to the worker thread, so it is reached only through a queued call.
        QMetaObject::invokeMethod(client, &DSocketClient::getAllMessages, Qt::QueuedConnection);

        QTRY_VERIFY_WITH_TIMEOUT(!agents.isEmpty() && !webUrl.isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(treeChanged.count(), 1, 10000);
        // Both answers were delivered in the test thread.
        QCOMPARE(deliveredIn, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));
        QVERIFY(!Devicetree::instance()->topNames().isEmpty());

        // The guard turns null once the client is deleted, without touching a freed object.
        QPointer<DSocketClient> guard(client);
        thread->quit();
        QVERIFY(thread->wait(10000));
        // Flushing pending deferred deletes means the guard check does not depend on timing.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        // The thread is deleted only after `wait()` confirms it has stopped.
        delete thread;
    }
};

QTEST_MAIN(DSocketClientHttpTest)
#include "dsocketclient_http_test.moc"
