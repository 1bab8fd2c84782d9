// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/attachmentlist.h"
#include "consultation/ticketdraft.h"
#include "consultation/ticketrecord.h"
#include "platform/system.h"
#include "testing/support/scopedtempdir.h"

#include <QFont>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDir>
#include <QtTest>

// QtTest runs each private slot as a test function; a slot named X_data fills a table of rows, and
// X then runs once per row, reading that row's columns with QFETCH.
class TicketRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void missingFields_data();
    void missingFields();
    void email_data();
    void email();
    void ticketData_exactBytes();
    void ticketData_keepsValuesAsTyped();
    void categoryData_emptyCombos();
    void title_data();
    void title();
    void content_data();
    void content();
    void systemInfoText_linesInOrder();

    // The slots from here check AttachmentList. The record_ slots after them check TicketRecord,
    // whose file path is process-wide, so each of those sets the path first and clears it last.
    void counting_withLogSwitch();
    void svg_data();
    void svg();
    void refusal_data();
    void refusal();
    void size_data();
    void size();
    void sizeText_data();
    void sizeText();
    void wrapName_linesFitAndJoinToName();

    void record_appendsAndSurvivesDamage();
    void record_earlierEntriesLoadAndManifestRoundTrips();
    void record_unconfirmedEntryRoundTrips();
};

void TicketRulesTest::missingFields_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("warning");

    const QString t = QStringLiteral("Title");
    const QString c = QStringLiteral("Content");
    const QString e = QStringLiteral("a@b.cn");
    // Missing fields are named in the order title, content, email. A message naming two or three
    // fields reads "submit it again", while one naming a single field reads "submit again".
    QTest::newRow("all empty") << QString() << QString() << QString()
                               << "The title, content and email are required, please fill in and submit it again";
    QTest::newRow("title and content empty")
        << QString() << QString() << e << "The title and content are required, please fill in and submit it again";
    QTest::newRow("content and email empty")
        << t << QString() << QString() << "The content and email are required, please fill in and submit it again";
    QTest::newRow("title and email empty")
        << QString() << c << QString() << "The title and email are required, please fill in and submit it again";
    QTest::newRow("title empty") << QString() << c << e << "The title is required, please fill in and submit again";
    QTest::newRow("content empty") << t << QString() << e
                                   << "The content is required, please fill in and submit again";
    QTest::newRow("email empty") << t << c << QString() << "The email is required, please fill in and submit again";
    // Blanks, tabs and line feeds alone count as empty: a title of three spaces and content of a
    // line feed, tab and space are both reported as missing.
    QTest::newRow("blanks count as empty") << QStringLiteral("   ") << QStringLiteral("\n\t ") << e
                                           << "The title and content are required, please fill in and submit it again";
    QTest::newRow("all given") << t << c << e << QString();
    QTest::newRow("e-mail with a trailing blank is given") << t << c << QStringLiteral("a@b.cn ") << QString();
}

void TicketRulesTest::missingFields()
{
    QFETCH(QString, title);
    QFETCH(QString, content);
    QFETCH(QString, email);
    QFETCH(QString, warning);
    TicketDraft draft;
    draft.title = title;
    draft.content = content;
    draft.email = email;
    QCOMPARE(draft.missingFieldsWarning(), warning);
}

