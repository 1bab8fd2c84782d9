// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/application.h"
#include "htk/singleinstance.h"
#include "htk/iconbutton.h"
#include "htk/titlebar.h"

#include <QMenu>
#include <memory>

#include <QDataStream>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocalSocket>
#include <QPixmap>
#include <QProcess>
#include <QStyle>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <csignal>

// Test cases for Htk::Application and Htk::SingleInstance. Any case that needs a second process
// runs the program named by HTK_SINGLEINSTANCE_HELPER. Each case makes its own key, so cases never
// compete for the same lock.
class ApplicationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identity_andToolkitLook();
    void translator_fromTheProgramsFolder_translatesTitleBar();
    void secondProcess_failsAndNotifiesHolder();
    void otherProcessHolds_weFail();
    void crashedHolder_doesNotBlock();
    void differentKeys_areIndependent();
    void claimTwice_staysHolder();
    void strayConnection_isIgnored();

private:
    // A new random UUID on each call, so no earlier run, parallel run or other case can already be
    // using the key.
    static QString uniqueKey() { return QStringLiteral("htk-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces); }
    static bool startHolder(QProcess &process, const QString &key);
};

// Starts the helper with only a key, which makes it claim that key. Returns true only once it has
// printed the line "HOLDER", so the caller knows the key is really held before it goes on. Returns
// false if the helper does not start within 5 s, or if it exits or prints anything else first.
bool ApplicationTest::startHolder(QProcess &process, const QString &key)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(HTK_SINGLEINSTANCE_HELPER), {key});
    if (!process.waitForStarted(5000))
        return false;
    // Polls in 200 ms steps until a whole line can be read. The state check ends the loop if the
    // helper exits without printing.
    while (process.state() == QProcess::Running && !process.canReadLine())
        process.waitForReadyRead(200);
    return process.readLine().trimmed() == "HOLDER";
}

void ApplicationTest::identity_andToolkitLook()
{
    auto *app = Htk::Application::instance();
    QVERIFY(app);
    // The property must exist and be false; isValid() tells "set to false" apart from "never set",
    // which toBool() alone would also read as false.
    QCOMPARE(app->property("_d_isHwayland").toBool(), false);
    QVERIFY(app->property("_d_isHwayland").isValid());
    QCOMPARE(app->style()->objectName(), QStringLiteral("htk"));

    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    app->setProductIcon(QIcon(pixmap));
    QVERIFY(!app->productIcon().isNull());
    app->setApplicationDescription(QStringLiteral("Helps."));
    QCOMPARE(app->applicationDescription(), QStringLiteral("Helps."));
    // No toolkit translations are installed here; that is not an error.
    QVERIFY(!app->loadTranslator({QLocale(QStringLiteral("xx_YY"))}));
}

// The toolkit's catalogue as the build makes it, in the folder the program
// passes (its own translations' folder).
void ApplicationTest::translator_fromTheProgramsFolder_translatesTitleBar()
{
    auto *app = Htk::Application::instance();
    // The second argument is the list of folders to search. TSS_BINARY_DIR "/data" is where the
    // build writes the compiled catalogue. The result is true only when a catalogue for zh_CN was
    // loaded.
    QVERIFY(app->loadTranslator({QLocale(QStringLiteral("zh_CN"))}, {QStringLiteral(TSS_BINARY_DIR "/data")}));

    // Created only after the catalogue is loaded, so its tooltips and accessible texts can come
    // out translated.
    Htk::TitleBar bar;
    QCOMPARE(bar.menuButton()->toolTip(), QStringLiteral("主菜单"));
    QCOMPARE(bar.minimizeButton()->toolTip(), QStringLiteral("最小化"));
    QCOMPARE(bar.maximizeButton()->toolTip(), QStringLiteral("最大化"));
    QCOMPARE(bar.closeButton()->toolTip(), QStringLiteral("关闭"));
    QCOMPARE(bar.closeButton()->accessibleName(), QStringLiteral("关闭"));
    QCOMPARE(bar.closeButton()->accessibleDescription(), QStringLiteral("关闭窗口"));

    // The unique_ptr deletes the popup menu when the test returns.
    std::unique_ptr<QMenu> menu(bar.buildPopupMenu());
    QStringList texts;
    // Collects the top-level actions and one level of submenu entries, in menu order. That is why
    // the expected list has the theme entry, then its three choices, then the last two entries.
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (action->menu()) {
            for (QAction *choice : action->menu()->actions())
                texts << choice->text();
        }
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("主题"), QStringLiteral("浅色主题"), QStringLiteral("深色主题"),
                                 QStringLiteral("跟随系统"), QStringLiteral("关于"), QStringLiteral("退出")}));

    // Qt's own texts (a field's context menu, the file dialog) come along.
    if (!QFileInfo::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QStringLiteral("/qt_zh_CN.qm")))
        QSKIP("Qt's translations are not installed (package qttranslations5-l10n)");
    QCOMPARE(QCoreApplication::translate("QLineEdit", "&Copy"), QStringLiteral("复制(&C)"));
}

