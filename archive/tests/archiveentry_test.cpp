// SPDX-License-Identifier: GPL-3.0-or-later
// The ways into the history from the main window: the title-bar menu and
// the link beside "My tickets" on Consults. The data folder is the
// sandbox's private home.

#include "app/mainwindow.h"
#include "app/startup.h"
#include "archive/archiveindex.h"
#include "archive/archivewindow.h"
#include "archivefixture.h"
#include "consultation/messageconsultation.h"
#include "testing/support/fakeservices.h"

#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>

using TssTest::FakeServices;

class ArchiveEntryTest : public QObject
{
    Q_OBJECT

private:
    MainWindow *m_window = nullptr;

    ArchiveWindow *history() const
    {
        ArchiveWindow *window = m_window->findChild<ArchiveWindow *>();
        return window && window->isVisible() ? window : nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
        QCoreApplication::setOrganizationName(QStringLiteral("halvin"));
        Startup::initIconTheme();
        QVERIFY(FakeServices::available());
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // Never the user's own folder: the sandbox gives a private home.
        QVERIFY(qEnvironmentVariableIsSet("TSS_SANDBOX"));
        QVERIFY(ArchiveFixture::writeHistory(data + QStringLiteral("/chat")));
    }

    void init()
    {
        QVERIFY(FakeServices::reset());
        QVERIFY(FakeServices::setSignedIn(true));
        m_window = new MainWindow(QString(), QString());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
    }

    void titleBarMenu_opensTheHistory()
    {
        QAction *entry = nullptr;
        for (QMenu *menu : m_window->findChildren<QMenu *>()) {
            for (QAction *action : menu->actions()) {
                if (action->text() == QLatin1String("History"))
                    entry = action;
            }
        }
        QVERIFY(entry);
        QVERIFY(!history());
        entry->trigger();
        QVERIFY(history());
        // The fixture's three days are there, and the index sits in the
        // data folder for the owner alone.
        QCOMPARE(history()->model()->rowCount(), 3);
        const QString index = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                              + QStringLiteral("/archive/index.sqlite");
        QVERIFY(QFileInfo::exists(index));
        QVERIFY(!(QFileInfo(index).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)));
    }

    void consults_opensTheHistory()
    {
        // The pages behind the first are built once the window has painted.
        MessageConsultation *consults = nullptr;
        QTRY_VERIFY((consults = m_window->findChild<MessageConsultation *>()));
        QPushButton *link = nullptr;
        for (QPushButton *button : consults->findChildren<QPushButton *>()) {
            if (button->text() == QLatin1String("History"))
                link = button;
        }
        QVERIFY(link);
        link->click();
        QVERIFY(history());
    }
};

QTEST_MAIN(ArchiveEntryTest)
#include "archiveentry_test.moc"
