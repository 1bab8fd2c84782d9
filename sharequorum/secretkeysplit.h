// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharequorum/sharequorum_export.h"

#include <QByteArray>
#include <QStringList>

/**
 * \brief Rebuilds a secret (in practice a PEM public key) from share texts.
 *
 * The splitting side appends one terminating byte to the secret before it
 * splits it, so a secret split as n bytes comes back as n - 1 bytes.
 */
class SHAREQUORUM_EXPORT SecretkeySplit
{
public:
    SecretkeySplit() = default;

    /// Throws the exceptions of sharequorum::read_shares_from() and
    /// sharequorum::decode_secret(); never returns a partial result.
    static QByteArray recoverSecretKey(const QStringList &shareTexts);
};
