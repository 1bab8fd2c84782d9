// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over the parsers that see outside text: text_to_share,
// base64_dec and read_shares_from (one share text per input line), followed
// by recovery. Every failure must be one of the library's documented
// exceptions, of the documented kind, with its exact text; anything else
// (another exception, a crash, a sanitizer report) stops the run.
#include "sharequorum/base64.h"
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <typeinfo>

using namespace sharequorum;

namespace {

enum class Kind { Runtime, Domain };

struct Expected
{
    Kind kind;
    const char *text;
};

const Expected base64Errors[] = {
    {Kind::Domain, "Illegal Base64 character found"},
};

const Expected shareTextErrors[] = {
    {Kind::Runtime, "Parsing share error"},
    {Kind::Runtime, "Illegal K,N values in share"},
    {Kind::Runtime, "encoded CRC-24 must be four characters long"},
    {Kind::Runtime, "CRC-24 mismatch"},
    {Kind::Domain, "Illegal Base64 character found"},
};

const Expected shareListErrors[] = {
    {Kind::Runtime, "Parsing share error"},
    {Kind::Runtime, "Illegal K,N values in share"},
    {Kind::Runtime, "encoded CRC-24 must be four characters long"},
    {Kind::Runtime, "CRC-24 mismatch"},
    {Kind::Domain, "Illegal Base64 character found"},
    {Kind::Runtime, "Incompatible shares"},
    {Kind::Runtime, "Inconsistent share data"},
    {Kind::Runtime, "Not enough shares provided"},
};

[[noreturn]] void fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "sharequorum_fuzz: %s: %s\n", what, detail);
    std::abort();
}

template<std::size_t Count, typename Fn>
void expectOnly(const char *what, const Expected (&allowed)[Count], Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        const bool runtime = typeid(e) == typeid(std::runtime_error);
        const bool domain = typeid(e) == typeid(std::domain_error);
        for (const Expected &x : allowed) {
            if (std::strcmp(e.what(), x.text) == 0 && ((x.kind == Kind::Runtime && runtime) || (x.kind == Kind::Domain && domain)))
                return;
        }
        fail(what, e.what());
    } catch (...) {
        fail(what, "non-standard exception");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);

    expectOnly("base64_dec", base64Errors, [&] {
        const std::vector<byte> decoded = base64_dec(text);
        // What was decoded must survive a round trip through the encoder.
        if (base64_dec(base64_enc(decoded)) != decoded)
            fail("base64_dec", "round trip changed the bytes");
    });

    expectOnly("text_to_share", shareTextErrors, [&] {
        const parsed_share parsed = text_to_share(text);
        if (parsed.K < 1 || parsed.K > 255)
            fail("text_to_share", "accepted an illegal K");
    });

    const QStringList lines = QString::fromUtf8(text.data(), int(text.size())).split(QLatin1Char('\n'));
    expectOnly("read_shares_from", shareListErrors, [&] {
        const std::vector<share> shares = read_shares_from(lines);
        const std::vector<byte> secret = decode_secret(shares);
        if (!shares.empty() && secret.size() != shares.front().data.size())
            fail("decode_secret", "secret length differs from share length");
    });
    expectOnly("recoverSecretKey", shareListErrors, [&] { SecretkeySplit::recoverSecretKey(lines); });
    return 0;
}
