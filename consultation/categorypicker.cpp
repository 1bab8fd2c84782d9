// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/categorypicker.h"

#include "supportdata/devicetree.h"

#include <QComboBox>
#include <QTimer>

CategoryPicker::CategoryPicker(Devicetree *store, QComboBox *system, QComboBox *block, QComboBox *item, int waitMs,
                               QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_system(system)
    , m_block(block)
    , m_item(item)
    , m_wait(new QTimer(this))
{
    // Single-shot: one wait per request, and an inactive timer is what lets requestIfNone ask
    // again.
    m_wait->setSingleShot(true);
    m_wait->setInterval(waitMs);
    connect(m_wait, &QTimer::timeout, this, [this] {
        // Only a still-empty store turns the text to unavailable; categories that arrived in time
        // leave it alone.
        if (m_store->topNames().isEmpty()) {
            m_system->setPlaceholderText(tr("Categories unavailable"));
            m_system->update();
        }
    });
}

void CategoryPicker::requestIfNone()
{
    // Skipped while a wait runs, so repeated calls send only one wanted per wait.
    if (!m_store->topNames().isEmpty() || m_wait->isActive())
        return;
    // A fresh installation has no stored categories until they are fetched.
    m_system->setPlaceholderText(tr("Loading categories..."));
    m_system->update();
    m_wait->start();
    Q_EMIT wanted();
}

void CategoryPicker::refill()
{
    // With the store still empty, the timer and the loading or unavailable text are kept.
    if (!m_store->topNames().isEmpty()) {
        m_wait->stop();
        m_system->setPlaceholderText(QString());
    }
    m_system->clear();
    m_system->addItems(m_store->topNames());
    // On an empty list the index stays -1 and the box shows its placeholder.
    m_system->setCurrentIndex(0);
}

void CategoryPicker::fillBlocks(const QString &system)
{
    m_block->clear();
    m_block->addItems(m_store->middleNames(system));
    m_block->setCurrentIndex(0);
}

void CategoryPicker::fillItems(const QString &block)
{
    m_item->clear();
    m_item->addItems(m_store->leafNames(block));
    m_item->setCurrentIndex(0);
}