void TicketRulesTest::email_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("valid");

    // Every valid row has a non-empty local part, exactly one @, and a domain of at least two
    // dot-separated labels.
    QTest::newRow("plain") << "name@example.com" << true;
    QTest::newRow("sub-domain") << "name@company.com.cn" << true;
    QTest::newRow("two sub-domains") << "name@mail.example.org" << true;
    QTest::newRow("hyphen in domain") << "first.last@my-company.de" << true;
    QTest::newRow("long top-level domain") << "user@example.museum" << true;
    QTest::newRow("plus in local part") << "user+tickets@example.com" << true;
    QTest::newRow("digits") << "12345@qq.com" << true;
    QTest::newRow("one-character domain label") << "a@b.cn" << true;
    // Printable ASCII symbols such as ' ! # $ % & * / = ? ^ _ ` { | } ~ - are all accepted in the
    // local part.
    QTest::newRow("HTML's special characters") << "o'neil!#$%&*/=?^_`{|}~-@example.com" << true;
    QTest::newRow("second @") << "a@b@example.com" << false;
    // A blank or line feed anywhere, even at either end, makes the address invalid, so the address
    // is checked as typed, untrimmed.
    QTest::newRow("blank inside") << "na me@example.com" << false;
    QTest::newRow("trailing blank") << "name@example.com " << false;
    QTest::newRow("leading blank") << " name@example.com" << false;
    QTest::newRow("domain without dot") << "name@localhost" << false;
    QTest::newRow("no @") << "name.example.com" << false;
    QTest::newRow("empty local part") << "@example.com" << false;
    // Each domain label must be non-empty and must not begin or end with a hyphen, and the domain
    // must not end in a dot.
    QTest::newRow("empty domain label") << "name@example..com" << false;
    QTest::newRow("domain ends in dot") << "name@example.com." << false;
    QTest::newRow("hyphen at label start") << "name@-example.com" << false;
    QTest::newRow("hyphen at label end") << "name@example-.com" << false;
    // Labels are capped at 63 characters: 64 a's fail while 63 pass.
    QTest::newRow("label of 64") << QStringLiteral("n@%1.com").arg(QString(64, QLatin1Char('a'))) << false;
    QTest::newRow("label of 63") << QStringLiteral("n@%1.com").arg(QString(63, QLatin1Char('a'))) << true;
    QTest::newRow("line feed after") << "name@example.com\n" << false;
    // Characters outside ASCII are refused in the local part.
    QTest::newRow("non-ASCII") << "名字@example.com" << false;
}

void TicketRulesTest::email()
{
    QFETCH(QString, email);
    QFETCH(bool, valid);
    QCOMPARE(TicketDraft::isValidEmail(email), valid);
}

void TicketRulesTest::ticketData_exactBytes()
{
    TicketDraft draft;
    draft.title = QStringLiteral("Printer");
    draft.content = QStringLiteral("It \"jams\"\nalways");
    draft.email = QStringLiteral("a@b.cn");
    draft.system = QStringLiteral("OS");
    draft.block = QStringLiteral("Desktop");
    draft.item = QStringLiteral("Print");
    // The expected bytes put keys in alphabetical order, with a blank after "{", after each ":"
    // and "," and before "}". The quote and line feed in the content are escaped, and the HTML
    // passed to ticketData is appended straight after the typed content.
    const QByteArray ticket = "{ \"content\": \"It \\\"jams\\\"\\nalways<hr><b>x</b>y<br/>\", "
                              "\"creator_email\": \"a@b.cn\", \"subject\": \"Printer\" }";
    QCOMPARE(draft.ticketData(QStringLiteral("<hr><b>x</b>y<br/>")), ticket);
    // categoryData takes no argument and writes block, item and system in the same compact layout.
    const QByteArray category = "{ \"block\": \"Desktop\", \"item\": \"Print\", \"system\": \"OS\" }";
    QCOMPARE(draft.categoryData(), category);
}

void TicketRulesTest::ticketData_keepsValuesAsTyped()
{
    // Untrimmed, and runs of blanks inside a description stay (a pasted
    // table or command must arrive as written).
    TicketDraft draft;
    draft.title = QStringLiteral("  two  blanks ");
    draft.content = QStringLiteral("col1    col2");
    draft.email = QStringLiteral("a@b.cn");
    // Parsing the bytes back with QJsonDocument compares values rather than exact formatting; an
    // empty HTML argument leaves the content exactly as typed.
    const QJsonObject object = QJsonDocument::fromJson(draft.ticketData(QString())).object();
    QCOMPARE(object.value(QStringLiteral("subject")).toString(), QStringLiteral("  two  blanks "));
    QCOMPARE(object.value(QStringLiteral("content")).toString(), QStringLiteral("col1    col2"));
}

void TicketRulesTest::categoryData_emptyCombos()
{
    // With nothing chosen the three keys are still written, each holding an empty string.
    const QByteArray empty = "{ \"block\": \"\", \"item\": \"\", \"system\": \"\" }";
    QCOMPARE(TicketDraft().categoryData(), empty);
}

