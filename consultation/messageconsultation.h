// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

/*
 * The Consults page: the consultation form and its submission.
 */
class MessageConsultation : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageConsultation)

public:
    explicit MessageConsultation(QWidget *parent = nullptr);

    void resetForm();
    void setFormEnabled(bool enabled);

Q_SIGNALS:
    void signalTicket(const QString &userName, const QByteArray &ticketData, const QByteArray &categoryData,
                      const QStringList &filePathLists);

public Q_SLOTS:
    void updateComboBox();
    void ticketComplete(qlonglong tickId);
    void postFailed();
    void fontChangedSlots();
};
