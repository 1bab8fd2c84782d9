// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The product's data folder, "/usr/share/tarvo-service-support/ini/" (see
// Contract::kDataDir), and what lies in it.  Every path into it is formed
// here.
namespace ProductFolder {

// With the trailing "/".
QString dataDir();
// dataDir() + name.
QString filePath(const QString &name);
// The QR images, one folder per category path: dataDir() + "QRCode".
QString qrRoot();

} // namespace ProductFolder