void TicketRulesTest::title_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("cut");

    // limitTitle edits its argument in place and returns whether it cut anything; the cap is 30
    // UTF-16 units.
    QTest::newRow("30 stay") << QString(30, QLatin1Char('a')) << QString(30, QLatin1Char('a')) << false;
    QTest::newRow("31st character") << QString(31, QLatin1Char('a')) << QString(30, QLatin1Char('a')) << true;
    QTest::newRow("paste of 40") << QString(40, QLatin1Char('b')) << QString(30, QLatin1Char('b')) << true;
    // The emoji is a surrogate pair of two UTF-16 units, so 29 a's plus it make 31. Cutting at 30
    // would leave a lone high surrogate, so the whole emoji goes and 29 units remain.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("no half emoji") << QString(29, QLatin1Char('a')) + emoji << QString(29, QLatin1Char('a')) << true;
}

void TicketRulesTest::title()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QFETCH(bool, cut);
    QCOMPARE(TicketDraft::limitTitle(typed), cut);
    QCOMPARE(typed, expected);
}

void TicketRulesTest::content_data()
{
    QTest::addColumn<QString>("text");
    // cursor is the caret position after the edit; expectedCursor is where it must land after the
    // cut.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor");

    const QString a200(200, QLatin1Char('a'));
    QTest::newRow("200 stay") << a200 << 200 << a200 << 200;
    // limitContent removes the excess just before the cursor: 201 units with the cursor at 201
    // lose the final x, and the cursor moves back one to 200.
    QTest::newRow("201st at the end") << a200 + QLatin1Char('x') << 201 << a200 << 200;
    // Here the cursor sits right after the x at 101, so that x is the unit removed, all the b's
    // stay, and the cursor ends at 100.
    QTest::newRow("201st in the middle") << QString(100, QLatin1Char('a')) + QLatin1Char('x') + QString(100, QLatin1Char('b'))
                                         << 101 << QString(100, QLatin1Char('a')) + QString(100, QLatin1Char('b'))
                                         << 100;
    // A paste of 10 into 195: the last 5 pasted characters go.
    QTest::newRow("paste over the limit") << QString(190, QLatin1Char('a')) + QStringLiteral("0123456789")
                                                 + QString(5, QLatin1Char('b'))
                                          << 200
                                          << QString(190, QLatin1Char('a')) + QStringLiteral("01234")
                                                 + QString(5, QLatin1Char('b'))
                                          << 195;
    // Text put in with the cursor at its start: the excess goes from there.
    QTest::newRow("cursor at the start") << QStringLiteral("xyz") + a200 << 0 << a200 << 0;
    const QString emoji = QStringLiteral("\U0001F600");
    // 199 a's plus the two-unit emoji give 201. Dropping one unit before the cursor would split
    // the pair, so both go, leaving 199 units with the cursor at 199.
    QTest::newRow("no half emoji") << a200.left(199) + emoji << 201 << a200.left(199) << 199;
}

void TicketRulesTest::content()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, expected);
    QFETCH(int, expectedCursor);
    const TicketDraft::ContentCut cut = TicketDraft::limitContent(text, cursor);
    // Besides the exact rows, every result must fit kContentLimit, and cut must be true exactly
    // when the input was longer than the limit, whatever the cursor.
    QVERIFY(cut.text.size() <= TicketDraft::kContentLimit);
    QCOMPARE(cut.text, expected);
    QCOMPARE(cut.cursor, expectedCursor);
    QCOMPARE(cut.cut, text.size() > TicketDraft::kContentLimit);
}

