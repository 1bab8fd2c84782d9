// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/messageconsultation.h"

#include "consultation/enclosureframe.h"
#include "consultation/journalexport.h"
#include "consultation/submissionpreview.h"
#include "consultation/ticketrecord.h"
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "htk/dialogclosebutton.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/switchbutton.h"
#include "htk/textedit.h"
#include "server/dnetstate.h"
#include "server/dsocketclient.h"
#include "server/tests/testsupportserver.h"
#include "supportdata/devicetree.h"
#include "testing/support/fakeservices.h"
#include "testing/support/journalfixture.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDragEnterEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using TssTest::JournalFixture;

// Each test gets a fresh page from init(), while the test server, the ticket record path and the
// device tree are set up once in initTestCase() and shared by the whole run.
class MessageConsultationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void title_31stCharacterAndPaste_data();
    void title_31stCharacterAndPaste();
    void content_201stCharacter_keepsTwoHundred();
    void validation_warningsAndNothingSent_data();
    void validation_warningsAndNothingSent();
    void validation_noCategory_refusedAndMarked();
    void email_refused_alertsUntilEdited();

    void attachments_limitsAndNotices();
    void attachments_countWithLogSwitch();
    void drag_refusesSvgAndFolders_data();
    void drag_refusesSvgAndFolders();
    void drop_tooManyRefusedAsAWhole();
    void removal_separatorFollowsList();
    void logSwitch_offMidExport_stopsIt();

    void submit_reachesServer_partsAndBytes();
    void submit_ticketIdZero_keepsInput();
    void submit_healthCheckFails_keepsInput();
    void captureIncident_attachesWhatWasConfirmed();
    void submit_healthCheck_doesNotBlockWindow();
    void submit_failedLog_isNotSent();
    void watchdog_unknownOutcome_lateReplyStillShown();
    void upload_progressAndCancel();
    void otherFailure_keepsTheTicketLocked();
    void preview_showsWhatLeaves();
    void enclosure_toolTipIsWrappedName();
    void accessibility_combosNamed_noSilentTabStop();
    void sizeModes_data();
    void sizeModes();

private:
    void fill(const QString &title, const QString &content, const QString &email);
    QString writeFile(const QString &name, qint64 size, char fill = 'a');
    void connectClient();
    // Straight to the page's handlers: the application's own dispatch of
    // drag events wants a drag in progress.
    void deliver(QEvent *event) { static_cast<QObject *>(m_page.get())->event(event); }

    // Started once for the run and reset before each test; tests install faults on it and read
    // back the requests it received.
    std::unique_ptr<TestSupportServer> m_server;
    // Exists only in tests that call connectClient(); otherwise signalTicket reaches no server and
    // is only observed through spies.
    std::unique_ptr<DSocketClient> m_client;
    std::unique_ptr<MessageConsultation> m_page;
    // Every message given to the page's warning presenter, in order, so tests compare exact
    // warning texts.
    QStringList m_warnings;
    // Shared by all tests; writeFile() overwrites a file of the same name, and the ticket record
    // file lives here too.
    TssTest::ScopedTempDir m_dir;
};

void MessageConsultationTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(TssTest::FakeServices::available());
    QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
    m_server = std::make_unique<TestSupportServer>();
    QVERIFY(m_server->start());
    // The shared network state points at the test server before any page or client is made.
    DNetState::instance()->setServer(m_server->host(), m_server->portText());

    // English is set before the tree is parsed; the tests compare English category and warning
    // texts.
    Devicetree::instance()->setUiLanguages({QStringLiteral("en-US")});
    QFile tree(TssTest::sourceDir() + QStringLiteral("/supportserver/data/devicetree.json"));
    QVERIFY(tree.open(QIODevice::ReadOnly));
    // The parse result is not checked here; the accessibility test checks that the first combo is
    // filled.
    Devicetree::instance()->parseDeviceTree(tree.readAll());
    // The record file is removed in init(), so TicketRecord::entries() starts empty in every test.
    TicketRecord::setPath(m_dir.filePath(QStringLiteral("record.json")));
}

void MessageConsultationTest::init()
{
    // Several tests install faults with setFaults() and none removes them, so each test starts
    // from a reset server.
    QVERIFY(m_server->reset());
    QVERIFY(JournalFixture::clear());
    QFile::remove(TicketRecord::path());
    m_warnings.clear();
    m_page = std::make_unique<MessageConsultation>(Devicetree::instance());
    // Warnings are collected instead of presented, so tests can read them back as text.
    m_page->setWarningPresenter([this](const QString &message) { m_warnings << message; });
    m_page->resize(620, 580);
    // Shown, since several checks use isVisible() and keyboard focus, which need a visible window.
    m_page->show();
}

void MessageConsultationTest::cleanup()
{
    // The page goes first; reset() on an empty client pointer, as in tests that never called
    // connectClient(), does nothing.
    m_page.reset();
    m_client.reset();
}

void MessageConsultationTest::connectClient()
{
    m_client = std::make_unique<DSocketClient>(m_server->host(), m_server->portText());
    // Requests go from the page to the client, and results and upload progress come back the other
    // way.
    connect(m_page.get(), &MessageConsultation::signalTicket, m_client.get(), &DSocketClient::sendTicket);
    connect(m_page.get(), &MessageConsultation::cancelTicket, m_client.get(), &DSocketClient::cancelTicket);
    connect(m_client.get(), &DSocketClient::ticketFinished, m_page.get(), &MessageConsultation::ticketFinished);
    connect(m_client.get(), &DSocketClient::ticketUploadProgress, m_page.get(),
            &MessageConsultation::updateUploadProgress);
}

