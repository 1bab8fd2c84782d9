// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatview.h"

#include "chat/chatrecord.h"
#include "chat/chatviewmodule.h"
#include "chat/pagecalls.h"
#include "common/logcategory.h"
#include "htk/guiapplicationhelper.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPluginLoader>
#include <QVBoxLayout>

#ifndef TSS_CHAT_MODULE_FROM_BINDIR
// Path of the module relative to the program's folder, tried second; a build may define its own
// value.
#define TSS_CHAT_MODULE_FROM_BINDIR "../lib/tarvo-service-support"
#endif
#ifndef TSS_CHAT_MODULE_DIR
// Absolute folder tried last, after the two paths next to the program.
#define TSS_CHAT_MODULE_DIR "/usr/lib/tarvo-service-support"
#endif

namespace {
const QString kModuleName = QStringLiteral("libtss-chatview.so");
}

// Answers the module's theme questions from the application helper. The module is given a pointer
// to it, so the destructor deletes the view first.
class ChatViewHostImpl : public ChatViewHost
{
public:
    // Any theme type other than DarkType counts as light.
    bool darkTheme() const override
    {
        return Htk::GuiApplicationHelper::instance()->themeType() == Htk::GuiApplicationHelper::DarkType;
    }
    QColor themeColor() const override
    {
        // Uses the highlight brush of the palette's current color group.
        const Htk::Palette palette = Htk::GuiApplicationHelper::instance()->applicationPalette();
        return palette.brush(palette.currentColorGroup(), QPalette::Highlight).color();
    }
};

ChatView::ChatView(QWidget *parent, QDBusAbstractInterface *appearance)
    : QWidget(parent)
    , m_host(new ChatViewHostImpl)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // On every failure loadModule leaves m_view null, which selects the notice branch below.
    loadModule(appearance);
    if (m_view) {
        layout->addWidget(m_view);
    } else {
        m_notice = new QLabel(tr("The chat page cannot be shown on this system."), this);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        layout->addWidget(m_notice);
    }

    // With the module, both slots end in applyTheme. Without it, they emit the setTheme and
    // setThemeColor texts through pageCall.
    auto *helper = Htk::GuiApplicationHelper::instance();
    connect(helper, &Htk::GuiApplicationHelper::themeTypeChanged, this, &ChatView::slotThemeChanged);
    connect(helper, &Htk::GuiApplicationHelper::themeTypeChanged, this, &ChatView::setSystemActiveColor);
}

ChatView::~ChatView()
{
    delete m_view; // before the host it refers to
    delete m_host;
}

QStringList ChatView::moduleCandidates()
{
    // A non-empty TSS_CHAT_MODULE replaces the whole list. For example, TSS_CHAT_MODULE=none gives
    // the single candidate "none", which loadModule treats as switched off.
    const QString env = qEnvironmentVariable("TSS_CHAT_MODULE");
    if (!env.isEmpty())
        return {env};
    // Beside the program (the build tree), where an install into any prefix
    // puts it relative to the program, and the configured folder.
    return {QCoreApplication::applicationDirPath() + QLatin1Char('/') + kModuleName,
            QCoreApplication::applicationDirPath() + QStringLiteral("/" TSS_CHAT_MODULE_FROM_BINDIR "/") + kModuleName,
            QStringLiteral(TSS_CHAT_MODULE_DIR "/") + kModuleName};
}

bool ChatView::webEngineLoaded()
{
    // An unreadable maps file counts as not loaded. The check is a plain substring match on the
    // Qt5 engine library's name.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains("libQt5WebEngineCore");
}

void ChatView::loadModule(QDBusAbstractInterface *appearance)
{
    // Candidates are tried in order, stopping at the first that yields a widget. m_moduleError
    // keeps only the latest failure, so the warning names the last path tried.
    for (const QString &path : moduleCandidates()) {
        // "none" ends the search at once instead of being skipped as a missing file.
        if (path == QLatin1String("none")) {
            m_moduleError = QStringLiteral("the chat module is switched off");
            break;
        }
        if (!QFileInfo(path).isFile()) {
            m_moduleError = QStringLiteral("no chat module at ") + path;
            continue;
        }
        // The loader is local. QPluginLoader does not unload the plugin when it is destroyed, so
        // the module stays in memory.
        QPluginLoader loader(path);
        auto *module = qobject_cast<ChatViewModule *>(loader.instance());
        if (!module) {
            m_moduleError = loader.errorString();
            continue;
        }
        // This object is passed as the page's parent widget and as its ChatPageEvents receiver,
        // together with the host.
        m_page = module->createPage(this, appearance, m_host, this);
        // A page without a widget counts as a failure, and the next candidate is tried.
        m_view = m_page ? m_page->widget() : nullptr;
        if (m_view) {
            m_moduleError.clear();
            break;
        }
        m_moduleError = QStringLiteral("the chat module made no view");
    }
    if (!m_view) {
        // m_page is cleared so that no page is kept without its view.
        m_page = nullptr;
        qCWarning(appLog) << "chat page unavailable:" << m_moduleError;
    }
}

