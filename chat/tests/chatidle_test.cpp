// SPDX-License-Identifier: GPL-3.0-or-later
// An open chat page that nobody uses must not keep waking the program: the
// web channel's property-update timer is stopped once the page is connected,
// and the page can still reach the program afterwards.

#include "chat/chatview.h"
#include "testing/support/testutils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString kWebDir = QStringLiteral("/usr/share/tarvo-service-support/web");

// Counts the timer events an object receives.
class TimerCount : public QObject
{
public:
    explicit TimerCount(QObject *target)
    {
        target->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++count;
        return false;
    }
};

QObject *childOfClass(QObject *parent, const char *className)
{
    for (QObject *child : parent->findChildren<QObject *>()) {
        if (qstrcmp(child->metaObject()->className(), className) == 0)
            return child;
    }
    return nullptr;
}

} // namespace

class ChatIdleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        QVERIFY(QDir().mkpath(kWebDir));
        const QDir source(TssTest::sourceDir() + QStringLiteral("/chat/web"));
        for (const QString &name : source.entryList(QDir::Files)) {
            QFile::remove(kWebDir + "/" + name);
            QVERIFY(QFile::copy(source.filePath(name), kWebDir + "/" + name));
        }
        qputenv("TSS_CHAT_MODULE", (TssTest::binaryDir() + QStringLiteral("/app/libtss-chatview.so")).toUtf8());
    }

    void idlePage_channelTimerStops()
    {
        ChatView view;
        QVERIFY2(view.hasWebView(), qPrintable(view.moduleError()));
        view.setFixedSize(620, 388);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QObject *channel = childOfClass(view.webView(), "QWebChannel");
        QVERIFY(channel);
        QObject *publisher = childOfClass(channel, "QMetaObjectPublisher");
        if (!publisher)
            QSKIP("this Qt's web channel has no property-update publisher");
        TimerCount ticks(publisher);

        QSignalSpy ready(&view, &ChatView::signalJsloadfinish);
        view.loadPage();
        QVERIFY(ready.wait(15000));
        // The page reports itself idle right after it connected; the timer
        // ticks once, when it is stopped (on a slow machine maybe within the
        // second watched). Left running, it would tick twenty times.
        QTest::qWait(300);
        ticks.count = 0;
        QTest::qWait(1000);
        QVERIFY2(ticks.count <= 1, qPrintable(QStringLiteral("%1 ticks in a second").arg(ticks.count)));

        // Loaded again, the page connects and calls the program as before,
        // and the timer stays stopped.
        view.loadPage();
        QVERIFY(ready.wait(15000));
        QTest::qWait(300);
        ticks.count = 0;
        QTest::qWait(1000);
        QVERIFY2(ticks.count <= 1, qPrintable(QStringLiteral("%1 ticks in a second").arg(ticks.count)));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    ChatIdleTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "chatidle_test.moc"