void MessageConsultationTest::fill(const QString &title, const QString &content, const QString &email)
{
    // Sets the fields directly rather than by key presses, so the length limits enforced on typing
    // are not involved.
    m_page->titleEdit()->setText(title);
    m_page->contentEdit()->setPlainText(content);
    m_page->emailEdit()->setText(email);
}

QString MessageConsultationTest::writeFile(const QString &name, qint64 size, char fill)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Every byte is the fill character; size is cast to int, which the largest file here, 10485761
    // bytes, fits.
    file.write(QByteArray(int(size), fill));
    return path;
}

// --- the form ------------------------------------------------------------------------

void MessageConsultationTest::title_31stCharacterAndPaste_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("typing a 31st character") << false;
    QTest::newRow("pasting 40") << true;
}

void MessageConsultationTest::title_31stCharacterAndPaste()
{
    QFETCH(bool, paste);
    QLineEdit *edit = m_page->titleEdit()->lineEdit();
    if (paste) {
        // A single insert of 40 characters, as a paste would do, into the empty title.
        edit->insert(QString(40, QLatin1Char('p')));
    } else {
        edit->setText(QString(30, QLatin1Char('t')));
        // Exactly 30 characters are allowed without a warning; the next key press is the first one
        // too many.
        QCOMPARE(m_warnings.size(), 0);
        QTest::keyClick(edit, Qt::Key_X);
    }
    // Both rows end with 30 characters and one warning, so the 40-character paste is cut down
    // rather than refused.
    QCOMPARE(edit->text().size(), 30);
    QCOMPARE(m_warnings, QStringList{QStringLiteral("The title should be no more than 30 characters")});
}

void MessageConsultationTest::content_201stCharacter_keepsTwoHundred()
{
    Htk::TextEdit *edit = m_page->contentEdit();
    edit->setPlainText(QString(200, QLatin1Char('c')));
    // 200 characters reach the limit, shown as "200/200".
    QCOMPARE(m_page->counterLabel()->text(), QStringLiteral("200/200"));
    edit->moveCursor(QTextCursor::End);
    // A key at the end of the full text is refused: text, counter and cursor position 200 all
    // stay.
    QTest::keyClick(edit, Qt::Key_Z);
    QCOMPARE(edit->toPlainText(), QString(200, QLatin1Char('c')));
    QCOMPARE(m_page->counterLabel()->text(), QStringLiteral("200/200"));
    QCOMPARE(edit->textCursor().position(), 200);
    // Clearing brings the counter to "0/200", so it follows removal as well as typing.
    edit->clear();
    QCOMPARE(m_page->counterLabel()->text(), QStringLiteral("0/200"));
}

void MessageConsultationTest::validation_warningsAndNothingSent_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QString>("marked"); // the field marked and focused once the warning is closed
    // With all three empty a single combined warning is shown and the title, the first field, is
    // marked.
    QTest::newRow("all empty") << "" << "" << ""
                               << "The title, content and email are required, please fill in and submit it again"
                               << "title";
    // Three spaces count as no title, so the title is trimmed before the check.
    QTest::newRow("blank title") << "   " << "text" << "a@b.cn"
                                 << "The title is required, please fill in and submit again" << "title";
    QTest::newRow("content empty") << "t" << "" << "a@b.cn"
                                   << "The content is required, please fill in and submit again" << "content";
    QTest::newRow("email empty") << "t" << "c" << ""
                                 << "The email is required, please fill in and submit again" << "email";
}

void MessageConsultationTest::validation_warningsAndNothingSent()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, email);
    QFETCH(QString, warning);
    QFETCH(QString, marked);
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    fill(title, content, email);
    m_page->activateWindow();
    // The focus checks below only work in the active window.
    QVERIFY(QTest::qWaitForWindowActive(m_page.get()));
    // The field is marked while the warning is up, and takes the focus after.
    QWidget *field = nullptr;
    if (marked == QLatin1String("title"))
        field = m_page->titleEdit();
    else if (marked == QLatin1String("content"))
        field = m_page->contentEdit();
    else
        field = m_page->emailEdit();
    bool markedDuringWarning = false;
    // Replaces the presenter from init() to also record whether the field carried the mark at the
    // moment the warning was given.
    m_page->setWarningPresenter([&](const QString &message) {
        m_warnings << message;
        markedDuringWarning = field->property("fieldError").toBool();
    });
    m_page->submitButton()->click();
    QCOMPARE(m_warnings, QStringList{warning});
    QVERIFY(markedDuringWarning);
    // Polled, since the focus moves only after the warning; the composite field may hand it to an
    // inner child widget.
    QTRY_VERIFY(field->hasFocus() || field->isAncestorOf(QApplication::focusWidget()));
    QVERIFY(!m_page->isSubmitting());
    QVERIFY(m_page->submitButton()->isEnabled());
    QCOMPARE(sent.count(), 0);
    // Typing into the field takes the mark away.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("x"));
    QVERIFY(!field->property("fieldError").toBool());
}

