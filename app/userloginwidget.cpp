// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/userloginwidget.h"

#include "htk/commandlinkbutton.h"
#include "htk/fontmanager.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef TSS_ACCOUNT_REGISTER_URL
// Sign-up address used when the build defines none of its own.
#define TSS_ACCOUNT_REGISTER_URL "https://id.tarvo.example/register"
#endif

QUrl UserLoginWidget::registerUrl()
{
    // An unset and an empty variable are treated alike: both fall back to the build-time address.
    // The variable is read on each call, so its value at the moment of a click is what counts.
    const QByteArray overridden = qgetenv("TSS_ACCOUNT_REGISTER_URL");
    return QUrl(QString::fromUtf8(overridden.isEmpty() ? QByteArray(TSS_ACCOUNT_REGISTER_URL) : overridden));
}

UserLoginWidget::UserLoginWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(620, 580);
    auto *fonts = Htk::FontManager::instance();
    auto *layout = new QVBoxLayout(this);

    auto *logo = new QLabel(this);
    logo->setPixmap(QIcon::fromTheme(QStringLiteral("tss_kellmark")).pixmap(QSize(110, 90)));
    auto *title = new QLabel(tr("TARVO ID Sign In"), this);
    fonts->bind(title, Htk::FontManager::T6, QFont::DemiBold);
    auto *hint = new QLabel(tr("To get better services, please sign in"), this);
    fonts->bind(hint, Htk::FontManager::T8);

    auto *signIn = new QPushButton(tr("Sign In", "button"), this);
    signIn->setFixedWidth(302);
    // Neither button can take focus by tab or by click.
    signIn->setFocusPolicy(Qt::NoFocus);
    fonts->bind(signIn, Htk::FontManager::T8);
    auto *registerHere = new Htk::CommandLinkButton(tr("Register here"), this);
    registerHere->setFocusPolicy(Qt::NoFocus);
    fonts->bind(registerHere, Htk::FontManager::T8);

    // The fixed spacings and the stretch factor 30 at the end keep the block at a fixed height
    // from the top, with the spare height going below it.
    layout->addSpacing(148);
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addSpacing(2);
    layout->addWidget(hint, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    auto *buttons = new QVBoxLayout;
    buttons->addStretch();
    buttons->addWidget(signIn, 0, Qt::AlignCenter);
    buttons->addSpacing(5);
    buttons->addWidget(registerHere, 0, Qt::AlignHCenter);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addStretch(30);

    // Signing in itself does not happen in this widget: the click is only passed on as
    // loginSignUp.
    connect(signIn, &QPushButton::clicked, this, &UserLoginWidget::loginSignUp);
    // The address is computed at the click, not when the widget is built.
    connect(registerHere, &QAbstractButton::clicked, this, [] { QDesktopServices::openUrl(registerUrl()); });
}
