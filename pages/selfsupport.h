// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

/*
 * The Self-Service start page: documentation tiles and policy links.
 */
class SelfSupport : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelfSupport)

public:
    explicit SelfSupport(QWidget *parent = nullptr);

public Q_SLOTS:
    void updateWebUrl(const QString &linkUrl);
};