void MessageConsultationTest::validation_noCategory_refusedAndMarked()
{
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    // Clearing the first-level combo leaves the dependent combos empty too, as the next check
    // shows.
    m_page->systemCombo()->clear();
    QVERIFY(m_page->itemCombo()->currentText().isEmpty());
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    m_page->submitButton()->click();
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings.at(0).contains(QStringLiteral("choose a category")), qPrintable(m_warnings.at(0)));
    QVERIFY(m_page->systemCombo()->property("fieldError").toBool());
    QCOMPARE(sent.count(), 0);
    // The categories come back: the mark goes.
    m_page->updateComboBox();
    // Refilling the categories takes the mark off the combo without any new submit.
    QVERIFY(!m_page->systemCombo()->property("fieldError").toBool());
}

void MessageConsultationTest::email_refused_alertsUntilEdited()
{
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    // The trailing space makes the address invalid.
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("name@example.com "));
    m_page->submitButton()->click();
    // This refusal shows on the field itself as an alert, not through the warning presenter.
    QVERIFY(m_warnings.isEmpty());
    QVERIFY(m_page->emailEdit()->isAlert());
    QCOMPARE(m_page->emailEdit()->alertMessage(), QStringLiteral("The email address is incorrect"));
    QVERIFY(!m_page->isSubmitting());
    // Removing the trailing space is enough to clear the alert, before any new submit.
    QTest::keyClick(m_page->emailEdit()->lineEdit(), Qt::Key_Backspace);
    QVERIFY(!m_page->emailEdit()->isAlert());
    QCOMPARE(sent.count(), 0);
}

// --- attachments ---------------------------------------------------------------------

void MessageConsultationTest::attachments_limitsAndNotices()
{
    // 10485760 bytes is 10 × 1024 × 1024, the largest accepted size; one byte more is refused.
    const QString exact = writeFile(QStringLiteral("exact.bin"), 10485760);
    const QString over = writeFile(QStringLiteral("over.bin"), 10485761);
    const QString empty = writeFile(QStringLiteral("empty.txt"), 0);
    const QString small = writeFile(QStringLiteral("small.txt"), 10);

    // The refused file is dropped from the middle while the others keep their order.
    m_page->appendEnclosures({exact, over, small});
    QCOMPARE(m_page->filePathLists(), (QStringList{exact, small}));
    QCOMPARE(m_page->enclosureFrames().size(), 2);
    QVERIFY(m_page->attachmentSeparator()->isVisible());
    QCOMPARE(m_page->noticeLabel()->text(), QStringLiteral("Each one ≤ 10 MB"));
    QVERIFY(m_page->noticeLabel()->isVisible());
    // The file of exactly the limit is displayed as "10Mb".
    QCOMPARE(m_page->enclosureFrames().at(0)->sizeText(), QStringLiteral("10Mb"));

    // A 0-byte file is refused with its own notice, which replaces the size notice; the list stays
    // at two.
    m_page->appendEnclosures({empty});
    QCOMPARE(m_page->noticeLabel()->text(), QStringLiteral("Attachments cannot be files with 0 bytes"));
    QCOMPARE(m_page->filePathLists().size(), 2);
    // The notice goes after three seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->noticeLabel()->isVisible(), 5000);
}

void MessageConsultationTest::attachments_countWithLogSwitch()
{
    QStringList files;
    for (int i = 0; i < 5; ++i)
        files << writeFile(QStringLiteral("f%1.txt").arg(i), 10);
    // Four attachments, the most allowed, before the log switch adds the archive as a fifth path.
    m_page->appendEnclosures(files.mid(0, 4));
    m_page->logSwitch()->click();
    QCOMPARE(m_page->filePathLists().size(), 5);
    // The archive path is appended after the user's files.
    QCOMPARE(m_page->filePathLists().last(), m_page->journalExport()->archivePath());

    // A fifth attachment is refused with the switch on ...
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(files.at(4))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(&drop);
    // Polled, since the warning comes after the drop has returned; the archive is not counted
    // among the four, yet the fifth user file is refused.
    QTRY_COMPARE(m_warnings, QStringList{QStringLiteral("Attachments ≤ 4 pcs")});
    QCOMPARE(m_page->enclosureFrames().size(), 4);

    // ... and with it off.
    m_page->logSwitch()->click();
    // Switching off removes the archive path again, leaving the four files.
    QCOMPARE(m_page->filePathLists().size(), 4);
    deliver(&drop);
    // The same drop is refused again, giving a second identical warning.
    QTRY_COMPARE(m_warnings.size(), 2);
    QCOMPARE(m_page->enclosureFrames().size(), 4);
}

void MessageConsultationTest::drag_refusesSvgAndFolders_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("files") << QStringList{"a.png", "b.txt"} << true;
    // Only a lower-case ".svg" is refused; this upper-case name is accepted.
    QTest::newRow("upper-case SVG") << QStringList{"logo.SVG"} << true;
    // One refused file refuses the whole drag.
    QTest::newRow("one svg among them") << QStringList{"a.png", "logo.svg"} << false;
    QTest::newRow("a folder") << QStringList{"folder"} << false;
}

void MessageConsultationTest::drag_refusesSvgAndFolders()
{
    QFETCH(QStringList, names);
    QFETCH(bool, accepted);
    QList<QUrl> urls;
    for (const QString &name : names) {
        // Folders are created and files written with 10 bytes, all in the shared temporary folder.
        if (name == QLatin1String("folder"))
            QDir().mkpath(m_dir.filePath(name));
        else
            writeFile(name, 10);
        urls << QUrl::fromLocalFile(m_dir.filePath(name));
    }
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A QEvent starts out accepted, so it is cleared first; otherwise isAccepted() could not show
    // a refusal.
    enter.setAccepted(false);
    deliver(&enter);
    QCOMPARE(enter.isAccepted(), accepted);
    // Refusing a drag gives no warning.
    QVERIFY(m_warnings.isEmpty());
}

