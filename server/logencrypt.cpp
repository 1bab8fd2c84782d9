// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/logencrypt.h"

#include "sharequorum/secretkeysplit.h"
#include "data/keys/logkeyshares.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>

namespace {

constexpr char pkcs1Marker[] = "BEGIN RSA PUBLIC KEY";
constexpr char spkiMarker[] = "BEGIN PUBLIC KEY";
constexpr char logMarker[] = "LicenseLogEncryptSign";

// PKCS#1 v1.5 padding takes at least 11 bytes of every block.
constexpr int pkcs1PaddingOverhead = 11;

template<typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

KeyPtr readPublicKey(const QByteArray &pemKey)
{
    BioPtr bio(BIO_new_mem_buf(pemKey.constData(), pemKey.size()));
    if (!bio)
        return nullptr;
    if (pemKey.contains(pkcs1Marker)) {
        // Only the bare PKCS#1 RSAPublicKey structure is accepted under this
        // header: a SubjectPublicKeyInfo mislabelled as one is rejected.
        unsigned char *der = nullptr;
        long length = 0;
        char *name = nullptr;
        if (!PEM_bytes_read_bio(&der, &length, &name, PEM_STRING_RSA_PUBLIC, bio.get(), nullptr, nullptr))
            return nullptr;
        const unsigned char *p = der;
        KeyPtr key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, length));
        if (key && p != der + length)
            key.reset(); // trailing bytes: not one clean RSAPublicKey
        OPENSSL_free(der);
        OPENSSL_free(name);
        return key;
    }
    if (pemKey.contains(spkiMarker)) {
        KeyPtr key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
            key.reset();
        return key;
    }
    return nullptr;
}

} // namespace

QStringList logKeyShareTexts()
{
    return {QString::fromLatin1(tss::logkey::share1), QString::fromLatin1(tss::logkey::share2),
            QString::fromLatin1(tss::logkey::share3)};
}

namespace {

// The log key, rebuilt from its shares and decoded once per process.
// Decoding the PEM text costs some twenty times the RSA operation itself, and
// the key is public: keeping it costs nothing in secrecy. An EVP_PKEY that
// is no longer changed may be used by several threads at once; each call
// makes its own context. Null when the rebuilt text is not a usable key.
const EVP_PKEY *logKey()
{
    // Exceptions of the share library are left to propagate: the embedded
    // shares are checked when they are made and by the tests, so one here
    // means a broken build, not a runtime condition. A throwing initialiser
    // leaves the static unset, and the next call tries again.
    static const KeyPtr key = readPublicKey(SecretkeySplit::recoverSecretKey(logKeyShareTexts()));
    return key.get();
}

QByteArray encryptWithKey(const QByteArray &plain, const EVP_PKEY *constKey)
{
    // The EVP calls take the key non-const but only read it.
    auto *key = const_cast<EVP_PKEY *>(constKey);
    if (!key)
        return QByteArray();

    const int blockSize = (EVP_PKEY_get_bits(key) + 7) / 8;
    const int piece = blockSize - pkcs1PaddingOverhead;
    // A toy modulus leaves no room for data: no piece could ever be encrypted,
    // and cutting into pieces of zero bytes would never end.
    if (piece < 1)
        return QByteArray();

    KeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0
        || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        return QByteArray();

    // n / piece + 1 pieces: the last one holds the rest and is empty when n is
    // a multiple of piece, so even an empty value gives one block.
    const int pieces = plain.size() / piece + 1;
    QByteArray cipher;
    cipher.reserve(pieces * blockSize);
    QByteArray block(blockSize, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(plain.constData());
    for (int i = 0; i < pieces; ++i) {
        const int offset = i * piece;
        const int length = std::min(piece, plain.size() - offset);
        std::size_t written = std::size_t(block.size());
        if (EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char *>(block.data()), &written, in + offset,
                             std::size_t(length))
            <= 0)
            continue; // a failed piece is left out; the next one may still work
        cipher.append(block.constData(), int(written));
    }
    return cipher;
}

} // namespace

QByteArray encryptForLog(const QByteArray &plain)
{
    return logMarker + encryptWithKey(plain, logKey()).toBase64();
}

QByteArray rsaPublicEncrypt(const QByteArray &plain, const QByteArray &pemKey)
{
    const KeyPtr key = readPublicKey(pemKey);
    return encryptWithKey(plain, key.get());
}
