// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/devicetree.h"

// The parsing and storage of the tree follow with the support-data work;
// until then the store is simply empty.

Devicetree *Devicetree::instance()
{
    static Devicetree *tree = new Devicetree;
    return tree;
}

Devicetree::Devicetree(QObject *parent)
    : QObject(parent)
{
}

void Devicetree::setServer(const QString &host, const QString &port)
{
    m_explicitServer = true;
    m_host = host;
    m_port = port;
}

void Devicetree::loadTreeFile() {}
void Devicetree::parseDeviceTree(const QByteArray &) {}
void Devicetree::parseCustomers(const QByteArray &) {}

QStringList Devicetree::topNames() const { return {}; }
QStringList Devicetree::middleNames(const QString &) const { return {}; }
QStringList Devicetree::leafNames(const QString &) const { return {}; }
