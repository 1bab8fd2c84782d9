// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"

QByteArray SecretkeySplit::recoverSecretKey(const QStringList &shareTexts)
{
    const std::vector<sharequorum::share> shares = sharequorum::read_shares_from(shareTexts);
    const std::vector<sharequorum::byte> secret = sharequorum::decode_secret(shares);
    // The splitter appended one terminating byte; shares with empty data carry
    // no secret at all, and there is nothing to drop then.
    if (secret.empty())
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(secret.data()), int(secret.size() - 1));
}
