// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine stays out of the process until the chat view is made, and a
// missing module leaves a working (if pageless) view.

#include "chat/chatview.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

// Every slot sets TSS_CHAT_MODULE before constructing its ChatView: "none" or a missing file must
// leave a view without a web view, and the built library must give one.
class ChatModuleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutModule()
    {
        // This slot runs first in declaration order, so no view has been made yet and
        // webEngineLoaded() can still be checked as false; a pageless view must still hold a
        // QLabel.
        qputenv("TSS_CHAT_MODULE", "none");
        ChatView view;
        QVERIFY(!view.hasWebView());
        QVERIFY(!ChatView::webEngineLoaded());
        QVERIFY(view.findChild<QLabel *>());
        // The calls still say what the page would be told.
        QSignalSpy calls(&view, &ChatView::pageCall);
        view.messageEmptyToast({{"popupmessage", "Cannot send an empty message"}});
        view.selectAllTxt();
        // Each call emits pageCall exactly once with the script text; the map argument is rendered
        // as an object literal with quoted keys and values.
        QCOMPARE(calls.count(), 2);
        QCOMPARE(calls.at(0).at(0).toString(), QStringLiteral("messageEmptyToast({ \"popupmessage\": \"Cannot send an empty message\" })"));
        QCOMPARE(calls.at(1).at(0).toString(), QStringLiteral("selectAllTxt()"));
    }

    void missingModuleFile()
    {
        qputenv("TSS_CHAT_MODULE", "/nonexistent/libtss-chatview.so");
        ChatView view;
        QVERIFY(!view.hasWebView());
        QVERIFY(view.moduleError().contains(QLatin1String("/nonexistent")));
    }

    void engineArrivesWithTheView()
    {
        TSS_REQUIRE_SANDBOX();
        qputenv("TSS_CHAT_MODULE", (TssTest::binaryDir() + QStringLiteral("/app/libtss-chatview.so")).toUtf8());
        // No earlier slot constructed a view with a real module, so the engine must not be in the
        // process until the view below is made.
        QVERIFY(!ChatView::webEngineLoaded());
        ChatView view;
        QVERIFY2(view.hasWebView(), qPrintable(view.moduleError()));
        QVERIFY(ChatView::webEngineLoaded());
        QCOMPARE(view.webView()->metaObject()->className(), "onlineservicecustomerchat");
    }
};

int main(int argc, char **argv)
{
    // Qt WebEngine needs this attribute set before the QApplication is constructed, hence before
    // the application object.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ChatModuleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chatmodule_test.moc"
