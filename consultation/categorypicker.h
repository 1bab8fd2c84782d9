// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class Devicetree;
class QComboBox;
class QTimer;

/*
 * The three category lists of the Consults page, filled from the support
 * data store: choosing a system fills the blocks, a block the items. With
 * nothing stored yet (a fresh installation) the first list says that the
 * categories are loading and asks for them (wanted); when none came within
 * the wait it says they are unavailable, and asks again the next time.
 */
class CategoryPicker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CategoryPicker)

public:
    CategoryPicker(Devicetree *store, QComboBox *system, QComboBox *block, QComboBox *item, int waitMs,
                   QObject *parent = nullptr);

    // Asks for the categories when the store has none and no request waits.
    void requestIfNone();
    // Fills the first list anew from the store (the others follow).
    void refill();
    // The lists below a choice.
    void fillBlocks(const QString &system);
    void fillItems(const QString &block);

Q_SIGNALS:
    // The store has no categories: they are to be fetched from the server.
    void wanted();

private:
    Devicetree *const m_store;
    QComboBox *const m_system;
    QComboBox *const m_block;
    QComboBox *const m_item;
    QTimer *m_wait = nullptr;
};
