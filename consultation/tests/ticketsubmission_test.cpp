// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/ticketsubmission.h"

#include "testing/support/scopedtempdir.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QtTest>

using Stage = TicketSubmission::Stage;
using Field = TicketSubmission::Field;

/*
 * The submission as a table: a sequence of events on its input channels,
 * the stage it ends in and everything it asked of the form, in order.
 *
 * Events: "submit" (a complete draft), "submit:noTitle", "submit:noContent",
 * "submit:noEmail", "submit:badEmail", "submit:noCategory", "submit:logBusy",
 * "submit:logFailed", "log:ok", "log:fail", "health:ok", "health:fail",
 * "health:stale" (an answer for the attempt before), "answer:N:ID" (ticket
 * number N answered with ID), "fail:N:FAILURE:STATUS:SENT", "stall",
 * "other" (another request failed), "cancel", "watchdog".
 * Outputs: "locked", "unlocked", "unlocked:FIELD" or "unlocked!" (with a
 * message), "check:G", "send:N", "filed:ID" (current) or "late:ID",
 * "unconfirmed" (left whole, no number), "cancelUpload", "notice".
 * FAILURE is TicketSubmission's numbering: 2 error status, 3 unreadable
 * answer, 4 connection lost; SENT 1 when the whole body had left.
 */
class TicketSubmissionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data();
    void sequences();
    void sentTicket_manifestOfFiles_data();
    void sentTicket_manifestOfFiles();
    void failureMessages_data();
    void failureMessages();

private:
    // Builds a draft that passes every check, then breaks one field for the variants "noTitle",
    // "noContent", "noEmail", "badEmail" and "noCategory". Any other variant, including "logBusy",
    // "logFailed" and the empty one, leaves the draft complete.
    static TicketDraft draft(const QString &variant);
};

TicketDraft TicketSubmissionTest::draft(const QString &variant)
{
    TicketDraft d;
    d.system = QStringLiteral("Hardware");
    d.block = QStringLiteral("Notebooks");
    d.item = QStringLiteral("Display");
    d.title = QStringLiteral("Black screen");
    d.content = QStringLiteral("After resume the screen stays black.");
    d.email = QStringLiteral("alice@example.org");
    // A title of three spaces rather than an empty one, so the row only passes if the check trims
    // before it calls a field empty.
    if (variant == QLatin1String("noTitle"))
        d.title = QStringLiteral("   ");
    else if (variant == QLatin1String("noContent"))
        d.content.clear();
    else if (variant == QLatin1String("noEmail"))
        d.email.clear();
    else if (variant == QLatin1String("badEmail"))
        d.email = QStringLiteral("alice@");
    else if (variant == QLatin1String("noCategory"))
        d.system = d.block = d.item = QString();
    return d;
}