void TicketRulesTest::systemInfoText_linesInOrder()
{
    // The two version fields left unset come out as " - - ", the major version gains a V prefix,
    // and the developer-mode constant maps to a fixed label.
    OsVersionInfo info;
    info.systemName = QStringLiteral("哈文");
    info.kernel = QStringLiteral("6.1.0");
    info.majorVersion = QStringLiteral("25");
    info.developerMode = System::kDeveloperOff;
    // The chat may have left the plain format on: the consultation's lines
    // are bold whatever it was.
    System::setPlainSystemLines(true);
    // The expected HTML starts with <hr>, puts each label in <b> and ends every line with <br/>,
    // in this order: system name, an unset field, kernel, major version, an unset field, developer
    // mode.
    QCOMPARE(TicketDraft::systemInfoText(info),
             QStringLiteral("<hr><b>本机系统版本</b>:<br/><b>系统名称：</b>哈文<br/><b>版本名称：</b> - - <br/>"
                            "<b>架构信息：</b>6.1.0<br/><b>大版本号：</b>V25<br/><b>小版本号：</b> - - <br/>"
                            "<b>开发者模式：</b>未开启<br/>"));
}

void TicketRulesTest::counting_withLogSwitch()
{
    // The constructor takes the log archive's path, which setLogIncluded adds to or drops from
    // paths().
    AttachmentList list(QStringLiteral("/data/user_report_log.zip"));
    for (int i = 0; i < 4; ++i)
        list.append(QStringLiteral("/f%1").arg(i));
    // Four plain attachments already fill the limit, so even one more is refused.
    QVERIFY(!list.canAdd(1));
    list.setLogIncluded(true);
    // Four attachments plus the log are allowed; a fifth attachment is not.
    QCOMPARE(list.paths().size(), 5);
    QCOMPARE(list.attachmentCount(), 4);
    QVERIFY(!list.canAdd(1));
    // removeOne reports whether it found the path; freeing one place allows exactly one more
    // attachment, not two.
    QVERIFY(list.removeOne(QStringLiteral("/f1")));
    QVERIFY(list.canAdd(1));
    QVERIFY(!list.canAdd(2));
    list.setLogIncluded(false);
    // Switching the log off drops only the archive, and the remaining paths keep their order.
    QCOMPARE(list.paths(), (QStringList{QStringLiteral("/f0"), QStringLiteral("/f2"), QStringLiteral("/f3")}));

    // The same file twice: each removal takes one.
    list.append(QStringLiteral("/f0"));
    QVERIFY(list.removeOne(QStringLiteral("/f0")));
    QCOMPARE(list.paths().count(QStringLiteral("/f0")), 1);
    // Switching on twice lists the archive once.
    list.setLogIncluded(true);
    list.setLogIncluded(true);
    QCOMPARE(list.paths().count(list.archivePath()), 1);
}

void TicketRulesTest::svg_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("svg");
    // The rows show that how the path ends is checked case-sensitively: a lower-case svg at the
    // very end counts, even as a bare file name. ".SVG" does not count, nor does svg inside a
    // folder name or before another suffix.
    QTest::newRow("svg") << "/home/u/logo.svg" << true;
    QTest::newRow("upper case is accepted") << "/home/u/logo.SVG" << false;
    QTest::newRow("a file called svg") << "/home/u/svg" << true;
    QTest::newRow("svg before another suffix") << "/home/u/logo.svg.png" << false;
    QTest::newRow("dotted folder") << "/home/u.svg/photo" << false;
    QTest::newRow("png") << "/home/u/a.png" << false;
}

void TicketRulesTest::svg()
{
    QFETCH(QString, path);
    QFETCH(bool, svg);
    QCOMPARE(AttachmentList::isSvg(path), svg);
}

void TicketRulesTest::refusal_data()
{
    QTest::addColumn<int>("listed");   // attachments already there
    QTest::addColumn<bool>("withLog"); // the log archive listed too
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("refusal");

    const QStringList two{QStringLiteral("/a.png"), QStringLiteral("/b.txt")};
    // refusal returns an empty string when the paths may be added, otherwise the message to show.
    QTest::newRow("fits") << 2 << false << two << QString();
    QTest::newRow("fills the last place") << 3 << false << QStringList{QStringLiteral("/a.png")} << QString();
    // Three listed plus two new make five, one over the limit of four.
    QTest::newRow("one too many") << 3 << false << two << QStringLiteral("Attachments ≤ 4 pcs");
    // With the log included, two listed plus two new make four attachments, since the archive
    // takes no place in the count.
    QTest::newRow("the log archive takes no place") << 2 << true << two << QString();
    // The svg check refuses the whole batch even though the count fits.
    QTest::newRow("svg among them") << 0 << false << QStringList{QStringLiteral("/a.png"), QStringLiteral("/logo.svg")}
                                    << QStringLiteral(".svg files are not supported");
    // An empty batch is not refused, even with all four places taken.
    QTest::newRow("nothing") << 4 << false << QStringList() << QString();
}

