// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

class QWidget;

/*
 * A picture of the screen for the chat: through the desktop's screenshot
 * portal where one answers (the desktop may ask the user itself), otherwise
 * by grabbing the X11 screen with the program's window out of the way.
 * Nothing is sent from here: the chat shows the picture for the user's
 * consent first.
 */
class ScreenshotSource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ScreenshotSource)

public:
    explicit ScreenshotSource(QObject *parent = nullptr);
    ~ScreenshotSource() override;

    // window is hidden while the screen is grabbed (not for the portal).
    void capture(QWidget *window);
    // Tests leave the portal out.
    void setPortalEnabled(bool enabled) { m_portal = enabled; }

Q_SIGNALS:
    // A null image when no picture could be taken (or the desktop refused).
    void captured(const QImage &image);

private Q_SLOTS:
    void portalResponse(uint response, const QVariantMap &results);

private:
    void grab();
    void finishPortal();

    QPointer<QWidget> m_window;
    bool m_portal = true;
    bool m_busy = false;
    QString m_requestPath;
    QTimer m_portalDeadline;
};