void TicketSubmissionTest::sequences_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QStringList>("outputs");

    // Splits on single spaces, so no event or output token may hold a space. The last row joins
    // two literals, and its first piece has to end with the separating space.
    const auto l = [](const char *text) { return QString::fromLatin1(text).split(QLatin1Char(' ')); };

    // A complete draft and a healthy server: the check carries generation 1, the send carries
    // ticket number 1, and answer 42 for number 1 is reported as the current ticket before the
    // form unlocks.
    QTest::newRow("filed") << l("submit health:ok answer:1:42") << Stage::Done
                           << l("locked check:1 send:1 filed:42 unlocked");
    // 16777217 is 2^24 + 1, the smallest positive integer a single-precision float cannot hold. If
    // the id passed through such a float anywhere, the output would read 16777216.
    QTest::newRow("id above 2^24 kept whole") << l("submit health:ok answer:1:16777217") << Stage::Done
                                              << l("locked check:1 send:1 filed:16777217 unlocked");
    // A check that fails on the draft reports only an unlock naming the field, with no lock before
    // it; the unlocked handler also requires a message there.
    QTest::newRow("empty title: nothing locked") << l("submit:noTitle") << Stage::Failed << l("unlocked:Title");
    QTest::newRow("empty content") << l("submit:noContent") << Stage::Failed << l("unlocked:Content");
    QTest::newRow("empty e-mail") << l("submit:noEmail") << Stage::Failed << l("unlocked:Email");
    QTest::newRow("bad address") << l("submit:badEmail") << Stage::Failed << l("unlocked:Email");
    QTest::newRow("no category") << l("submit:noCategory") << Stage::Failed << l("unlocked:Category");
    // A log that had already failed when Submit was pressed is refused at once, as a Log field,
    // without locking.
    QTest::newRow("log failed before") << l("submit:logFailed") << Stage::Failed << l("unlocked:Log");
    // The first health:ok arrives while the log is still being prepared and gives no output.
    // check:1 appears only after log:ok, and only the second health:ok leads to the send.
    QTest::newRow("waits for the log") << l("submit:logBusy health:ok log:ok health:ok answer:1:7") << Stage::Done
                                       << l("locked check:1 send:1 filed:7 unlocked");
    // The log fails while the form is locked, so it unlocks on the Log field, and the health
    // answer that follows gives no output.
    QTest::newRow("log fails while waiting") << l("submit:logBusy log:fail health:ok") << Stage::Failed
                                             << l("locked unlocked:Log");
    QTest::newRow("server unreachable") << l("submit health:fail") << Stage::Failed << l("locked check:1 unlocked!");
    // The driver turns id 0 into the Refused failure, so a zero id ends the attempt with a message
    // and files nothing.
    QTest::newRow("refused: id 0") << l("submit health:ok answer:1:0") << Stage::Failed
                                   << l("locked check:1 send:1 unlocked!");
    // Failure 4 with SENT 0 means the connection dropped before the body had fully left, so
    // nothing is recorded as unconfirmed.
    QTest::newRow("cut off during the upload: not recorded") << l("submit health:ok fail:1:4:0:0") << Stage::Failed
                                                              << l("locked check:1 send:1 unlocked!");
    // The server may hold these: what left is recorded before the message.
    QTest::newRow("lost after it left whole: unconfirmed") << l("submit health:ok fail:1:4:0:1") << Stage::Failed
                                                           << l("locked check:1 send:1 unconfirmed unlocked!");
    // Failure 3, an unreadable answer, comes after the body had fully left, so the ticket is
    // reported unconfirmed before the unlock.
    QTest::newRow("unreadable answer: unconfirmed") << l("submit health:ok fail:1:3:200:1") << Stage::Failed
                                                    << l("locked check:1 send:1 unconfirmed unlocked!");
    // Status 500 is a definite answer even after the whole body left, so no unconfirmed record is
    // made.
    QTest::newRow("500 after it left whole: not recorded") << l("submit health:ok fail:1:2:500:1") << Stage::Failed
                                                           << l("locked check:1 send:1 unlocked!");
    // Fault of old: any failed request unlocked the form, and Submit filed
    // a second ticket.
    QTest::newRow("another request fails") << l("submit health:ok other other submit") << Stage::Uploading
                                           << l("locked check:1 send:1");
    // A stalled upload only raises a notice; the form stays locked, and the answer that comes
    // later is still filed as the current ticket.
    QTest::newRow("stalled upload stays locked") << l("submit health:ok stall answer:1:5") << Stage::Done
                                                 << l("locked check:1 send:1 notice filed:5 unlocked");
    // After the failed check, the second submit raises the generation to 2. The stale answer, made
    // for 1, is ignored, and only the answer for 2 sends. That send is ticket number 1, because
    // sends and checks are counted apart.
    QTest::newRow("stale health check ignored") << l("submit health:fail submit health:stale health:ok")
                                                << Stage::Uploading
                                                << l("locked check:1 unlocked! locked check:2 send:1");
    // Cancelling an upload asks for the upload to be cancelled and unlocks with no message. The
    // answer that still arrives for ticket 1 is not reported at all.
    QTest::newRow("cancel the upload") << l("submit health:ok cancel answer:1:9") << Stage::Cancelled
                                       << l("locked check:1 send:1 cancelUpload unlocked");
    // Cancelling during the health check emits no cancelUpload, and the health answer that arrives
    // afterwards sends nothing.
    QTest::newRow("cancel the check") << l("submit cancel health:ok") << Stage::Cancelled
                                      << l("locked check:1 unlocked");
    // The watchdog unlocks with a message and leaves the stage Failed. The answer that comes after
    // it is still reported, but as late.
    QTest::newRow("watchdog, then the late id") << l("submit health:ok watchdog answer:1:11") << Stage::Failed
                                                << l("locked check:1 send:1 unlocked! late:11");
    // Ticket 1's answer comes while ticket 2 is uploading. It is reported as late:11 and does not
    // finish ticket 2, which is then filed with 12.
    QTest::newRow("late answer is not the next ticket's")
        << l("submit health:ok watchdog submit health:ok answer:1:11 answer:2:12") << Stage::Done
        << l("locked check:1 send:1 unlocked! locked check:2 send:2 late:11 filed:12 unlocked");
    // A failure for ticket 1 that arrives after the watchdog neither records it as unconfirmed nor
    // unlocks the form that is busy with ticket 2.
    QTest::newRow("late failure changes nothing")
        << l("submit health:ok watchdog submit health:ok fail:1:4:0:1") << Stage::Uploading
        << l("locked check:1 send:1 unlocked! locked check:2 send:2");
    // A second attempt after a refusal gets check generation 2 and ticket number 2, and its answer
    // is filed normally.
    QTest::newRow("again after a failure") << l("submit health:ok answer:1:0 submit health:ok answer:2:3")
                                           << Stage::Done
                                           << l("locked check:1 send:1 unlocked! locked check:2 send:2 filed:3 "
                                                "unlocked");
}

