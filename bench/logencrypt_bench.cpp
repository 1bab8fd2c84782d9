// SPDX-License-Identifier: GPL-3.0-or-later
// One encryptForLog call against the same call rebuilding and decoding the
// key every time (goal: at least 5x faster), and where the time of the
// rebuilding call goes: rebuilding the key from its shares (libsharequorum),
// decoding the PEM key, and the RSA encryption. The parts are measured with
// the same calls encryptForLog makes.
#include "bench/ratioreporter.h"
#include "server/logencrypt.h"
#include "sharequorum/secretkeysplit.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace {

// A typical signed request URL as the API client logs it.
const QByteArray signedUrl(
    "https://support.example.org/api/createticker?open_api_token=3f1c0a9e6b7d4c2e9a510d8e7f6a5b4c"
    "&timestamp=1700000000&nonce=8f14e45fceea167a5a36dedd4bea2543&sign=9e107d9d372bb6826bd81d3542a419d6"
    "e8c4d1a3b2f0c9e7d6a5b4c3d2e1f0a9");

EVP_PKEY *decodeKey(const QByteArray &pem)
{
    BIO *bio = BIO_new_mem_buf(pem.constData(), pem.size());
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// The key kept from the first call.
void ours(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(encryptForLog(signedUrl));
}

// The key rebuilt from its shares and decoded on every call.
void whole(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray key = SecretkeySplit::recoverSecretKey(logKeyShareTexts());
        benchmark::DoNotOptimize("LicenseLogEncryptSign" + rsaPublicEncrypt(signedUrl, key).toBase64());
    }
}

void recover(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(SecretkeySplit::recoverSecretKey(logKeyShareTexts()));
}

void decode(benchmark::State &state)
{
    const QByteArray pem = SecretkeySplit::recoverSecretKey(logKeyShareTexts());
    for (auto _ : state)
        EVP_PKEY_free(decodeKey(pem));
}

void encrypt(benchmark::State &state)
{
    EVP_PKEY *key = decodeKey(SecretkeySplit::recoverSecretKey(logKeyShareTexts()));
    unsigned char out[1024];
    for (auto _ : state) {
        EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        EVP_PKEY_encrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::size_t length = sizeof out;
        EVP_PKEY_encrypt(ctx, out, &length, reinterpret_cast<const unsigned char *>(signedUrl.constData()),
                         std::size_t(signedUrl.size()));
        EVP_PKEY_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    EVP_PKEY_free(key);
}

} // namespace

BENCHMARK(ours)->Name("encryptForLog/ours/call");
BENCHMARK(whole)->Name("encryptForLog/rebuilt/call");
BENCHMARK(whole)->Name("encryptForLog/whole");
BENCHMARK(recover)->Name("encryptForLog/part:share recovery");
BENCHMARK(decode)->Name("encryptForLog/part:key decoding");
BENCHMARK(encrypt)->Name("encryptForLog/part:RSA encryption");

int main(int argc, char **argv)
{
    return runWithRatios(argc, argv);
}