void ChatView::run(const QString &script)
{
    // Empty scripts are dropped and not even announced.
    if (script.isEmpty())
        return;
    // m_view is a QPointer, so if the module's widget has been destroyed, calls fall back to
    // pageCall alone.
    if (m_view)
        m_page->runPageCall(script);
    else
        Q_EMIT pageCall(script);
}

void ChatView::loadPage()
{
    if (m_view)
        m_page->loadPage();
}

void ChatView::allowFile(const QString &path)
{
    // Empty paths are ignored; without a view the path is not kept anywhere.
    if (m_view && !path.isEmpty())
        m_page->allowFile(path);
}

void ChatView::conversationData(const QJsonObject &record)
{
    run(PageCalls::call(QStringLiteral("conversationData"), ChatJson::simplified(PageCalls::forPage(record))));
}

void ChatView::otherData(const QJsonObject &assistant)
{
    run(PageCalls::call(QStringLiteral("otherData"), ChatJson::simplified(PageCalls::headerForPage(assistant))));
}

void ChatView::recvMessage(const QJsonObject &record)
{
    run(PageCalls::call(QStringLiteral("recvMessage"), ChatJson::simplified(PageCalls::forPage(record))));
}

void ChatView::historyData(const QJsonObject &history)
{
    // Only entries of "data" go through forPage; other keys pass unchanged. A missing or non-array
    // "data" becomes an empty array.
    QJsonObject shown = history;
    QJsonArray records;
    for (const QJsonValue &record : history.value(QLatin1String("data")).toArray())
        records.append(PageCalls::forPage(record.toObject()));
    shown.insert(QLatin1String("data"), records);
    run(PageCalls::call(QStringLiteral("historyData"), ChatJson::simplified(shown)));
}

void ChatView::turnToAgentStatus(const QJsonObject &status)
{
    run(PageCalls::call(QStringLiteral("turnToAgentStatus"), ChatJson::simplified(status)));
}

void ChatView::sendStatus(const QJsonObject &status)
{
    run(PageCalls::call(QStringLiteral("sendStatus"), ChatJson::simplified(status)));
}

void ChatView::messageEmptyToast(const QJsonObject &notice)
{
    run(PageCalls::call(QStringLiteral("messageEmptyToast"), ChatJson::simplified(notice)));
}

void ChatView::selectAllTxt()
{
    run(PageCalls::call(QStringLiteral("selectAllTxt")));
}

void ChatView::setWebClickNoable()
{
    run(PageCalls::call(QStringLiteral("setWebClickNoable")));
}

void ChatView::connectionState(const QJsonObject &link)
{
    run(PageCalls::call(QStringLiteral("connectionState"), ChatJson::simplified(link)));
}

void ChatView::setPageTexts(const QJsonObject &texts)
{
    run(PageCalls::call(QStringLiteral("setPageTexts"), ChatJson::simplified(texts)));
}

void ChatView::slotThemeChanged()
{
    // The module applies the theme itself; the fallback reports only the dark flag.
    if (m_view)
        m_page->applyTheme();
    else
        run(PageCalls::setTheme(m_host->darkTheme()));
}

void ChatView::setSystemActiveColor()
{
    if (m_view)
        m_page->applyTheme();
    else
        run(PageCalls::setThemeColor(m_host->themeColor()));
}

void ChatView::fontChanged(const QString &type, const QString &value)
{
    // The arguments are ignored because the module reads the fonts itself. Without the module
    // nothing happens, not even a pageCall.
    Q_UNUSED(type)
    Q_UNUSED(value)
    if (m_view)
        m_page->applyFonts();
}