void ApplicationTest::secondProcess_failsAndNotifiesHolder()
{
    auto *app = Htk::Application::instance();
    QVERIFY(app);
    const QString key = uniqueKey();
    QVERIFY(app->setSingleInstance(key));
    QVERIFY(app->isSingleInstanceHolder());

    QSignalSpy spy(app, &Htk::Application::newProcessInstance);
    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    // The extra arguments, one of them containing a space, check that the arguments reach the
    // holder unchanged and one by one.
    second.start(QStringLiteral(HTK_SINGLEINSTANCE_HELPER), {key, QStringLiteral("dbusstart"), QStringLiteral("a b")});
    QVERIFY(second.waitForStarted(5000));
    const qint64 pid = second.processId();
    // The holder must keep serving its event loop while the second waits.
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    // 255 is the exit code the helper uses when it finds the key already held.
    QCOMPARE(second.exitCode(), 255);
    QTRY_COMPARE(spy.count(), 1);
    // Argument 0 of the signal is the second process's pid; argument 1 is its whole argument list,
    // program path first.
    QCOMPARE(spy.at(0).at(0).toLongLong(), pid);
    const QStringList arguments = spy.at(0).at(1).toStringList();
    // mid(1) drops the program path. The path is checked by file name only, because the full path
    // depends on the build folder.
    QCOMPARE(arguments.mid(1), (QStringList{key, QStringLiteral("dbusstart"), QStringLiteral("a b")}));
    QCOMPARE(QFileInfo(arguments.value(0)).fileName(), QStringLiteral("htk_singleinstance_helper"));
}

// The roles are reversed here: the helper holds the key and this process is the second instance.
void ApplicationTest::otherProcessHolds_weFail()
{
    const QString key = uniqueKey();
    QProcess holder;
    QVERIFY(startHolder(holder, key));

    Htk::SingleInstance claim(key);
    // The notice the holder prints carries this process's pid and only the arguments after the
    // first one, so "me" must not show up in it.
    QVERIFY(!claim.claim({QStringLiteral("me"), QStringLiteral("--x")}));
    QVERIFY(!claim.isHolder());

    // The helper exits with code 0 after it has printed one notice.
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(holder.exitCode(), 0);
    const QByteArray notice = holder.readAll().trimmed();
    QCOMPARE(notice, QByteArray("NOTICE ") + QByteArray::number(QCoreApplication::applicationPid()) + " --x");

    // Once the holder has ended, the key is free.
    QVERIFY(claim.claim({}));
    QVERIFY(claim.isHolder());
}

void ApplicationTest::crashedHolder_doesNotBlock()
{
    const QString key = uniqueKey();
    QProcess holder;
    QVERIFY(startHolder(holder, key));
    ::kill(pid_t(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished(5000));

    // Its socket file is left behind; the claim must still succeed and serve.
    Htk::SingleInstance claim(key);
    QVERIFY(claim.claim({}));
    QSignalSpy spy(&claim, &Htk::SingleInstance::newProcessInstance);
    QProcess second;
    second.start(QStringLiteral(HTK_SINGLEINSTANCE_HELPER), {key});
    QVERIFY(second.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 10000);
    // The new holder really serves: a later helper is turned away with 255, and its notice reaches
    // this object.
    QCOMPARE(second.exitCode(), 255);
    QTRY_COMPARE(spy.count(), 1);
}

void ApplicationTest::differentKeys_areIndependent()
{
    Htk::SingleInstance a(uniqueKey());
    Htk::SingleInstance b(uniqueKey());
    QVERIFY(a.claim({}));
    QVERIFY(b.claim({}));
    QVERIFY(a.lockFilePath() != b.lockFilePath());

    // Odd keys make valid, distinct file names.
    Htk::SingleInstance slash(QStringLiteral("../../etc/x y"));
    Htk::SingleInstance other(QStringLiteral("../../etc/x_y"));
    QVERIFY(slash.lockFilePath() != other.lockFilePath());
    QCOMPARE(QFileInfo(slash.lockFilePath()).absolutePath(), Htk::SingleInstance::runtimeDirectory());
}

void ApplicationTest::claimTwice_staysHolder()
{
    const QString key = uniqueKey();
    Htk::SingleInstance first(key);
    QVERIFY(first.claim({}));
    // Claiming again while already holding still returns true.
    QVERIFY(first.claim({}));
    // A second claim of the same key in this process is a second instance.
    Htk::SingleInstance second(key);
    QVERIFY(!second.claim({}));
}

// A client that sends bytes in a valid QDataStream QByteArray frame, but not in the form of a
// notice. The holder must drop the connection and emit nothing.
void ApplicationTest::strayConnection_isIgnored()
{
    const QString key = uniqueKey();
    Htk::SingleInstance holder(key);
    QVERIFY(holder.claim({}));
    QSignalSpy spy(&holder, &Htk::SingleInstance::newProcessInstance);

    QLocalSocket socket;
    socket.connectToServer(holder.serverName());
    QVERIFY(socket.waitForConnected(2000));
    QByteArray junk;
    {
        QDataStream out(&junk, QIODevice::WriteOnly);
        out << QByteArray("not a notice at all, just bytes");
    }
    socket.write(junk);
    socket.flush();
    // QTRY_ keeps the event loop running, so the holder can read the data and close the socket.
    QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
    QCOMPARE(spy.count(), 0);
}

// The Htk::Application must exist before any case runs, because the cases use
// Application::instance(). argc and argv are passed on so QTest's own options still work.
int main(int argc, char **argv)
{
    Htk::Application app(argc, argv);
    ApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "application_test.moc"
