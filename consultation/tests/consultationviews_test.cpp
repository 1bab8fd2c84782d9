// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/myticketsdialog.h"
#include "consultation/submissionpreview.h"
#include "consultation/ticketrecord.h"
#include "htk/guiapplicationhelper.h"
#include "testing/support/scopedtempdir.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

/*
 * The dialogs of the Consults page: "My tickets" and "What is sent?", in
 * the light and the dark theme. With TSS_SCREENSHOT_DIR set, each is also
 * saved there as a picture.
 */
class ConsultationViewsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void myTickets_newestFirstWithManifest_data();
    void myTickets_newestFirstWithManifest();
    void myTickets_emptySaysSo();
    void myTickets_unconfirmedSaysSoAndHasNoNumberToCopy();
    void preview_emptyLogTabSaysWhy_data();
    void preview_emptyLogTabSaysWhy();

private:
    static void save(QWidget *widget, const QString &name);
    static QList<TicketRecord::Entry> sample();
};

void ConsultationViewsTest::cleanup()
{
    // Puts the palette type back to unknown after each test, so a theme set by one test, such as
    // the dark one in the preview test, does not carry into the next.
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::UnknownType);
}

void ConsultationViewsTest::save(QWidget *widget, const QString &name)
{
    const QString dir = qEnvironmentVariable("TSS_SCREENSHOT_DIR");
    // Without the variable, or with it empty, nothing is written, so the tests also run where no
    // screenshots are wanted; mkpath creates any missing parent directories.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QList<TicketRecord::Entry> ConsultationViewsTest::sample()
{
    // Entries are given oldest first, so the dialog has to reverse them; the older one has no
    // category and a file without a hash, the newer one a full category and two hashed files.
    TicketRecord::Entry old;
    old.ticketId = 42;
    old.time = QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    old.title = QStringLiteral("Printer does not print");
    old.files = {{QStringLiteral("a.txt"), 5, QString()}};
    TicketRecord::Entry recent;
    recent.ticketId = 16777217;
    recent.time = QDateTime(QDate(2026, 12, 12), QTime(9, 30), Qt::UTC);
    recent.title = QStringLiteral("Black screen after resume");
    recent.system = QStringLiteral("Hardware");
    recent.block = QStringLiteral("Notebooks");
    recent.item = QStringLiteral("Display and Graphics");
    // 3 << 20 is 3145728 bytes, which the dialog is expected to show as "3.0 MB".
    recent.files = {{QStringLiteral("screen.png"), 3 << 20,
                     QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08")},
                    {QStringLiteral("user_report_log.zip"), 51234,
                     QStringLiteral("60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752")}};
    return {old, recent};
}

void ConsultationViewsTest::myTickets_newestFirstWithManifest_data()
{
    QTest::addColumn<int>("theme");
    // Each row runs the test under one palette type, passed as an int and cast back in the test.
    QTest::newRow("light") << int(Htk::GuiApplicationHelper::LightType);
    QTest::newRow("dark") << int(Htk::GuiApplicationHelper::DarkType);
}

void ConsultationViewsTest::myTickets_newestFirstWithManifest()
{
    QFETCH(int, theme);
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::ColorType(theme));
    MyTicketsDialog dialog(sample());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget *tree = dialog.tree();
    QCOMPARE(tree->topLevelItemCount(), 2);
    // Row 0 must be the newer ticket although sample lists it second; column 0 holds the number
    // digit for digit, and column 3 the category parts joined with " - ".
    QTreeWidgetItem *newest = tree->topLevelItem(0);
    QCOMPARE(newest->text(0), QStringLiteral("16777217"));
    QCOMPARE(newest->text(3), QStringLiteral("Hardware - Notebooks - Display and Graphics"));
    QCOMPARE(newest->childCount(), 2);
    QVERIFY(newest->child(0)->text(0).startsWith(QStringLiteral("screen.png, 3.0 MB, SHA-256 9f86d081")));
    QTreeWidgetItem *old = tree->topLevelItem(1);
    QCOMPARE(old->text(0), QStringLiteral("42"));
    // An entry without category fields shows "not recorded", and a file with an empty hash shows
    // only its name and size, 5 as "5 bytes".
    QCOMPARE(old->text(3), QStringLiteral("not recorded"));
    QCOMPARE(old->child(0)->text(0), QStringLiteral("a.txt, 5 bytes"));
    // The dialog takes the theme's colours.
    QCOMPARE(dialog.palette().color(QPalette::Window), qApp->palette().color(QPalette::Window));
    // Expanded before saving so the picture includes the manifest lines.
    tree->expandAll();
    save(&dialog, theme == Htk::GuiApplicationHelper::DarkType ? QStringLiteral("my-tickets-dark")
                                                               : QStringLiteral("my-tickets-light"));
}

void ConsultationViewsTest::myTickets_emptySaysSo()
{
    // With no entries the tree is hidden; the loop ORs over every label, so one visible label with
    // the text is enough.
    MyTicketsDialog dialog({});
    dialog.show();
    QVERIFY(!dialog.tree()->isVisible());
    bool said = false;
    for (QLabel *label : dialog.findChildren<QLabel *>())
        said |= label->isVisible() && label->text().contains(QStringLiteral("No ticket has been sent"));
    QVERIFY(said);
}

void ConsultationViewsTest::myTickets_unconfirmedSaysSoAndHasNoNumberToCopy()
{
    QList<TicketRecord::Entry> entries = sample();
    TicketRecord::Entry unconfirmed = entries.at(1);
    unconfirmed.ticketId = 0;
    unconfirmed.status = TicketRecord::Status::Unconfirmed;
    // Same ticket with id 0, 600 s earlier, inserted between the two; newest first it lands in row
    // 1, the confirmed copy in row 0 and the old ticket in row 2.
    unconfirmed.time = unconfirmed.time.addSecs(-600);
    // Sent whole without an answer, then filed on the second try.
    entries.insert(1, unconfirmed);
    MyTicketsDialog dialog(entries);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget *tree = dialog.tree();
    QCOMPARE(tree->topLevelItemCount(), 3);
    QTreeWidgetItem *item = tree->topLevelItem(1);
    QCOMPARE(item->text(0), QStringLiteral("Not received"));
    QCOMPARE(item->text(2), QStringLiteral("Black screen after resume"));
    // The line saying why comes first, the manifest after it.
    QCOMPARE(item->childCount(), 3);
    QVERIFY(item->child(0)->text(0).startsWith(QStringLiteral("Number not received: the server may have filed it")));
    QVERIFY(item->child(1)->text(0).startsWith(QStringLiteral("screen.png, 3.0 MB, SHA-256 9f86d081")));

    auto *copy = dialog.findChild<QPushButton *>(QStringLiteral("copyNumber"));
    QVERIFY(copy);
    // The copy button follows the selection: enabled on a numbered ticket and on a file line under
    // one, disabled on the unconfirmed ticket and on its file lines.
    tree->setCurrentItem(tree->topLevelItem(0));
    QVERIFY(copy->isEnabled());
    tree->setCurrentItem(item->child(1));
    QVERIFY(!copy->isEnabled());
    tree->setCurrentItem(item);
    QVERIFY(!copy->isEnabled());
    tree->setCurrentItem(tree->topLevelItem(2)->child(0));
    QVERIFY(copy->isEnabled());
}

void ConsultationViewsTest::preview_emptyLogTabSaysWhy_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    // Each row pairs a status with a piece of the expected reason; the failed row expects the
    // logError text set in the test.
    QTest::newRow("collecting") << int(JournalExport::Exporting) << QStringLiteral("still being collected");
    QTest::newRow("failed") << int(JournalExport::Failed) << QStringLiteral("could not be collected: disk full");
    QTest::newRow("finished, nothing readable") << int(JournalExport::Finished)
                                                << QStringLiteral("holds no messages");
}

