// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QUrl>
#include <QWidget>

/*
 * Sign-in prompt shown in place of pages that need the online account.
 */
class UserLoginWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(UserLoginWidget)

public:
    explicit UserLoginWidget(QWidget *parent = nullptr);

    // Address opened by "Register here"; fixed at build time, overridable
    // through TSS_ACCOUNT_REGISTER_URL for staging set-ups.
    static QUrl registerUrl();

Q_SIGNALS:
    void loginSignUp();
};
