// SPDX-License-Identifier: GPL-3.0-or-later
// The "History" window over a fixture history: the list, search as one
// types with the matches marked, the jump to a hit, export of what is shown.
// With TSS_ARCHIVE_SCREENSHOTS=<folder> it also saves pictures of the window.

#include "archive/archiveindex.h"
#include "htk/guiapplicationhelper.h"
#include "archive/archivewindow.h"
#include "archivefixture.h"
#include "testing/support/scopedtempdir.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>
#include <QTreeView>

using TssTest::ScopedTempDir;
using namespace ArchiveFixture;

// Qt Test runs each private slot as a test and calls init before and cleanup after every one (once
// per data row for export_ofWhatIsShown), so each test gets a fresh temporary folder, index and
// shown window built from the fixture history.
class ArchiveWindowTest : public QObject
{
    Q_OBJECT

private:
    // All three are owned here, created in init and deleted in cleanup in reverse order (window,
    // then index, then folder), so the window never outlives the index it reads and the index
    // never outlives its files.
    ScopedTempDir *m_dir = nullptr;
    ArchiveIndex *m_index = nullptr;
    ArchiveWindow *m_window = nullptr;

    // Replaces the search text, then waits until the list shows results: a day row whose first
    // child's kind is MessageHitItem or higher, which relies on hit kinds being numbered from
    // MessageHitItem upward.
    void search(const QString &text)
    {
        // (Typed as one piece: key clicks carry ASCII only.)
        m_window->searchBox()->clear();
        m_window->searchBox()->insert(text);
        // Searched as one types, once the typing pauses.
        QTRY_VERIFY(m_window->model()->rowCount() > 0
                    && m_window->model()->item(0)->data(ArchiveWindow::KindRole).toInt() == ArchiveWindow::DayItem
                    && m_window->model()->item(0)->child(0)
                    && m_window->model()->item(0)->child(0)->data(ArchiveWindow::KindRole).toInt()
                           >= ArchiveWindow::MessageHitItem);
    }

    // Does nothing unless TSS_ARCHIVE_SCREENSHOTS is set. With theme dark and language zh_CN, the
    // name "archive" becomes <folder>/archive-dark-zh_CN.png. A failed save fails the test, but
    // the caller keeps running because QVERIFY only returns from this helper.
    void saveScreenshot(const QString &name)
    {
        const QByteArray folder = qgetenv("TSS_ARCHIVE_SCREENSHOTS");
        if (folder.isEmpty())
            return;
        QString suffix;
        if (!qEnvironmentVariableIsEmpty("TSS_ARCHIVE_THEME"))
            suffix += QLatin1Char('-') + QString::fromLocal8Bit(qgetenv("TSS_ARCHIVE_THEME"));
        if (!qEnvironmentVariableIsEmpty("TSS_ARCHIVE_LANG"))
            suffix += QLatin1Char('-') + QString::fromLocal8Bit(qgetenv("TSS_ARCHIVE_LANG"));
        QVERIFY(m_window->grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + suffix + ".png"));
    }