// Replays one row's events on a fresh submission, writes each emitted signal into seen as a token
// in emit order, and then compares the tokens, the final stage and the lock state with the row.
void TicketSubmissionTest::sequences()
{
    QFETCH(QStringList, events);
    QFETCH(Stage, stage);
    QFETCH(QStringList, outputs);

    TicketSubmission submission;
    QStringList seen;
    connect(&submission, &TicketSubmission::locked, this, [&] { seen << QStringLiteral("locked"); });
    // A field-specific unlock is written as the Field enumerator's key through QMetaEnum. This
    // needs Field to be registered with the meta-object system, and the row tokens must match the
    // key names exactly.
    connect(&submission, &TicketSubmission::unlocked, this, [&](const QString &message, Field field) {
        if (field != Field::None)
            seen << QStringLiteral("unlocked:") + QString::fromLatin1(QMetaEnum::fromType<Field>().valueToKey(int(field)));
        else
            seen << (message.isEmpty() ? QStringLiteral("unlocked") : QStringLiteral("unlocked!"));
        // Any unlock that names a field must also carry a message for the user.
        if (field != Field::None)
            QVERIFY(!message.isEmpty());
    });
    connect(&submission, &TicketSubmission::checkServer, this,
            [&](quint64 generation) { seen << QStringLiteral("check:%1").arg(generation); });
    connect(&submission, &TicketSubmission::sendTicket, this,
            [&](quint64 number) { seen << QStringLiteral("send:%1").arg(number); });
    connect(&submission, &TicketSubmission::cancelUpload, this, [&] { seen << QStringLiteral("cancelUpload"); });
    connect(&submission, &TicketSubmission::notice, this, [&] { seen << QStringLiteral("notice"); });
    // current tells a ticket of the running attempt ("filed") from the answer of an earlier one
    // ("late").
    connect(&submission, &TicketSubmission::ticketFiled, this,
            [&](qlonglong id, const TicketSubmission::SentTicket &, bool current) {
                seen << (current ? QStringLiteral("filed:%1") : QStringLiteral("late:%1")).arg(id);
            });
    // The unconfirmed report must still carry the draft it was sent with, checked through its
    // title.
    connect(&submission, &TicketSubmission::ticketUnconfirmed, this,
            [&](const TicketSubmission::SentTicket &ticket) {
                QCOMPARE(ticket.draft.title, QStringLiteral("Black screen"));
                seen << QStringLiteral("unconfirmed");
            });

    for (const QString &event : qAsConst(events)) {
        // An event splits on ':' into its kind and arguments, e.g. "fail:1:4:0:1" into kind fail,
        // ticket 1, failure 4, status 0, sent 1.
        const QStringList p = event.split(QLatin1Char(':'));
        const QString kind = p.at(0);
        if (kind == QLatin1String("submit")) {
            // p.value(1) gives an empty string for a plain "submit", which builds the complete
            // draft.
            const QString variant = p.value(1);
            TicketSubmission::LogState log = TicketSubmission::LogState::NotWanted;
            if (variant == QLatin1String("logBusy"))
                log = TicketSubmission::LogState::Preparing;
            else if (variant == QLatin1String("logFailed"))
                log = TicketSubmission::LogState::Failed;
            // "<hr>" stands as the system-information text, with no files attached, and the log
            // state chosen from the variant.
            submission.submit(draft(variant), QStringLiteral("<hr>"), {}, log);
        } else if (kind == QLatin1String("log")) {
            // The message is given for both outcomes; the rows check only that some unlock follows
            // a failure.
            submission.logFinished(p.at(1) == QLatin1String("ok"), QStringLiteral("disk full"));
        } else if (kind == QLatin1String("health")) {
            // The current generation is read just before answering. "stale" answers one below it,
            // e.g. 1 while generation 2 is running.
            const quint64 generation = submission.generation() - (p.at(1) == QLatin1String("stale") ? 1 : 0);
            // Only "fail" reports an unhealthy server, so a stale answer differs from an ok one
            // only in its generation.
            submission.healthChecked(generation, p.at(1) != QLatin1String("fail"));
        } else if (kind == QLatin1String("answer")) {
            // Id 0 stands for a refusal with status 200 and a fully sent body; any other id is a
            // success.
            const int failure = p.at(2) == QLatin1String("0") ? TicketSubmission::Refused : TicketSubmission::NoFailure;
            submission.ticketFinished(p.at(1).toULongLong(), p.at(2).toLongLong(), failure, 200, true);
        } else if (kind == QLatin1String("fail")) {
            // A failure always carries id 0, and SENT is read as true only when it is exactly "1".
            submission.ticketFinished(p.at(1).toULongLong(), 0, p.at(2).toInt(), p.at(3).toInt(),
                                      p.at(4) == QLatin1String("1"));
        } else if (kind == QLatin1String("stall")) {
            submission.uploadStalled();
        } else if (kind == QLatin1String("other")) {
            submission.otherRequestFailed();
        } else if (kind == QLatin1String("cancel")) {
            submission.cancel();
        } else if (kind == QLatin1String("watchdog")) {
            // The watchdog is cut to 1 ms and the spy's wait runs the event loop, allowing up to
            // 2000 ms for the resulting unlock.
            submission.setWatchdogInterval(1);
            QSignalSpy unlocked(&submission, &TicketSubmission::unlocked);
            QVERIFY(unlocked.wait(2000));
            // Restoring the normal interval keeps the watchdog from also cutting off the next
            // attempt in the same row, such as ticket 2 in the "late answer" rows.
            submission.setWatchdogInterval(TicketSubmission::kWatchdogMs);
        } else {
            // A misspelt event fails the row instead of being skipped in silence.
            QFAIL(qPrintable(QStringLiteral("unknown event ") + event));
        }
    }
    QCOMPARE(seen, outputs);
    QCOMPARE(submission.stage(), stage);
    // The form counts as locked in exactly the three working stages; Done, Failed and Cancelled
    // all leave it unlocked.
    const bool locked = stage == Stage::ExportingLog || stage == Stage::CheckingServer || stage == Stage::Uploading;
    QCOMPARE(submission.isLocked(), locked);
}