void ConsultationViewsTest::preview_emptyLogTabSaysWhy()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    // The log and archive paths point into an empty temporary directory, so no file exists and the
    // log tab stays empty for every status; even a Finished export then has to say it holds no
    // messages.
    TssTest::ScopedTempDir dir;
    SubmissionPreview::Content content;
    content.draft.title = QStringLiteral("Black screen");
    content.logIncluded = true;
    content.logStatus = JournalExport::Status(status);
    content.logError = QStringLiteral("disk full");
    content.logFile = dir.filePath(QStringLiteral("user_report.log"));
    content.archiveFile = dir.filePath(QStringLiteral("user_report_log.zip"));
    Htk::GuiApplicationHelper::instance()->setPaletteType(Htk::GuiApplicationHelper::DarkType);
    SubmissionPreview dialog(content);
    dialog.show();
    auto *tabs = dialog.findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    // The second tab is the log; the reason label is looked up by its object name inside it.
    tabs->setCurrentIndex(1);
    auto *log = tabs->widget(1)->findChild<QPlainTextEdit *>();
    QVERIFY(log);
    QVERIFY(log->toPlainText().isEmpty());
    auto *why = tabs->widget(1)->findChild<QLabel *>(QStringLiteral("emptyLogReason"));
    QVERIFY(why && why->isVisible());
    QVERIFY2(why->text().contains(reason), qPrintable(why->text()));
    QCOMPARE(dialog.palette().color(QPalette::Window), qApp->palette().color(QPalette::Window));
    // Only the collecting row is saved, giving a single picture.
    if (status == JournalExport::Exporting)
        save(&dialog, QStringLiteral("what-is-sent-log-dark"));
}

QTEST_MAIN(ConsultationViewsTest)
#include "consultationviews_test.moc"