private Q_SLOTS:
    // Runs once before all tests. A translation that fails to load fails the whole run before any
    // window is built. The translator is parented to qApp so it lives as long as the application.
    void initTestCase()
    {
        // For pictures: TSS_ARCHIVE_THEME=dark, TSS_ARCHIVE_LANG=zh_CN.
        if (qgetenv("TSS_ARCHIVE_THEME") == "dark")
            Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::DarkType);
        const QString lang = QString::fromLocal8Bit(qgetenv("TSS_ARCHIVE_LANG"));
        if (!lang.isEmpty()) {
            QLocale::setDefault(QLocale(lang));
            auto *translator = new QTranslator(qApp);
            QVERIFY(translator->load(QStringLiteral(TSS_BINARY_DIR "/data/tarvo-service-support_") + lang));
            QCoreApplication::installTranslator(translator);
        }
    }

    // History and ticket files are written before the index opens them. Waiting for exposure makes
    // grabs and focus checks see a real, painted window.
    void init()
    {
        m_dir = new ScopedTempDir;
        const ArchivePaths paths = ArchivePaths::below(m_dir->path());
        QVERIFY(writeHistory(paths.historyDir));
        QVERIFY(writeTickets(paths.ticketRecord));
        m_index = new ArchiveIndex(paths);
        QVERIFY(m_index->open());
        m_window = new ArchiveWindow(m_index);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window;
        delete m_index;
        delete m_dir;
    }

    // Checks the unfiltered list, where each day row carries its date in DayRole and the first and
    // last rows show that days run newest first.
    void archive_daysNewestFirstWithConversationsAndTickets()
    {
        saveScreenshot(QStringLiteral("archive"));
        QStandardItemModel *model = m_window->model();
        QCOMPARE(model->rowCount(), 4); // the 16th, 15th and 14th of March, and the 1st
        QCOMPARE(model->item(0)->data(ArchiveWindow::DayRole).toDate(), QDate(2026, 3, 16));
        QCOMPARE(model->item(3)->data(ArchiveWindow::DayRole).toDate(), QDate(2026, 3, 1));
        // The 15th: the conversation at 14:00 and the ticket sent at 06:30 UTC.
        QStandardItem *fifteenth = model->item(1);
        // A ticket row's text holds its number, subject and category path, so one contains check
        // per part covers the label.
        QCOMPARE(fifteenth->rowCount(), 2);
        QVERIFY(fifteenth->child(0)->text().contains(QStringLiteral("李娜")));
        QVERIFY(fifteenth->child(1)->text().contains(QStringLiteral("Ticket 40211 · Scanner not detected")));
        QVERIFY(fifteenth->child(1)->text().contains(QStringLiteral("Desktop - Hardware - Scanner")));
        // The 14th: two conversations, the later first; robot and agent named.
        QStandardItem *fourteenth = model->item(2);
        QCOMPARE(fourteenth->rowCount(), 2);
        QVERIFY(fourteenth->child(1)->text().contains(QStringLiteral("Tia, 李娜")));
    }

    // The hit's display text keeps the plain match while HtmlRole wraps it in a span. Selecting
    // the hit sets the marked message and shows its conversation, whose HTML must contain "m"
    // followed by the id (id 7 gives "m7").
    void search_marksMatchesAndJumpsToTheMessage()
    {
        search(QStringLiteral("打印机"));
        QStandardItem *hit = m_window->model()->item(0)->child(0);
        QVERIFY(hit->text().contains(QStringLiteral("打印机")));
        // The match is set off; the plain text stays for screen readers.
        QVERIFY(hit->data(ArchiveWindow::HtmlRole).toString().contains(QStringLiteral(">打印机</span>")));

        m_window->list()->setCurrentIndex(hit->index());
        const qint64 id = hit->data(ArchiveWindow::IdRole).toLongLong();
        QCOMPARE(m_window->markedMessage(), id);
        QCOMPARE(m_window->shownConversation(), m_index->message(id).conversation);
        const QString html = m_window->transcript()->toHtml();
        QVERIFY(html.contains(QStringLiteral("m%1").arg(id)));
        QVERIFY(m_window->transcript()->toPlainText().contains(QStringLiteral("My PRINTER stopped working")));
        saveScreenshot(QStringLiteral("archive-search"));
    }

    // No wait comes before the key, so Return must run the search or jump without the typing
    // pause. It moves focus to the list and selects a message hit, which marks a nonzero message.
    void search_enterGoesToTheFirstHit()
    {
        m_window->searchBox()->setFocus();
        m_window->searchBox()->insert(QStringLiteral("überprüfe"));
        QTest::keyClick(m_window->searchBox(), Qt::Key_Return);
        QVERIFY(m_window->list()->hasFocus());
        QCOMPARE(m_window->list()->currentIndex().data(ArchiveWindow::KindRole).toInt(),
                 int(ArchiveWindow::MessageHitItem));
        QVERIFY(m_window->markedMessage() != 0);
    }

    // Key clicks work here because the text is ASCII. No match leaves one disabled row; clearing
    // the box brings back the four day rows.
    void search_noMatchSaysSo()
    {
        QTest::keyClicks(m_window->searchBox(), QStringLiteral("toaster"));
        QTRY_COMPARE(m_window->model()->rowCount(), 1);
        QVERIFY(!m_window->model()->item(0)->isEnabled());
        m_window->searchBox()->clear();
        QTRY_COMPARE(m_window->model()->rowCount(), 4);
    }

    // The transcript of a ticket lists its manifest, here a file name and a further manifest
    // entry.
    void ticket_showsItsManifest()
    {
        m_window->showTicket(m_index->tickets().first().id);
        const QString text = m_window->transcript()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("scan-log.txt")));
        QVERIFY(text.contains(QStringLiteral("ab12")));
    }

    // The index is updated in place, and the open window's list must follow without being rebuilt.
    // A ticket without a number is labelled as such, never as number 0. All child texts are
    // collected because their order is not asserted, and QVERIFY2 prints them on failure.
    void ticket_withoutNumberListedAndFound()
    {
        QVERIFY(appendUnconfirmedTicket(m_index->paths().ticketRecord, "x"));
        QVERIFY(m_index->update());
        // The 16th: the ticket at 09:00 UTC beside the conversation.
        QStandardItem *sixteenth = m_window->model()->item(0);
        QString listed;
        for (int i = 0; i < sixteenth->rowCount(); ++i)
            listed += sixteenth->child(i)->text() + QLatin1Char('\n');
        QVERIFY2(listed.contains(QStringLiteral("Ticket (number not received) · Touchpad stops after resume")),
                 qPrintable(listed));
        QVERIFY(!listed.contains(QStringLiteral("Ticket 0")));

        // The search hit uses the colon form of the label, and selecting it shows the ticket's
        // note and its log file.
        search(QStringLiteral("touchpad"));
        QStandardItem *hit = m_window->model()->item(0)->child(0);
        QVERIFY2(hit->text().contains(QStringLiteral("Ticket (number not received): Touchpad")), qPrintable(hit->text()));
        m_window->list()->setCurrentIndex(hit->index());
        QVERIFY(m_window->transcript()->toPlainText().contains(QStringLiteral("the server may have filed it")));
        QVERIFY(m_window->transcript()->toPlainText().contains(QStringLiteral("touchpad.log")));
    }

    // Each row pairs an export format with the bytes its file must begin with, so the pdf row
    // expects "%PDF-".
    void export_ofWhatIsShown_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("start");
        QTest::newRow("text") << int(ArchiveExport::Format::Text) << QByteArray("Conversation of ");
        QTest::newRow("html") << int(ArchiveExport::Format::Html) << QByteArray("<!DOCTYPE html>");
        QTest::newRow("pdf") << int(ArchiveExport::Format::Pdf) << QByteArray("%PDF-");
    }

    void export_ofWhatIsShown()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, start);
        // The same file name is reused for each row, but each row gets its own temporary folder
        // from init.
        const QString path = m_dir->filePath(QStringLiteral("export.out"));
        QVERIFY(!m_window->exportShown(ArchiveExport::Format(format), path)); // nothing shown yet
        m_window->showConversation(m_index->conversations().last().id);
        // The last conversation in the index is shown and exported. Only the file's opening bytes
        // are checked, not its full content.
        QVERIFY(m_window->exportShown(ArchiveExport::Format(format), path));
        QVERIFY(m_dir->readFile(QStringLiteral("export.out")).startsWith(start));
    }

    // At least one label must have the search box as its buddy so its mnemonic focuses the box.
    // The box, the list and the transcript each need a non-empty accessible name.
    void keyboardAndScreenReader()
    {
        const QList<QLabel *> labels = m_window->findChildren<QLabel *>();
        bool buddied = false;
        for (QLabel *label : labels)
            buddied |= label->buddy() == m_window->searchBox();
        QVERIFY(buddied);
        QVERIFY(!m_window->searchBox()->accessibleName().isEmpty());
        QVERIFY(!m_window->list()->accessibleName().isEmpty());
        QVERIFY(!m_window->transcript()->accessibleName().isEmpty());
    }
};

// The moc include below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(ArchiveWindowTest)
#include "archivewindow_test.moc"
