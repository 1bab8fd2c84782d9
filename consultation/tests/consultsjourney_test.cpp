// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/messageconsultation.h"

#include "consultation/ticketrecord.h"
#include "htk/lineedit.h"
#include "htk/textedit.h"
#include "server/dnetstate.h"
#include "server/dsocketclient.h"
#include "server/tests/testsupportserver.h"
#include "supportdata/devicetree.h"
#include "testing/support/fakeservices.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QThread>
#include <QtTest>

#include <memory>

/*
 * Journeys of a consultation: the real form, the real API client in its own
 * thread (as the main window runs it) and the reference server with one
 * fault injected. Each ends with what the user sees (the message, the form,
 * what it kept) and with the server's stored tickets next to the record of
 * sent tickets kept on this computer: a ticket the server stored without
 * answering is there as unconfirmed (no number), one that did not leave
 * whole is not there at all.
 */
class ConsultsJourneyTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void submission_data();
    void submission();
    void otherRequestFails_ticketStaysLocked_oneTicket();
    void freshInstall_formFetchesCategories();

private:
    // The client in a thread of its own, wired as the main window wires it.
    void startClient(Devicetree *store);
    void stopClient();
    void showPage(Devicetree *store);
    void fillForm();
    // Submits and waits for the outcome; false when it does not come.
    bool submitAndWait(int timeoutMs);
    QList<qint64> recordedIds() const;
    QString writeFile(const QString &name, qint64 size);

    std::unique_ptr<TestSupportServer> m_server;
    std::unique_ptr<MessageConsultation> m_page;
    DSocketClient *m_client = nullptr;
    QThread *m_thread = nullptr;
    QStringList m_warnings;
    TssTest::ScopedTempDir m_dir;
};

void ConsultsJourneyTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(TssTest::FakeServices::available());
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
    m_server = std::make_unique<TestSupportServer>();
    QVERIFY(m_server->start());
    // The shared network state points at the reference server before any client is built.
    DNetState::instance()->setServer(m_server->host(), m_server->portText());
    // Languages are set before the device tree is parsed into the shared instance used by most
    // tests.
    Devicetree::instance()->setUiLanguages({QStringLiteral("en-US")});
    QFile tree(TssTest::sourceDir() + QStringLiteral("/supportserver/data/devicetree.json"));
    QVERIFY(tree.open(QIODevice::ReadOnly));
    Devicetree::instance()->parseDeviceTree(tree.readAll());
    // The record file lives in the temporary directory, and init deletes it before every test, so
    // recordedIds starts empty.
    TicketRecord::setPath(m_dir.filePath(QStringLiteral("submitted_tickets.json")));
}

void ConsultsJourneyTest::init()
{
    // Server state and faults are reset per test, and captured warnings cleared.
    QVERIFY(m_server->reset());
    QFile::remove(TicketRecord::path());
    m_warnings.clear();
}

void ConsultsJourneyTest::cleanup()
{
    // The page goes first, then the client thread.
    m_page.reset();
    stopClient();
}

void ConsultsJourneyTest::startClient(Devicetree *store)
{
    // Built without a parent so it can move to the thread; it is deleted by deleteLater in its own
    // thread once the thread finishes.
    m_client = new DSocketClient(m_server->host(), m_server->portText(), nullptr, nullptr, store);
    m_thread = new QThread;
    m_client->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_client, &QObject::deleteLater);
    m_thread->start();
}

void ConsultsJourneyTest::stopClient()
{
    // Nothing to stop when no client was started, or when a test already stopped it, as
    // freshInstall does before cleanup runs.
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // Only the pointer is cleared; deleting the client is left to the deleteLater wired in
    // startClient.
    m_client = nullptr;
}

void ConsultsJourneyTest::showPage(Devicetree *store)
{
    startClient(store);
    m_page = std::make_unique<MessageConsultation>(store);
    // Warnings are collected instead of shown, one entry each, so tests can count and read them.
    m_page->setWarningPresenter([this](const QString &message) { m_warnings << message; });
    MessageConsultation *page = m_page.get();
    connect(store, &Devicetree::updataDeviceTreeCombox, page, &MessageConsultation::updateComboBox);
    // The client lives in another thread, so these connections are queued both ways.
    connect(m_client, &DSocketClient::ticketFinished, page, &MessageConsultation::ticketFinished);
    connect(m_client, &DSocketClient::postFaild, page, &MessageConsultation::postFailed);
    connect(page, &MessageConsultation::deviceTreeWanted, m_client, &DSocketClient::getAllMessages);
    connect(page, &MessageConsultation::signalTicket, m_client, &DSocketClient::sendTicket);
    connect(page, &MessageConsultation::cancelTicket, m_client, &DSocketClient::cancelTicket);
    connect(m_client, &DSocketClient::ticketUploadProgress, page, &MessageConsultation::updateUploadProgress);
    // The main window's slotUnlockConsultation.
    connect(m_client, &DSocketClient::unlockConsultation, page, &MessageConsultation::unlockConsultation);
    m_page->resize(620, 580);
    m_page->show();
}