void MessageConsultationTest::drop_tooManyRefusedAsAWhole()
{
    // Two attachments already; the drop of three more would make five, one above the limit.
    m_page->appendEnclosures({writeFile(QStringLiteral("1"), 5), writeFile(QStringLiteral("2"), 5)});
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(writeFile(QStringLiteral("3"), 5)),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("4"), 5)),
                  QUrl::fromLocalFile(writeFile(QStringLiteral("5"), 5))});
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    deliver(&drop);
    // Shown after the drop has returned.
    QVERIFY(m_warnings.isEmpty());
    QTRY_COMPARE(m_warnings, QStringList{QStringLiteral("Attachments ≤ 4 pcs")});
    // None of the three is added, not even the two that would fit.
    QCOMPARE(m_page->filePathLists().size(), 2);
}

void MessageConsultationTest::removal_separatorFollowsList()
{
    const QString file = writeFile(QStringLiteral("one.txt"), 5);
    // The same file added twice is kept twice.
    m_page->appendEnclosures({file, file});
    QCOMPARE(m_page->filePathLists(), (QStringList{file, file}));
    EnclosureFrame *first = m_page->enclosureFrames().at(0);
    // Only the clicked frame goes; the duplicate stays, and with it the separator.
    QTest::mouseClick(first->closeButton(), Qt::LeftButton);
    QCOMPARE(m_page->filePathLists(), QStringList{file});
    QVERIFY(m_page->attachmentSeparator()->isVisible());

    // Locked frames cannot be removed.
    m_page->setFormEnabled(false);
    // With the form locked the close button does nothing.
    QTest::mouseClick(m_page->enclosureFrames().at(0)->closeButton(), Qt::LeftButton);
    QCOMPARE(m_page->enclosureFrames().size(), 1);
    m_page->setFormEnabled(true);

    // With the log switched on the separator stays: the archive is listed.
    m_page->logSwitch()->click();
    // The last user file goes while the archive path stays listed.
    QTest::mouseClick(m_page->enclosureFrames().at(0)->closeButton(), Qt::LeftButton);
    QCOMPARE(m_page->enclosureFrames().size(), 0);
    QVERIFY(m_page->attachmentSeparator()->isVisible());
    m_page->logSwitch()->click();

    // Without the switch, removing the last file empties the list and hides the separator.
    m_page->appendEnclosures({file});
    QTest::mouseClick(m_page->enclosureFrames().at(0)->closeButton(), Qt::LeftButton);
    QVERIFY(m_page->filePathLists().isEmpty());
    QVERIFY(!m_page->attachmentSeparator()->isVisible());
}

void MessageConsultationTest::logSwitch_offMidExport_stopsIt()
{
    if (!JournalFixture::available())
        QSKIP("systemd-journal-remote is missing");
    QList<QByteArray> messages;
    for (int i = 0; i < 60000; ++i)
        messages << "entry " + QByteArray::number(i) + ' ' + QByteArray(100, 'y');
    QVERIFY(JournalFixture::install(JournalFixture::fromMessages(messages)));

    JournalExport *exporter = m_page->journalExport();
    // Switching the log on starts the export.
    m_page->logSwitch()->click();
    QVERIFY(exporter->isRunning());
    m_page->logSwitch()->click();
    // Cancelled within the click itself, with no event processing in between.
    QCOMPARE(exporter->status(), JournalExport::Cancelled);
    // The archive is neither listed nor left on disk.
    QVERIFY(!m_page->filePathLists().contains(exporter->archivePath()));
    QVERIFY(!QFileInfo::exists(exporter->archivePath()));
}

// --- submission ----------------------------------------------------------------------