void TicketSubmissionTest::sentTicket_manifestOfFiles_data()
{
    QTest::addColumn<qlonglong>("ticketId");
    QTest::addColumn<int>("failure");
    QTest::addColumn<bool>("cancel"); // the user cancels while the checksums are made
    QTest::addColumn<Stage>("stage");

    QTest::newRow("filed") << qlonglong(99) << int(TicketSubmission::NoFailure) << false << Stage::Done;
    QTest::newRow("left whole, connection lost") << qlonglong(0) << int(TicketSubmission::ConnectionLost) << false
                                                 << Stage::Failed;
    // The outcome was in before the cancel: what left is still recorded.
    QTest::newRow("left whole, then cancelled") << qlonglong(0) << int(TicketSubmission::ConnectionLost) << true
                                                << Stage::Cancelled;
}

// Attaches a 5000-byte file and answers the upload before its checksum is known. It then checks
// that exactly one report follows, holding the file's name, size and SHA-256, with a single unlock
// even if the user cancels meanwhile.
void TicketSubmissionTest::sentTicket_manifestOfFiles()
{
    QFETCH(qlonglong, ticketId);
    QFETCH(int, failure);
    QFETCH(bool, cancel);
    QFETCH(Stage, stage);

    TssTest::ScopedTempDir dir;
    const QByteArray picture(5000, 'p');
    QVERIFY(dir.writeFile(QStringLiteral("screen.png"), picture));
    TicketSubmission submission;
    QSignalSpy filed(&submission, &TicketSubmission::ticketFiled);
    QSignalSpy unconfirmed(&submission, &TicketSubmission::ticketUnconfirmed);
    QSignalSpy unlocked(&submission, &TicketSubmission::unlocked);
    QSignalSpy sent(&submission, &TicketSubmission::sendTicket);
    const QStringList files{dir.filePath(QStringLiteral("screen.png"))};
    QVERIFY(submission.submit(draft(QString()), QStringLiteral("<hr>info"), files,
                              TicketSubmission::LogState::NotWanted));
    // The health check is answered with the current generation, which is what lets the send go
    // out.
    submission.healthChecked(submission.generation(), true);
    QCOMPARE(sent.count(), 1);
    // Argument 3 of sendTicket is the list of attached paths, and argument 1 the body bytes.
    QCOMPARE(sent.at(0).at(3).toStringList(), files);
    // The description leaves with the system information after it.
    QVERIFY(sent.at(0).at(1).toByteArray().contains("stays black.<hr>info"));
    // The answer may come before the checksums: the ticket is reported
    // once they are known, and the form stays locked until then.
    submission.ticketFinished(1, ticketId, failure, ticketId ? 200 : 0, true);
    // An outcome has arrived, but the form stays locked while the checksums are still being made.
    QVERIFY(submission.isLocked());
    if (cancel)
        submission.cancel();
    // A nonzero id is awaited on ticketFiled, and id 0 on ticketUnconfirmed.
    QSignalSpy &reported = ticketId ? filed : unconfirmed;
    // QTRY_COMPARE runs the event loop until the checksum work has finished and the report has
    // gone out.
    QTRY_COMPARE(reported.count(), 1);
    // Exactly one of the two reports is made, never both.
    QCOMPARE(filed.count() + unconfirmed.count(), 1);
    QCOMPARE(submission.stage(), stage);
    QCOMPARE(unlocked.count(), 1);
    // ticketFiled carries the SentTicket as its second argument, after the id; ticketUnconfirmed
    // carries it as its first.
    const auto ticket = reported.at(0).at(ticketId ? 1 : 0).value<TicketSubmission::SentTicket>();
    QCOMPARE(ticket.draft.title, QStringLiteral("Black screen"));
    QCOMPARE(ticket.files.size(), 1);
    // The manifest keeps the bare file name, without the temporary directory.
    QCOMPARE(ticket.files.at(0).name, QStringLiteral("screen.png"));
    QCOMPARE(ticket.files.at(0).size, qint64(picture.size()));
    // The digest is compared as lowercase hex bytes, the form QByteArray::toHex gives.
    QCOMPARE(ticket.files.at(0).sha256, QCryptographicHash::hash(picture, QCryptographicHash::Sha256).toHex());
}

