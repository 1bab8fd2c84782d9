// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QStringList>

/**
 * Log-line form of a sensitive value (a signed URL, a token): "LicenseLogEncryptSign"
 * followed by the Base64 of rsaPublicEncrypt() under the embedded log key, or
 * the marker alone when the key is unusable. Only the holder of the private
 * key can read it (tools/logreader).
 *
 * The key is rebuilt from its three share texts and decoded on the first
 * call only, then kept for the life of the process (it is a public key);
 * the call may run in any thread. A share library exception on the first
 * call propagates, and the next call tries again.
 */
QByteArray encryptForLog(const QByteArray &plain);

/**
 * \a plain encrypted with the RSA public key \a pemKey ("BEGIN RSA PUBLIC KEY":
 * PKCS#1, "BEGIN PUBLIC KEY": SubjectPublicKeyInfo), PKCS#1 v1.5 padding.
 * With k the modulus size, the input is cut into pieces of k - 11 bytes plus
 * a last, possibly empty, piece; each becomes one k-byte block. Empty on any
 * key problem.
 */
QByteArray rsaPublicEncrypt(const QByteArray &plain, const QByteArray &pemKey);

/// The embedded share texts of the log key (threshold 3, share numbers 1..3).
QStringList logKeyShareTexts();
