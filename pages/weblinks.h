// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>

/*
 * Opening addresses that come from the organisation file or the support
 * server with the desktop's default handler.  Only web pages are opened:
 * anything but an absolute http or https address with a host (a local file,
 * a script, another program's scheme) is refused and logged, since neither
 * source should ever make the desktop run something else.
 */
namespace WebLinks {

bool isWebAddress(const QString &address);
// Returns whether the address was handed to the desktop.
bool openWebAddress(const QString &address);

// "mailto:" address for an e-mail address; invalid for anything that is not
// a plain single address (no query, no second recipient).
QUrl mailtoUrl(const QString &email);
bool openMail(const QString &email);

} // namespace WebLinks
