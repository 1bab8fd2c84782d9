// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/guiapplicationhelper.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QUrl>
#include <QWidget>
#include <QtTest>

// Takes what the pages ask the desktop to open, instead of a browser or a
// mail program.
class UrlSink : public QObject
{
    Q_OBJECT

public:
    UrlSink()
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlSink() override
    {
        for (const char *scheme : {"http", "https", "mailto", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

namespace PageTest {

// Tab (or Shift+Tab) through the window from `start`, noting where the
// focus lands each time, until it comes back to `start` or `limit` steps.
inline QStringList focusChain(QWidget *start, bool backwards, int limit = 20)
{
    QStringList chain;
    start->setFocus(Qt::TabFocusReason);
    QWidget *window = start->window();
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, backwards ? Qt::Key_Backtab : Qt::Key_Tab,
                        backwards ? Qt::ShiftModifier : Qt::NoModifier);
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus == start)
            break;
        chain << focus->objectName();
    }
    return chain;
}

// Renders `page` in the given theme into <build>/pages/screenshots/ and,
// when TSS_UPDATE_REFERENCE_IMAGES is set, over the reference image in the
// source tree; returns the image.
inline QImage screenshot(QWidget *page, Htk::GuiApplicationHelper::ColorType theme, const QString &name)
{
    Htk::GuiApplicationHelper::instance()->setPaletteType(theme);
    QApplication::processEvents();
    page->window()->update();
    QTest::qWait(100);
    const QImage image = page->window()->grab().toImage();
    const QString file = name + (theme == Htk::GuiApplicationHelper::DarkType ? QStringLiteral("-dark.png")
                                                                                : QStringLiteral("-light.png"));
    const QString built = QStringLiteral(TSS_BINARY_DIR "/pages/screenshots/");
    QDir().mkpath(built);
    image.save(built + file);
    if (qEnvironmentVariableIsSet("TSS_UPDATE_REFERENCE_IMAGES"))
        image.save(QStringLiteral(TSS_SOURCE_DIR "/pages/tests/reference/") + file);
    return image;
}

} // namespace PageTest