void ConsultsJourneyTest::fillForm()
{
    m_page->titleEdit()->setText(QStringLiteral("Black screen"));
    m_page->contentEdit()->setPlainText(QStringLiteral("After resume the screen stays black."));
    m_page->emailEdit()->setText(QStringLiteral("alice@example.org"));
}

bool ConsultsJourneyTest::submitAndWait(int timeoutMs)
{
    // The spy is made before the click so an early unlock is not missed; if the click does not
    // start a submission, false comes back at once without waiting.
    QSignalSpy unlocked(m_page->submission(), &TicketSubmission::unlocked);
    m_page->submitButton()->click();
    if (!m_page->isSubmitting())
        return false;
    return unlocked.wait(timeoutMs);
}

QList<qint64> ConsultsJourneyTest::recordedIds() const
{
    QList<qint64> ids;
    for (const TicketRecord::Entry &entry : TicketRecord::entries())
        ids << entry.ticketId;
    return ids;
}

QString ConsultsJourneyTest::writeFile(const QString &name, qint64 size)
{
    // Bytes follow i * 31 + 7 cut to a char, so the file is not all zeros; up to 8 MiB fits the
    // int cast. An empty path comes back when writing fails.
    QByteArray data(int(size), Qt::Uninitialized);
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 31 + 7);
    return m_dir.writeFile(name, data) ? m_dir.filePath(name) : QString();
}

void ConsultsJourneyTest::submission_data()
{
    QTest::addColumn<QByteArray>("faults");
    QTest::addColumn<int>("attachmentMiB");
    QTest::addColumn<int>("watchdogMs");
    QTest::addColumn<QString>("message");  // empty: filed
    QTest::addColumn<int>("storedOnServer");
    QTest::addColumn<qint64>("ticketId");  // 0: any
    QTest::addColumn<bool>("unconfirmed"); // failed, but recorded without a number

    // No faults: one attachment of 1 MiB, filed, one ticket stored.
    QTest::newRow("filed") << QByteArray("{}") << 1 << 60000 << QString() << 1 << qint64(0) << false;
    QTest::newRow("500: told, input kept")
        << QByteArray(R"({"routes": {"/api/createticker": {"status": 500, "body": "raw", "raw": "Internal Server Error"}}})")
        << 1 << 60000 << QStringLiteral("error 500") << 0 << qint64(0) << false;
    // The server never answers and nothing is attached; the 3 s busy timeout fires well inside the
    // 45 s wait, and its message is expected.
    QTest::newRow("hang: the watchdog tells")
        << QByteArray(R"({"routes": {"/api/createticker": {"hang": true}}})") << 0 << 3000
        << QStringLiteral("did not answer in time") << 0 << qint64(0) << false;
    // The connection is cut after 1048576 bytes of an 8 MiB upload, so the server stores nothing
    // and the record stays empty.
    QTest::newRow("dropped mid-upload: not filed, not sent again")
        << QByteArray(R"({"routes": {"/api/createticker": {"drop_after_bytes": 1048576}}})") << 8 << 60000
        << QStringLiteral("so it was not filed") << 0 << qint64(0) << false;
    // The server has the ticket, the program cannot know its number: it
    // says so, the ticket is not sent a second time, and what left is on
    // record without a number.
    QTest::newRow("stored, then dropped: one ticket, outcome unknown")
        << QByteArray(R"({"routes": {"/api/createticker": {"drop_after_handler": true}}})") << 1 << 60000
        << QStringLiteral("not known whether your ticket was filed") << 1 << qint64(0) << true;
    // The 30 s delay is shorter than both the 60 s watchdog and the 45 s wait in submission, so
    // the ticket must still be filed.
    QTest::newRow("answer after 30 s, 8 MiB attached")
        << QByteArray(R"({"routes": {"/api/createticker": {"answer_delay_ms": 30000}}})") << 8 << 60000 << QString()
        << 1 << qint64(0) << false;
    // The server's first id becomes 2^24 + 1, and ticketSubmitted must carry it unchanged.
    QTest::newRow("id above 2^24 kept exact") << QByteArray(R"({"ticket_id_floor": 16777217})") << 0 << 60000
                                              << QString() << 1 << qint64(16777217) << false;
}