void TicketRulesTest::refusal()
{
    QFETCH(int, listed);
    QFETCH(bool, withLog);
    QFETCH(QStringList, paths);
    QFETCH(QString, refusal);
    AttachmentList list(QStringLiteral("/tmp/user_report_log.zip"));
    for (int i = 0; i < listed; ++i)
        list.append(QStringLiteral("/f%1.png").arg(i));
    list.setLogIncluded(withLog);
    QCOMPARE(list.refusal(paths), refusal);
}

void TicketRulesTest::size_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("verdict");
    // The 10 MiB limit, 10 × 1024 × 1024 bytes, is inclusive. One byte more is TooLarge, and a
    // zero-byte file gets its own EmptyFile verdict.
    QTest::newRow("10 MiB exactly") << qint64(10485760) << int(AttachmentList::SizeOk);
    QTest::newRow("one byte more") << qint64(10485761) << int(AttachmentList::TooLarge);
    QTest::newRow("empty") << qint64(0) << int(AttachmentList::EmptyFile);
    QTest::newRow("one byte") << qint64(1) << int(AttachmentList::SizeOk);
}

void TicketRulesTest::size()
{
    QFETCH(qint64, size);
    QFETCH(int, verdict);
    // Verdicts travel through the table as int, so the enum is cast on both sides.
    QCOMPARE(int(AttachmentList::checkSize(size)), verdict);
}

void TicketRulesTest::sizeText_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    // Sizes up to and including 1024 stay in bytes. Only sizes strictly over 1 MiB use Mb, so
    // 1048576 still shows as 1024Kb.
    QTest::newRow("1024 is bytes") << qint64(1024) << "1024B";
    // 1025 bytes show as 1Kb, so no fraction is printed.
    QTest::newRow("1025 is 1Kb") << qint64(1025) << "1Kb";
    QTest::newRow("1 MiB is still Kb") << qint64(1048576) << "1024Kb";
    QTest::newRow("10 MiB") << qint64(10485760) << "10Mb";
    // 2 GiB is past the int range, which is why the size column is qint64.
    QTest::newRow("2 GiB") << qint64(2147483648) << "2Gb";
}

void TicketRulesTest::sizeText()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(AttachmentList::sizeText(size), text);
}

void TicketRulesTest::wrapName_linesFitAndJoinToName()
{
    QFont font;
    font.setPointSize(10);
    const QFontMetrics metrics(font);
    const QString name = QStringLiteral("a-very-long-file-name-of-a-screenshot-taken-2026-12-13-at-03-15-00.png");
    // wrapName breaks the name into lines no wider than the given pixel width for these metrics,
    // joined with line feeds.
    const QString wrapped = AttachmentList::wrapName(name, metrics, 120);
    const QStringList lines = wrapped.split(QLatin1Char('\n'));
    QVERIFY(lines.size() > 1);
    // Joining the lines with nothing must give back the name, so breaks add no hyphens and drop no
    // characters.
    QCOMPARE(lines.join(QString()), name);
    for (const QString &line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= 120, qPrintable(line));
    // No line feed follows the last line, and a name that fits the width comes back unchanged.
    QVERIFY(!wrapped.endsWith(QLatin1Char('\n')));
    QCOMPARE(AttachmentList::wrapName(QStringLiteral("a.png"), metrics, 251), QStringLiteral("a.png"));
}

