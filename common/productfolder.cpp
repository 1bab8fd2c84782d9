// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/productfolder.h"

#include "common/contract.h"

namespace ProductFolder {

QString dataDir()
{
    return QString::fromLatin1(Contract::kDataDir);
}

QString filePath(const QString &name)
{
    // Plain concatenation with no separator added: dataDir() already ends in "/", so name should
    // be a bare relative name such as "x.ini".
    return dataDir() + name;
}

QString qrRoot()
{
    return dataDir() + QLatin1String(Contract::kQrCodeFolder);
}

} // namespace ProductFolder