void MessageConsultationTest::submit_reachesServer_partsAndBytes()
{
    if (!JournalFixture::available())
        QSKIP("systemd-journal-remote is missing");
    // A journal of two messages becomes the log archive sent as the last file.
    QVERIFY(JournalFixture::install(JournalFixture::fromMessages({"boot", "printer jammed"})));
    connectClient();
    // 3000 and 70 bytes of one repeated character; the sizes and SHA-256 sums the server reports
    // are checked against these files.
    const QString picture = writeFile(QStringLiteral("screen.png"), 3000, 'p');
    const QString notes = writeFile(QStringLiteral("notes.txt"), 70, 'n');
    m_page->appendEnclosures({picture, notes});
    m_page->logSwitch()->click();
    m_page->systemCombo()->setCurrentIndex(0);
    // The double space in the title reaches the server unchanged.
    fill(QStringLiteral("Printer  stops"), QStringLiteral("It stops\nafter one page."),
         QStringLiteral("name@mail.example.org"));
    const QString system = m_page->systemCombo()->currentText();
    QVERIFY(!system.isEmpty());

    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    m_page->submitButton()->click();
    // The form locks at once on the click, before the ticket signal.
    QVERIFY(m_page->isSubmitting());
    QVERIFY(!m_page->submitButton()->isEnabled());
    // The signal comes only after the health check and the log export, so it is waited for.
    QVERIFY(sent.wait(15000));
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("demo"));
    // The server's log entry is complete once it has answered.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSubmitting(), 15000);

    const QJsonObject request = m_server->request(QStringLiteral("/api/createticker"), 15000);
    const QJsonArray parts = request.value(QStringLiteral("parts")).toArray();
    // Five parts: the ticket, the category and three files; on a mismatch the whole request is
    // printed.
    QVERIFY2(parts.size() == 5, QJsonDocument(request).toJson().constData());
    const auto part = [&](int i, const QString &member) { return parts.at(i).toObject().value(member); };
    QCOMPARE(part(0, QStringLiteral("name")).toString(), QStringLiteral("ticker"));
    QCOMPARE(part(1, QStringLiteral("name")).toString(), QStringLiteral("category"));
    // The ticket part's value is JSON text that is parsed once more.
    const QJsonObject ticker = QJsonDocument::fromJson(part(0, QStringLiteral("value")).toString().toUtf8()).object();
    QCOMPARE(ticker.value(QStringLiteral("subject")).toString(), QStringLiteral("Printer  stops"));
    QCOMPARE(ticker.value(QStringLiteral("creator_email")).toString(), QStringLiteral("name@mail.example.org"));
    const QString content = ticker.value(QStringLiteral("content")).toString();
    // The user's text is followed by a block of system information in HTML.
    QVERIFY(content.startsWith(QStringLiteral("It stops\nafter one page.<hr><b>本机系统版本</b>:<br/>")));
    QVERIFY(content.endsWith(QStringLiteral("<b>开发者模式：</b>未开启<br/>")));
    const QJsonObject category =
        QJsonDocument::fromJson(part(1, QStringLiteral("value")).toString().toUtf8()).object();
    QCOMPARE(category.value(QStringLiteral("system")).toString(), system);
    QCOMPARE(category.value(QStringLiteral("block")).toString(), m_page->blockCombo()->currentText());

    // The files arrive in attachment order, the log archive last.
    const QStringList expectedFiles = {picture, notes, m_page->journalExport()->archivePath()};
    for (int i = 0; i < 3; ++i) {
        QFile file(expectedFiles.at(i));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(part(2 + i, QStringLiteral("name")).toString(), QStringLiteral("uploadfiles"));
        QCOMPARE(part(2 + i, QStringLiteral("filename")).toString(), QFileInfo(file).fileName());
        // Size and hash tie each part to the exact bytes on disk, not just to its name.
        QCOMPARE(part(2 + i, QStringLiteral("size")).toInt(), bytes.size());
        QCOMPARE(part(2 + i, QStringLiteral("sha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }

    // A non-zero id clears the form and records the ticket.
    const qint64 ticketId = request.value(QStringLiteral("ticket_id")).toVariant().toLongLong();
    // The id taken from the server's own request log must be positive for the form to clear.
    QVERIFY(ticketId > 0);
    QVERIFY(m_page->titleEdit()->text().isEmpty());
    QVERIFY(m_page->filePathLists().isEmpty());
    // A filed ticket clears the form and turns the log switch off.
    QVERIFY(!m_page->logSwitch()->isChecked());
    QVERIFY(m_page->submitButton()->isEnabled());
    QVERIFY(m_warnings.isEmpty());
    const auto record = TicketRecord::entries();
    QCOMPARE(record.size(), 1);
    QCOMPARE(record.at(0).ticketId, ticketId);
    // The record keeps all three files of the ticket.
    QCOMPARE(record.at(0).files.size(), 3);
}

void MessageConsultationTest::submit_ticketIdZero_keepsInput()
{
    connectClient();
    // The fault makes the server answer the ticket request with code 1001.
    QVERIFY(m_server->setFaults(
        QJsonDocument::fromJson(R"({"routes": {"/api/createticker": {"code": 1001}}})").object()));
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    m_page->submitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSubmitting(), 15000);
    // The page takes it as not filed: a warning, the input kept, the form open and nothing
    // recorded.
    QCOMPARE(m_warnings, QStringList{QStringLiteral("Server connection error, please try later")});
    QCOMPARE(m_page->titleEdit()->text(), QStringLiteral("t"));
    QVERIFY(m_page->submitButton()->isEnabled());
    QVERIFY(TicketRecord::entries().isEmpty());
}

void MessageConsultationTest::submit_healthCheckFails_keepsInput()
{
    connectClient();
    // The health-check route answers 404, so the ticket is never sent.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"status": 404}}})").object()));
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    m_page->submitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSubmitting(), 15000);
    QCOMPARE(m_warnings, QStringList{QStringLiteral("Network error, please check the network and try again")});
    QCOMPARE(sent.count(), 0);
    QCOMPARE(m_page->contentEdit()->toPlainText(), QStringLiteral("c"));
    QVERIFY(m_page->titleEdit()->isEnabled());
    // Beside the form, why: the server answers its ping with an error.
    ConnectivityNotice *notice = m_page->connectivityNotice();
    // isVisibleTo() checks against the page, so it holds as long as nothing between the notice and
    // the page is hidden.
    QVERIFY(notice->isVisibleTo(m_page.get()));
    // Polled, since the reason is filled in after the failure.
    QTRY_VERIFY_WITH_TIMEOUT(notice->text().contains(QStringLiteral("HTTP 404")), 5000);
}

// The capture preview's "Attach" adds the redacted text as an attachment;
// "Cancel" adds nothing.
void MessageConsultationTest::captureIncident_attachesWhatWasConfirmed()
{
    for (const bool attach : {false, true}) {
        const int before = m_page->filePathLists().size();
        // Queued before the click because the click opens a modal dialog with its own event loop;
        // the lambda then runs inside that loop.
        QTimer::singleShot(0, this, [attach] {
            CapturePreviewDialog *dialog = nullptr;
            // Polls until the active modal widget is the preview dialog.
            QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<CapturePreviewDialog *>(QApplication::activeModalWidget())),
                                     5000);
            QTRY_VERIFY_WITH_TIMEOUT(dialog->isReady(), 10000);
            // Unchecks the IPv4 kind before choosing a button.
            dialog->kindBox(Redactor::IPv4)->setChecked(false);
            dialog->getButton(attach ? CapturePreviewDialog::AttachButton : CapturePreviewDialog::CancelButton)->click();
        });
        // Returns only after the dialog has closed.
        m_page->captureButton()->click();
        const QStringList paths = m_page->filePathLists();
        // Cancel leaves the count as it was; Attach adds one path.
        QCOMPARE(paths.size(), before + (attach ? 1 : 0));
        if (attach) {
            QVERIFY(paths.last().endsWith(QStringLiteral(".txt")));
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Text from the fake services reaches the attached file.
            QVERIFY(file.readAll().contains("Failed units: 1\n  cups.service"));
            // Not in the log export's folder, whose every file goes into its archive.
            QVERIFY(!paths.last().startsWith(JournalExport::defaultLogDirectory()));
        }
    }
}