void ConsultsJourneyTest::submission()
{
    QFETCH(QByteArray, faults);
    QFETCH(int, attachmentMiB);
    QFETCH(int, watchdogMs);
    QFETCH(QString, message);
    QFETCH(int, storedOnServer);
    QFETCH(qint64, ticketId);
    QFETCH(bool, unconfirmed);

    showPage(Devicetree::instance());
    // The watchdog is set before anything is sent; each row brings its own.
    m_page->setBusyTimeout(watchdogMs);
    QStringList attachments;
    if (attachmentMiB > 0) {
        // attachmentMiB << 20 gives the byte count: 1 gives 1048576, 8 gives 8388608.
        attachments << writeFile(QStringLiteral("screen.png"), qint64(attachmentMiB) << 20);
        m_page->appendEnclosures(attachments);
        QCOMPARE(m_page->filePathLists(), attachments);
    }
    fillForm();
    // Faults are applied after the form is filled and just before submitting; before holds the ids
    // already stored, so only this test's tickets are counted.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(faults).object()));
    const QList<qint64> before = m_server->tickets();
    QSignalSpy filed(m_page.get(), &MessageConsultation::ticketSubmitted);

    // Either way the page must unlock and the submit button come back.
    QVERIFY(submitAndWait(45000));
    QVERIFY(!m_page->isSubmitting());
    QVERIFY(m_page->submitButton()->isEnabled());

    // Time for a ticket sent again by itself to arrive, would there be one.
    QTest::qWait(500);
    QList<qint64> stored = m_server->tickets();
    for (qint64 id : before)
        stored.removeOne(id);
    QCOMPARE(stored.size(), storedOnServer);
    // Every row expects exactly one ticket request, so no ticket is ever sent a second time.
    QCOMPARE(m_server->requests(QStringLiteral("/api/createticker"), 1, 0).size(), 1);

    // An empty message means success: no warning, one ticketSubmitted, the form cleared, and the
    // record matching the stored ids with the server's size and hash of the first file.
    if (message.isEmpty()) {
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(QLatin1Char('\n'))));
        QCOMPARE(filed.count(), 1);
        QVERIFY(m_page->titleEdit()->text().isEmpty());
        QVERIFY(m_page->filePathLists().isEmpty());
        if (ticketId != 0)
            QCOMPARE(filed.at(0).at(0).toLongLong(), ticketId);
        // What the server stored is what this computer keeps.
        QCOMPARE(recordedIds(), stored);
        const TicketRecord::Entry entry = TicketRecord::entries().value(0);
        QCOMPARE(entry.title, QStringLiteral("Black screen"));
        QCOMPARE(entry.files.size(), attachments.size());
        if (!attachments.isEmpty()) {
            const QJsonObject ticket = m_server->ticket(stored.value(0));
            const QJsonObject part = ticket.value(QStringLiteral("attachments")).toArray().at(0).toObject();
            QCOMPARE(entry.files.at(0).sha256, part.value(QStringLiteral("sha256")).toString());
            QCOMPARE(entry.files.at(0).size, part.value(QStringLiteral("size")).toVariant().toLongLong());
        }
        return;
    }
    // Failure: exactly one warning with the row's text, and the title, e-mail and attachment list
    // all kept.
    QCOMPARE(filed.count(), 0);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings.at(0).contains(message), qPrintable(m_warnings.at(0)));
    // Nothing the user wrote or attached is lost.
    QCOMPARE(m_page->titleEdit()->text(), QStringLiteral("Black screen"));
    QCOMPARE(m_page->emailEdit()->text(), QStringLiteral("alice@example.org"));
    QCOMPARE(m_page->filePathLists(), attachments);
    // Rows not marked unconfirmed must leave no record at all.
    if (!unconfirmed) {
        QVERIFY(TicketRecord::entries().isEmpty());
        return;
    }
    // Exactly the ticket the server stored, without its number.
    QVERIFY(m_warnings.at(0).contains(QStringLiteral("\"My tickets\"")));
    const QList<TicketRecord::Entry> entries = TicketRecord::entries();
    QCOMPARE(entries.size(), 1);
    const TicketRecord::Entry &entry = entries.at(0);
    QVERIFY(entry.isUnconfirmed());
    QCOMPARE(entry.ticketId, 0);
    // Recorded at send time, within 120 s of now.
    QVERIFY(qAbs(entry.time.secsTo(QDateTime::currentDateTimeUtc())) < 120);
    const QJsonObject ticket = m_server->ticket(stored.value(0));
    // The record's title is checked against the subject the server stored under "ticker".
    QCOMPARE(entry.title, ticket.value(QStringLiteral("ticker")).toObject().value(QStringLiteral("subject")).toString());
    QCOMPARE(entry.title, QStringLiteral("Black screen"));
    QVERIFY(!entry.categoryText().isEmpty());
    const QJsonArray parts = ticket.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(entry.files.size(), parts.size());
    QCOMPARE(entry.files.size(), attachments.size());
    // Files are compared by position with the server's parts: name, size and hash.
    for (int i = 0; i < parts.size(); ++i) {
        const QJsonObject part = parts.at(i).toObject();
        QCOMPARE(entry.files.at(i).name, part.value(QStringLiteral("filename")).toString());
        QCOMPARE(entry.files.at(i).size, part.value(QStringLiteral("size")).toVariant().toLongLong());
        QCOMPARE(entry.files.at(i).sha256, part.value(QStringLiteral("sha256")).toString());
    }
}

