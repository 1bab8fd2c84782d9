// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

/*
 * The signed query every server request carries:
 *   "uname=" + name + "&timestamp=" + T + "&sign=" + S
 * with S the lower-case hex SHA-256 of the Latin-1 bytes of
 * name + "&" + <shared signing word> + "&" + T.
 *
 * The timestamp is a fixed value agreed with the server, not the clock:
 * 4294967295 for every request, one less for the ticket post, so that a
 * ticket URL can never be replayed as any other request.
 *
 * Example: signature("", "4294967295") hashes "&bbveqqutmeaigexmacij&4294967295".
 */
class UrlSigner
{
public:
    UrlSigner() = delete;

    static QString signingTimestamp();   // "4294967295"
    static QString ticketTimestamp();    // "4294967294"

    // Empty when timestamp is empty. Characters outside Latin-1 are hashed
    // as "?" (one per UTF-16 unit), exactly as the server hashes them.
    static QString signature(const QString &uname, const QString &timestamp);

    // "uname=" + uname + "&timestamp=" + timestamp + "&sign=" + signature.
    // The name is appended as it is: the URL parser encodes what must be.
    static QString signedQuery(const QString &uname, const QString &timestamp);

    // "UserName" of the desktop's local account 1000 on the system bus;
    // empty when the account service does not answer.
    static QString localAccountName();
};