void MessageConsultationTest::submit_healthCheck_doesNotBlockWindow()
{
    connectClient();
    // The health-check answer is held back 1.5 seconds.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"delay_ms": 1500}}})").object()));
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    QElapsedTimer clock;
    clock.start();
    // The clock starts just before the click, so the elapsed times below cover the click itself.
    m_page->submitButton()->click();
    // The click returns at once, the form locked and its spinner turning.
    QVERIFY(clock.elapsed() < 1000);
    QVERIFY(m_page->isSubmitting());
    QVERIFY(!m_page->titleEdit()->isEnabled());
    QVERIFY(sent.wait(10000));
    // At least 1.5 seconds pass before the ticket signal: the send waits for the slow health check
    // although the click had returned long before.
    QVERIFY(clock.elapsed() >= 1500);
}

void MessageConsultationTest::submit_failedLog_isNotSent()
{
    connectClient();
    // A missing zip program makes the log export fail.
    m_page->journalExport()->setZipProgram(QStringLiteral("/nonexistent/zip"));
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    m_page->logSwitch()->click();
    m_page->submitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSubmitting(), 15000);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings.at(0).contains(QStringLiteral("the zip program is missing")), qPrintable(m_warnings.at(0)));
    QCOMPARE(sent.count(), 0);
    QTest::qWait(200);
    // The server received no ticket request in the short wait after.
    QCOMPARE(m_server->requests(QStringLiteral("/api/createticker"), 1, 100).size(), 0);
}

void MessageConsultationTest::watchdog_unknownOutcome_lateReplyStillShown()
{
    connectClient();
    // The ticket request gets no answer at all.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/createticker": {"hang": true}}})").object()));
    // The page stops waiting after 1500 ms.
    m_page->setBusyTimeout(1500);
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    m_page->submitButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->isSubmitting(), 10000);
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY2(m_warnings.at(0).contains(QStringLiteral("not known whether your ticket was filed")),
             qPrintable(m_warnings.at(0)));
    QVERIFY(m_page->submitButton()->isEnabled());
    // The input is kept, since the outcome is unknown.
    QCOMPARE(m_page->titleEdit()->text(), QStringLiteral("t"));

    // The answer of that ticket arrives after all: it was filed. It is
    // recorded and told, and what the user has in the form stays.
    m_page->ticketFinished(1, 77, TicketSubmission::NoFailure, 200, true);
    // The direct ticketFinished call reports ticket 77 as filed; it lands in the record although
    // the page had stopped waiting.
    QCOMPARE(TicketRecord::entries().value(0).ticketId, 77);
    // The record takes its title from the form, which was kept.
    QCOMPARE(TicketRecord::entries().value(0).title, QStringLiteral("t"));
    QCOMPARE(m_warnings.size(), 2);
    // The second warning names ticket 77.
    QVERIFY2(m_warnings.at(1).contains(QStringLiteral("77")), qPrintable(m_warnings.at(1)));
    QCOMPARE(m_page->titleEdit()->text(), QStringLiteral("t"));
}

