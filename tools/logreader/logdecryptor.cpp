// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/logreader/logdecryptor.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

namespace {

constexpr char marker[] = "LicenseLogEncryptSign";

bool isBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Length of the Base64 text (with "=" padding) of n bytes.
int encodedLength(int n)
{
    return (n + 2) / 3 * 4;
}

} // namespace

void LogDecryptor::KeyDeleter::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

LogDecryptor::LogDecryptor(const QByteArray &privateKeyPem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(privateKeyPem.constData(), privateKeyPem.size()),
                                                  &BIO_free);
    if (!bio)
        return;
    // No passphrase callback: an encrypted key must fail here, not prompt on a terminal.
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio.get(), nullptr, [](char *, int, int, void *) { return 0; }, nullptr);
    if (!key)
        return;
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
        EVP_PKEY_free(key);
        return;
    }
    m_key.reset(key);
    m_blockSize = (EVP_PKEY_get_bits(key) + 7) / 8;
}

LogDecryptor::~LogDecryptor() = default;

QByteArray LogDecryptor::decryptValue(const QByteArray &base64, bool *ok) const
{
    *ok = false;
    if (!m_key)
        return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % m_blockSize != 0)
        return QByteArray();

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(m_key.get(), nullptr),
                                                                    &EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return QByteArray();

    QByteArray plain;
    QByteArray block(m_blockSize, Qt::Uninitialized);
    const auto *cipher = reinterpret_cast<const unsigned char *>(decoded.decoded.constData());
    for (int offset = 0; offset < decoded.decoded.size(); offset += m_blockSize) {
        std::size_t length = std::size_t(block.size());
        if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char *>(block.data()), &length, cipher + offset,
                             std::size_t(m_blockSize))
            <= 0)
            return QByteArray();
        // An empty block is the empty last piece of a value whose length is a
        // multiple of the piece size.
        plain.append(block.constData(), int(length));
    }
    *ok = true;
    return plain;
}

QByteArray LogDecryptor::decryptText(const QByteArray &text, int *failures) const
{
    QByteArray out;
    out.reserve(text.size());
    int failed = 0;
    int from = 0;
    const int markerLength = int(sizeof(marker) - 1);
    for (int at = text.indexOf(marker); at >= 0; at = text.indexOf(marker, from)) {
        const int start = at + markerLength;
        int end = start;
        while (end < text.size() && isBase64Char(text.at(end)))
            ++end;
        for (int pad = 0; pad < 2 && end < text.size() && text.at(end) == '='; ++pad)
            ++end;

        out.append(text.constData() + from, start - from);
        from = start;
        if (end == start) // a bare marker: the client had no usable key
            continue;

        // The Base64 of whole blocks may run straight into following text of
        // Base64 letters; take the longest prefix that is a whole number of blocks.
        bool ok = false;
        QByteArray plain;
        const int maxBlocks = (end - start) * 3 / 4 / std::max(m_blockSize, 1);
        for (int blocks = maxBlocks; blocks > 0 && !ok; --blocks) {
            const int length = encodedLength(blocks * m_blockSize);
            if (length <= end - start) {
                plain = decryptValue(text.mid(start, length), &ok);
                if (ok)
                    end = start + length;
            }
        }
        if (!ok) {
            ++failed;
            continue;
        }
        out.chop(markerLength);
        out.append(plain);
        from = end;
    }
    out.append(text.constData() + from, text.size() - from);
    if (failures)
        *failures = failed;
    return out;
}