void TicketSubmissionTest::failureMessages_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("bodySent");
    QTest::addColumn<QString>("expected");
    // The column marks the outcomes that are unknown, whose message must refer the user to "My
    // tickets".
    QTest::addColumn<bool>("recorded"); // points to My tickets

    QTest::newRow("refused") << int(TicketSubmission::Refused) << 200 << true
                             << QStringLiteral("Server connection error, please try later") << false;
    QTest::newRow("500 names the error") << int(TicketSubmission::HttpError) << 500 << true
                                         << QStringLiteral("error 500") << false;
    QTest::newRow("cut off while sending: not filed") << int(TicketSubmission::ConnectionLost) << 0 << false
                                                      << QStringLiteral("so it was not filed") << false;
    QTest::newRow("cut off after sending: unknown") << int(TicketSubmission::ConnectionLost) << 0 << true
                                                    << QStringLiteral("not known whether") << true;
    QTest::newRow("unreadable answer: unknown") << int(TicketSubmission::BadAnswer) << 200 << true
                                                << QStringLiteral("not known whether") << true;
}

void TicketSubmissionTest::failureMessages()
{
    QFETCH(int, failure);
    QFETCH(int, status);
    QFETCH(bool, bodySent);
    QFETCH(QString, expected);
    QFETCH(bool, recorded);
    const QString message = TicketSubmission::failureMessage(failure, status, bodySent);
    QVERIFY2(message.contains(expected), qPrintable(message));
    // The quoted "My tickets" appears in exactly the rows where the outcome is unknown.
    QCOMPARE(message.contains(QStringLiteral("\"My tickets\"")), recorded);
    // Whether an outcome is unknown is worked out from the failure and the sent flag alone. In
    // these rows, that holds for a lost connection after a full send and for an unreadable answer.
    QCOMPARE(TicketSubmission::isOutcomeUnknown(failure, bodySent), recorded);
}

// Runs on a QCoreApplication with no GUI; its event loop is what the signal spies' waits and
// QTRY_COMPARE spin.
QTEST_GUILESS_MAIN(TicketSubmissionTest)
#include "ticketsubmission_test.moc"