void MessageConsultationTest::upload_progressAndCancel()
{
    connectClient();
    // The server never answers (nor reads the whole body).
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/createticker": {"hang": true}}})").object()));
    // 4 MiB of one repeated byte.
    const QString big = writeFile(QStringLiteral("big.bin"), 4 * 1024 * 1024, 'b');
    m_page->appendEnclosures({big});
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    QSignalSpy progress(m_client.get(), &DSocketClient::ticketUploadProgress);
    QSignalSpy unlock(m_client.get(), &DSocketClient::unlockConsultation);
    QSignalSpy complete(m_client.get(), &DSocketClient::ticketComplete);
    m_page->submitButton()->click();
    // Polled until the client reports bytes sent.
    QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() > 0, 15000);
    QVERIFY(m_page->uploadProgress()->isVisible());
    // The total covers the whole request body, the other parts included, so it exceeds the 4 MiB
    // file.
    QVERIFY(progress.last().at(1).toLongLong() > 4 * 1024 * 1024);
    // The shown total is "4.0 MB", the size of the file.
    QVERIFY2(m_page->uploadProgress()->text().endsWith(QStringLiteral(" of 4.0 MB sent")),
             qPrintable(m_page->uploadProgress()->text()));

    // The cancel button is looked up beside the progress display, in its parent.
    auto *cancel = m_page->uploadProgress()->parentWidget()->findChild<QPushButton *>();
    QVERIFY(cancel && cancel->isVisible());
    cancel->click();
    // Cancelling unlocks the form at once.
    QVERIFY(!m_page->isSubmitting());
    QVERIFY(m_page->submitButton()->isEnabled());
    QCOMPARE(m_warnings.size(), 1);
    QVERIFY(m_warnings.at(0).startsWith(QStringLiteral("The upload was cancelled.")));
    QVERIFY(!m_page->uploadProgress()->isVisible());
    // The abort is no answer: nothing else reaches the form.
    QTest::qWait(300);
    // After the abort the client emits neither a completion nor an unlock request.
    QCOMPARE(complete.count(), 0);
    QCOMPARE(unlock.count(), 0);
    QCOMPARE(m_page->titleEdit()->text(), QStringLiteral("t"));
}

void MessageConsultationTest::otherFailure_keepsTheTicketLocked()
{
    connectClient();
    // The ticket is answered late; meanwhile another request fails.
    QVERIFY(m_server->setFaults(QJsonDocument::fromJson(
                                    R"({"routes": {"/api/createticker": {"answer_delay_ms": 1500, "count": 1}}})")
                                    .object()));
    fill(QStringLiteral("t"), QStringLiteral("c"), QStringLiteral("a@b.cn"));
    QSignalSpy sent(m_page.get(), &MessageConsultation::signalTicket);
    QSignalSpy filed(m_page.get(), &MessageConsultation::ticketSubmitted);
    // The tickets the server holds beforehand, so exactly one new ticket can be checked at the
    // end.
    const QList<qint64> before = m_server->tickets();
    m_page->submitButton()->click();
    // Sent, with its answer still 1.5 seconds away.
    QVERIFY(sent.wait(10000));
    // What the main window does when the client reports any failed reply.
    m_page->unlockConsultation();
    // The form stays locked: the failure of another request does not release a pending ticket.
    QVERIFY(m_page->isSubmitting());
    QVERIFY(!m_page->submitButton()->isEnabled());
    // The button is disabled, so this click sends nothing more.
    m_page->submitButton()->click();
    QVERIFY(filed.wait(10000));
    QCOMPARE(sent.count(), 1);
    // Once the delayed answer arrives the form is cleared as for any filed ticket.
    QVERIFY(m_page->titleEdit()->text().isEmpty());
    QVERIFY(m_warnings.isEmpty());
    // One new ticket on the server, the one the page reported.
    QCOMPARE(m_server->tickets(), before + QList<qint64>{filed.at(0).at(0).toLongLong()});
}

void MessageConsultationTest::preview_showsWhatLeaves()
{
    SubmissionPreview::Content content;
    // Tags in the title must appear escaped, shown as text.
    content.draft.title = QStringLiteral("<b>not bold</b>");
    content.draft.email = QStringLiteral("a@b.cn");
    content.systemInfoText = QStringLiteral("<hr><b>系统名称：</b>哈文<br/>");
    content.attachments = QStringList{writeFile(QStringLiteral("shot.png"), 1536)};
    content.logIncluded = true;
    content.logStatus = JournalExport::Finished;
    // Ten bytes over the preview size, so the log text shown is cut.
    content.logFile = writeFile(QStringLiteral("user_report.log"), SubmissionPreview::kLogPreviewBytes + 10, 'l');
    content.archiveFile = writeFile(QStringLiteral("user_report_log.zip"), 2048, 'z');

    const QString html = SubmissionPreview::summaryHtml(content);
    // The user's text is shown as text; the system block as support sees it.
    QVERIFY(html.contains(QStringLiteral("&lt;b&gt;not bold&lt;/b&gt;")));
    QVERIFY(html.contains(content.systemInfoText));
    QVERIFY(html.contains(QStringLiteral("shot.png (1.5 KB)")));
    // Both the archive and the log inside it are named with their sizes.
    QVERIFY(html.contains(QStringLiteral("user_report_log.zip (2.0 KB), holding user_report.log (1.0 MB)")));
    bool cut = false;
    // Cut to exactly kLogPreviewBytes, with the cut flag set.
    QCOMPARE(SubmissionPreview::logText(content, &cut).size(), int(SubmissionPreview::kLogPreviewBytes));
    QVERIFY(cut);

    // A failed export shows its error text instead of the log.
    content.logStatus = JournalExport::Failed;
    content.logError = QStringLiteral("the zip program is missing");
    QVERIFY(SubmissionPreview::summaryHtml(content).contains(QStringLiteral("not available: the zip program is missing")));
    content.logIncluded = false;
    // Not included gives "not sent" and no log text, even though the files exist.
    QVERIFY(SubmissionPreview::summaryHtml(content).contains(QStringLiteral("not sent")));
    QVERIFY(SubmissionPreview::logText(content).isEmpty());
}