void ConsultsJourneyTest::otherRequestFails_ticketStaysLocked_oneTicket()
{
    showPage(Devicetree::instance());
    fillForm();
    // The ticket's answer is held 2.5 s while the robot-session request fails with 500, which
    // makes the client emit unlockConsultation.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(
                                    R"({"routes": {"/api/createticker": {"answer_delay_ms": 2500},
                                                   "/im/v1/urobot_session": {"status": 500}}})")
                                    .object()));
    const QList<qint64> before = m_server->tickets();
    QSignalSpy filed(m_page.get(), &MessageConsultation::ticketSubmitted);
    QSignalSpy failedElsewhere(m_client, &DSocketClient::unlockConsultation);
    m_page->submitButton()->click();
    // Waits until the ticket request reached the server, so the other failure arrives while its
    // answer is still pending.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->requests(QStringLiteral("/api/createticker"), 1, 0).size(), 1, 10000);

    // The chat's robot session fails while the ticket's answer is on its way.
    QMetaObject::invokeMethod(m_client, "createRobotSession", Qt::QueuedConnection, Q_ARG(QByteArray, "{}"));
    QVERIFY(failedElsewhere.wait(5000));
    // Lets the queued unlockConsultation reach the page before the page is checked.
    QCoreApplication::processEvents();
    // The page must stay submitting with the button off; the second click must not send a second
    // ticket.
    QVERIFY(m_page->isSubmitting());
    QVERIFY(!m_page->submitButton()->isEnabled());
    m_page->submitButton()->click();

    QVERIFY(filed.wait(10000));
    QVERIFY(m_warnings.isEmpty());
    QList<qint64> stored = m_server->tickets();
    for (qint64 id : before)
        stored.removeOne(id);
    QCOMPARE(stored.size(), 1);
    // One ticket stored, and the record matches it.
    QCOMPARE(recordedIds(), stored);
}

void ConsultsJourneyTest::freshInstall_formFetchesCategories()
{
    // Nothing stored yet, and Consults is the first page opened.
    Devicetree fresh;
    fresh.setUiLanguages({QStringLiteral("en-US")});
    QVERIFY(fresh.topNames().isEmpty());
    showPage(&fresh);
    QCOMPARE(m_page->systemCombo()->placeholderText(), QStringLiteral("Loading categories..."));
    // Waits up to 10 s for the item combo to fill; the loading placeholder must then be gone.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->itemCombo()->currentText().isEmpty(), 10000);
    QVERIFY(m_page->systemCombo()->placeholderText().isEmpty());

    fillForm();
    const QString system = m_page->systemCombo()->currentText();
    const QString block = m_page->blockCombo()->currentText();
    const QString item = m_page->itemCombo()->currentText();
    const QList<qint64> before = m_server->tickets();
    QVERIFY(submitAndWait(15000));
    QVERIFY(m_warnings.isEmpty());
    QList<qint64> stored = m_server->tickets();
    for (qint64 id : before)
        stored.removeOne(id);
    QCOMPARE(stored.size(), 1);
    // The category the server stored must be the three combo texts that were showing.
    const QJsonObject category = m_server->ticket(stored.at(0)).value(QStringLiteral("category")).toObject();
    QCOMPARE(category.value(QStringLiteral("system")).toString(), system);
    QCOMPARE(category.value(QStringLiteral("block")).toString(), block);
    QCOMPARE(category.value(QStringLiteral("item")).toString(), item);
    QCOMPARE(recordedIds(), stored);
    // The record joins the parts with " - ".
    QCOMPARE(TicketRecord::entries().at(0).categoryText(), system + QStringLiteral(" - ") + block
                                                               + QStringLiteral(" - ") + item);
    // Qt's line edit loses its clear button's fade animation when it is
    // deleted while the fade runs (the form was just cleared): let it end.
    QTest::qWait(400);
    // Page and client are torn down here so that neither outlives fresh, which both were given and
    // which ends with this function.
    m_page.reset();
    stopClient();
}

QTEST_MAIN(ConsultsJourneyTest)
#include "consultsjourney_test.moc"