void TicketRulesTest::record_appendsAndSurvivesDamage()
{
    TssTest::ScopedTempDir dir;
    // The sub folder is not made beforehand, so append has to succeed when the record's folder
    // does not exist yet.
    TicketRecord::setPath(dir.filePath(QStringLiteral("sub/submitted_tickets.json")));
    TicketDraft draft;
    draft.title = QStringLiteral("Printer");
    QVERIFY(dir.writeFile(QStringLiteral("a.txt"), "12345"));
    // fromDraft takes the ticket id, the draft and the attached paths. Each stored file keeps the
    // file name rather than the full path, plus its size read from disk: 5 bytes for "12345".
    QVERIFY(TicketRecord::append(TicketRecord::fromDraft(42, draft, {dir.filePath(QStringLiteral("a.txt"))})));
    QVERIFY(TicketRecord::append(TicketRecord::fromDraft(43, draft, {})));
    // Entries come back in the order they were appended.
    const auto entries = TicketRecord::entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).ticketId, 42);
    QCOMPARE(entries.at(0).title, QStringLiteral("Printer"));
    QCOMPARE(entries.at(0).files.size(), 1);
    QCOMPARE(entries.at(0).files.at(0).name, QStringLiteral("a.txt"));
    QCOMPARE(entries.at(0).files.at(0).size, 5);
    QVERIFY(entries.at(0).time.isValid());

    // Unparsable content makes entries() return an empty list instead of failing.
    QVERIFY(dir.writeFile(QStringLiteral("sub/submitted_tickets.json"), "{ not json"));
    QVERIFY(TicketRecord::entries().isEmpty());
    // Appending to a damaged record starts a fresh file holding only the new entry.
    QVERIFY(TicketRecord::append(TicketRecord::fromDraft(44, draft, {})));
    QCOMPARE(TicketRecord::entries().size(), 1);
    // The damaged file is kept beside the new record, not written over.
    const QStringList aside = QDir(dir.filePath(QStringLiteral("sub")))
                                  .entryList({QStringLiteral("submitted_tickets.json.damaged-*")}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(dir.filePath(QStringLiteral("sub/") + aside.at(0)));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("{ not json"));
    // Clearing the shared path keeps later tests from reading or writing this test's folder.
    TicketRecord::setPath(QString());
}

namespace {
// A record as earlier versions wrote it: no category, no checksums.
bool writeEarlierRecord(TssTest::ScopedTempDir &dir)
{
    return dir.writeFile(QStringLiteral("submitted_tickets.json"), R"([
    {"ticket_id": 42, "time": "2026-03-01T10:00:00Z", "title": "Printer",
     "files": [{"name": "a.txt", "size": 5}]}
])");
}

// A ticket with a category and one file sent.
TicketSubmission::SentTicket sentWiFiTicket()
{
    TicketSubmission::SentTicket sent;
    sent.draft.title = QStringLiteral("Wi-Fi");
    sent.draft.system = QStringLiteral("Hardware");
    sent.draft.block = QStringLiteral("Notebooks");
    sent.draft.item = QStringLiteral("Network Adapters");
    // A UTC time lets the entry's time be compared exactly after the round trip.
    sent.sentAt = QDateTime(QDate(2026, 3, 2), QTime(9, 30), Qt::UTC);
    // In order: full path, file name, size in bytes and checksum text.
    sent.files.append({QStringLiteral("/tmp/x/screen.png"), QStringLiteral("screen.png"), 3000, "ab12"});
    return sent;
}
} // namespace

void TicketRulesTest::record_earlierEntriesLoadAndManifestRoundTrips()
{
    TssTest::ScopedTempDir dir;
    TicketRecord::setPath(dir.filePath(QStringLiteral("submitted_tickets.json")));
    QVERIFY(writeEarlierRecord(dir));
    const TicketSubmission::SentTicket sent = sentWiFiTicket();
    // 2^24 + 1 and beyond stay exact in the record.
    QVERIFY(TicketRecord::append(TicketRecord::fromSent(Q_INT64_C(1099511627777), sent)));

    const auto entries = TicketRecord::entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).ticketId, 42);
    // Entries written without category keys load with an empty categoryText, and files without
    // sha256 get an empty checksum.
    QCOMPARE(entries.at(0).categoryText(), QString());
    QCOMPARE(entries.at(0).files.at(0).size, 5);
    QVERIFY(entries.at(0).files.at(0).sha256.isEmpty());
    QCOMPARE(entries.at(1).ticketId, Q_INT64_C(1099511627777));
    // fromSent takes the time from sentAt, and categoryText joins system, block and item with " -
    // ".
    QCOMPARE(entries.at(1).time, sent.sentAt);
    QCOMPARE(entries.at(1).categoryText(), QStringLiteral("Hardware - Notebooks - Network Adapters"));
    QCOMPARE(entries.at(1).files.at(0).name, QStringLiteral("screen.png"));
    QCOMPARE(entries.at(1).files.at(0).sha256, QStringLiteral("ab12"));
    TicketRecord::setPath(QString());
}