void MessageConsultationTest::enclosure_toolTipIsWrappedName()
{
    const QString name = QStringLiteral("a-rather-long-name-of-a-screen-recording-made-this-morning.webm");
    // A frame for a 10-byte file with a long name.
    EnclosureFrame frame(writeFile(name, 10));
    QCOMPARE(frame.fileName(), name);
    // The wrapped name only inserts line feeds; taking them out gives the name back.
    QVERIFY(frame.wrappedName().contains(QLatin1Char('\n')));
    QCOMPARE(frame.wrappedName().remove(QLatin1Char('\n')), name);
    // No tool tip until the pointer enters the name label.
    QVERIFY(frame.toolTip().isEmpty());
    // The name label is the second QLabel child of the frame.
    auto *nameLabel = frame.findChildren<QLabel *>().value(1);
    QVERIFY(nameLabel);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(nameLabel, &enter);
    QCOMPARE(frame.toolTip(), frame.wrappedName());
    // 10 bytes display as "10B".
    QCOMPARE(frame.sizeText(), QStringLiteral("10B"));
}

void MessageConsultationTest::accessibility_combosNamed_noSilentTabStop()
{
    // A screen reader names each category box by what it is, not by its
    // current item alone.
    const QList<QComboBox *> combos{m_page->systemCombo(), m_page->blockCombo(), m_page->itemCombo()};
    QStringList names;
    for (QComboBox *combo : combos) {
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(combo);
        QVERIFY(accessible);
        // On Linux a box's own name is its current item; the name reaches
        // AT-SPI through the label it is labelled by.
        const auto labels = accessible->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        // The name comes from the labelling widget, not from the combo itself.
        names << labels.at(0).first->text(QAccessible::Name);
    }
    QCOMPARE(names, (QStringList{QStringLiteral("Category"), QStringLiteral("Category, second level"),
                                 QStringLiteral("Category, third level")}));
    QLabel *label = m_page->form()->categoryLabel;
    QVERIFY(label);
    // The category label is the buddy of the first combo.
    QCOMPARE(label->buddy(), static_cast<QWidget *>(m_page->systemCombo()));
    // The long names end in "…" on the box; the tool tip holds them whole.
    QVERIFY(!m_page->systemCombo()->currentText().isEmpty());
    // The tool tip holds the whole current text, HTML-escaped.
    QVERIFY(m_page->systemCombo()->toolTip().contains(m_page->systemCombo()->currentText().toHtmlEscaped()));
    // No widget that takes the focus by Tab is left without a name.
    for (QWidget *widget : m_page->findChildren<QWidget *>()) {
        // Only visible widgets reachable by Tab are checked.
        if (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus))
            continue;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible);
        // An editable text field may go without a name of its own.
        QVERIFY2(!accessible->text(QAccessible::Name).isEmpty()
                     || accessible->role() == QAccessible::EditableText,
                 widget->metaObject()->className());
        // A scroll area reachable by Tab is refused unless it is a text edit.
        QVERIFY2(!qobject_cast<QAbstractScrollArea *>(widget) || qobject_cast<QTextEdit *>(widget),
                 "the scroll area is a tab stop");
    }
}

void MessageConsultationTest::sizeModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("comboHeight");
    // Mode 0 gives combos 38 px high, mode 1 gives 26 px.
    QTest::newRow("normal") << 0 << 38;
    QTest::newRow("compact") << 1 << 26;
}

void MessageConsultationTest::sizeModes()
{
    QFETCH(int, mode);
    QFETCH(int, comboHeight);
    // Sets the appearance property in the fake services; the page applies it on the next line.
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), mode));
    m_page->fontChangedSlots();
    QCOMPARE(m_page->systemCombo()->height(), comboHeight);
    QCOMPARE(m_page->itemCombo()->height(), comboHeight);
    // The counter stays inside the description field, at its bottom, 11 px
    // from its right edge (at x 420 in the usual 511 px field), whatever width
    // the field gave up to a label in a wide font.
    const QRect counter = m_page->counterLabel()->geometry();
    // right() is the last pixel inside, so right() + 1 is the edge; in a 511 px field right() is
    // 499.
    QCOMPARE(counter.right() + 1 + 11, m_page->contentEdit()->width());
    QVERIFY(m_page->contentEdit()->rect().contains(counter.bottomLeft() - QPoint(0, 1)));
    QVERIFY(m_page->contentEdit()->rect().contains(counter.bottomRight() - QPoint(0, 1)));
    // The field may give up at most 30 px to the labels.
    QVERIFY(m_page->contentEdit()->width() >= 511 - 30);
    // The row labels show their whole text: the fields beside give way.
    int rowLabels = 0;
    for (const QLabel *label : m_page->findChildren<QLabel *>()) {
        // Row labels are found by their tool tip, which holds their full text.
        if (!QStringList{"Category", "Title", "Content", "E-mail"}.contains(label->toolTip()))
            continue;
        ++rowLabels;
        // The whole text fits in the label's width.
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(label->toolTip()) <= label->width(),
                 qPrintable(label->toolTip()));
    }
    QCOMPARE(rowLabels, 4);
    // Back to the normal mode after each row, so the compact row leaves nothing behind.
    QVERIFY(TssTest::FakeServices::setAppearanceProperty(QStringLiteral("HTKSizeMode"), 0));
}

QTEST_MAIN(MessageConsultationTest)
#include "messageconsultation_test.moc"
