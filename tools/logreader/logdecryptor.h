// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <memory>

struct evp_pkey_st;

/**
 * \brief Reverses the client's log-value encryption for support staff.
 *
 * A value appears in a log as "LicenseLogEncryptSign" followed by the Base64
 * of one or more RSA blocks (PKCS#1 v1.5, one block per piece of the value).
 * decryptText() replaces every such value it can decrypt with its plain text
 * and leaves anything else, a bare marker included, as it was.
 */
class LogDecryptor
{
public:
    /// \a privateKeyPem: any PEM private key OpenSSL reads (PKCS#8 or PKCS#1), unencrypted.
    explicit LogDecryptor(const QByteArray &privateKeyPem);
    ~LogDecryptor();
    LogDecryptor(const LogDecryptor &) = delete;
    LogDecryptor &operator=(const LogDecryptor &) = delete;

    bool isValid() const { return m_key != nullptr; }

    /// The plain value behind the Base64 text that followed the marker; false
    /// in \a ok when it is no whole number of blocks or a block fails.
    QByteArray decryptValue(const QByteArray &base64, bool *ok) const;

    /// \a text with every decryptable value replaced; \a failures (optional)
    /// counts the marked values that stayed as they were.
    QByteArray decryptText(const QByteArray &text, int *failures = nullptr) const;

private:
    struct KeyDeleter
    {
        void operator()(evp_pkey_st *key) const;
    };
    std::unique_ptr<evp_pkey_st, KeyDeleter> m_key;
    int m_blockSize = 0;
};