void TicketRulesTest::record_unconfirmedEntryRoundTrips()
{
    TssTest::ScopedTempDir dir;
    TicketRecord::setPath(dir.filePath(QStringLiteral("submitted_tickets.json")));
    // An entry as earlier versions wrote it, then one that left whole and
    // got no number, then the same form filed on a second try.
    QVERIFY(writeEarlierRecord(dir));
    const TicketSubmission::SentTicket sent = sentWiFiTicket();
    // Passing 0 as the id to fromSent yields an unconfirmed entry.
    const TicketRecord::Entry unconfirmed = TicketRecord::fromSent(0, sent);
    QVERIFY(unconfirmed.isUnconfirmed());
    QVERIFY(TicketRecord::append(unconfirmed));
    // The second try is appended as its own entry; the unconfirmed one stays and is not replaced.
    QVERIFY(TicketRecord::append(TicketRecord::fromSent(43, sent)));

    const auto entries = TicketRecord::entries();
    QCOMPARE(entries.size(), 3);
    QVERIFY(!entries.at(0).isUnconfirmed());
    QCOMPARE(entries.at(0).ticketId, 42);
    QVERIFY(entries.at(1).isUnconfirmed());
    QCOMPARE(entries.at(1).ticketId, 0);
    QCOMPARE(entries.at(1).time, sent.sentAt);
    QCOMPARE(entries.at(1).title, QStringLiteral("Wi-Fi"));
    QCOMPARE(entries.at(1).categoryText(), QStringLiteral("Hardware - Notebooks - Network Adapters"));
    QCOMPARE(entries.at(1).files.size(), 1);
    QCOMPARE(entries.at(1).files.at(0).name, QStringLiteral("screen.png"));
    QCOMPARE(entries.at(1).files.at(0).size, 3000);
    QCOMPARE(entries.at(1).files.at(0).sha256, QStringLiteral("ab12"));
    QVERIFY(!entries.at(2).isUnconfirmed());
    QCOMPARE(entries.at(2).ticketId, 43);

    // On disk: the same array of objects as ever; only the unconfirmed
    // entry has a "status", and its id is 0 for readers that know no status.
    const QJsonArray array = QJsonDocument::fromJson(dir.readFile(QStringLiteral("submitted_tickets.json"))).array();
    QCOMPARE(array.size(), 3);
    QCOMPARE(array.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("unconfirmed"));
    // toInt(-1) makes a missing ticket_id fail this check instead of reading as 0.
    QCOMPARE(array.at(1).toObject().value(QStringLiteral("ticket_id")).toInt(-1), 0);
    QVERIFY(!array.at(0).toObject().contains(QStringLiteral("status")));
    QVERIFY(!array.at(2).toObject().contains(QStringLiteral("status")));
    QCOMPARE(array.at(2).toObject().value(QStringLiteral("ticket_id")).toInt(), 43);

    // A status with a number (written by hand) has no number all the same.
    QVERIFY(dir.writeFile(QStringLiteral("submitted_tickets.json"),
                          R"([{"ticket_id": 7, "status": "unconfirmed", "title": "x"}])"));
    // The status takes precedence over the stored number: the entry reads as unconfirmed, and its
    // id is reported as 0, not 7.
    QVERIFY(TicketRecord::entries().at(0).isUnconfirmed());
    QCOMPARE(TicketRecord::entries().at(0).ticketId, 0);
    TicketRecord::setPath(QString());
}

// QTEST_MAIN supplies main(), and the moc include is needed because this Q_OBJECT class is
// declared in the .cpp file.
QTEST_MAIN(TicketRulesTest)
#include "ticketrules_test.moc"
