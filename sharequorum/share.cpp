// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/share.h"
#include "sharequorum/base64.h"
#include "sharequorum/crc24hasher.h"
#include "sharequorum/sharequorum_p.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace sharequorum {

gf256 poly_evaluate(slice<const gf256> coefficients, gf256 x)
{
    gf256 result;
    gf256 power(1);
    for (gf256 c : coefficients) {
        result += c * power;
        power *= x;
    }
    return result;
}

gf256 poly_interpolate(slice<const point> points, gf256 x)
{
    gf256 result;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const gf256 xi(points[i].x);
        gf256 term(points[i].y);
        for (std::size_t j = 0; j < points.size(); ++j) {
            if (j == i)
                continue;
            const gf256 xj(points[j].x);
            term *= (x - xj) / (xj - xi);
        }
        result += term;
    }
    return result;
}

namespace {

// Large shares live in fresh pages, which the first write would fault in one
// by one; one call maps the whole page-aligned part at once instead. Only a
// hint: where the kernel does not know it, the writes fault as before.
void prefault(byte *data, std::size_t size)
{
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    if (size < 16 * page)
        return;
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE);
}

} // namespace

std::vector<share> secret_share(slice<const byte> secret, unsigned K, unsigned N)
{
    if (K < 1 || K > 255 || N > 255 || N < K)
        throw std::runtime_error("Illegal K/N parameters");

    const std::size_t size = secret.size();
    std::vector<share> shares(N);
    for (unsigned j = 0; j < N; ++j) {
        shares[j].x = byte(j + 1);
        shares[j].data.reserve(size);
        prefault(shares[j].data.data(), size);
        shares[j].data.resize(size);
    }
    if (size == 0)
        return shares;

    // Each byte position has its own polynomial of degree K - 1 with the
    // secret byte at x = 0. Such a polynomial is fixed by its values at
    // x = 0, 1, ..., K - 1, and for a given secret byte the map from the
    // coefficients c_1..c_{K-1} to the values at 1..K-1 is one to one: drawing
    // those values uniformly is drawing the coefficients uniformly. So shares
    // 1..K-1 are read from the kernel straight into place, with no buffer to
    // copy or wipe, and only shares K..N are computed, by Lagrange
    // interpolation through the K known points (lookups and XOR per byte).
    const std::size_t drawn = K - 1;
    const std::size_t known = K;
    const std::size_t computed = N - drawn;
    std::vector<byte> weights(computed * known);
    for (std::size_t m = 0; m < computed; ++m) {
        const gf256 x(byte(K + m));
        for (std::size_t i = 0; i < known; ++i) {
            const gf256 xi{byte(i)};
            gf256 weight(1);
            for (std::size_t j = 0; j < known; ++j) {
                if (j != i)
                    weight *= (x - gf256{byte(j)}) / (xi - gf256{byte(j)});
            }
            weights[m * known + i] = weight.value();
        }
    }

    // Chunks small enough that the drawn rows, the secret and the computed
    // rows of one chunk stay in cache between the read and the field work.
    const std::size_t chunk =
        drawn == 0 ? size : std::min<std::size_t>(size, std::max<std::size_t>(4096, (64 * 1024) / drawn));
    std::vector<const byte *> rows(known);
    for (std::size_t start = 0; start < size; start += chunk) {
        const std::size_t len = std::min(chunk, size - start);
        rows[0] = secret.data() + start;
        for (std::size_t k = 0; k < drawn; ++k) {
            byte *row = shares[k].data.data() + start;
            get_random(slice<byte>(row, len));
            rows[k + 1] = row;
        }
        for (std::size_t m = 0; m < computed; ++m)
            detail::mulAddRows(shares[drawn + m].data.data() + start, rows.data(), weights.data() + m * known,
                               known, len);
    }
    return shares;
}

std::vector<byte> decode_secret(slice<const share> shares)
{
    if (shares.empty())
        return {};
    const std::size_t size = shares[0].data.size();
    for (const share &s : shares) {
        // Interpolating past the end of a shorter share would read foreign memory.
        if (s.data.size() != size)
            throw std::runtime_error("Incompatible shares");
    }
    std::vector<byte> secret(size);
    if (size == 0)
        return secret;

    // The Lagrange weight of share i at x = 0 depends on the share numbers
    // only: w_i = prod_{j != i} x_j / (x_j - x_i). Each byte of the secret is
    // then the sum of w_i * y_i over the shares.
    const std::size_t count = shares.size();
    std::vector<byte> weights(count);
    std::vector<const byte *> rows(count);
    for (std::size_t i = 0; i < count; ++i) {
        const gf256 xi(shares[i].x);
        gf256 weight(1);
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i)
                continue;
            const gf256 xj(shares[j].x);
            weight *= (gf256() - xj) / (xj - xi);
        }
        weights[i] = weight.value();
        rows[i] = shares[i].data.data();
    }
    detail::mulAddRows(secret.data(), rows.data(), weights.data(), count, size);
    return secret;
}

parsed_share text_to_share(const std::string &text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long K = 0;
    long N = 0;
    char sep1 = 0;
    char sep2 = 0;
    in >> K >> sep1 >> N >> sep2;
    if (!in || sep1 != '-' || sep2 != '-')
        throw std::runtime_error("Parsing share error");
    // A threshold of 0 would let an empty share set "rebuild" a secret.
    if (K < 1 || K > 255 || N < 0 || N > 255)
        throw std::runtime_error("Illegal K,N values in share");

    std::string word;
    in >> word;
    const std::size_t dash = word.find('-');
    parsed_share result;
    result.K = unsigned(K);
    result.value.x = byte(N);
    result.value.data = base64_dec(word.substr(0, dash));
    if (dash != std::string::npos) {
        if (word.size() - dash - 1 < 4)
            throw std::runtime_error("encoded CRC-24 must be four characters long");
        const std::string expected = crc24_to_text(compute_crc24(result.K, unsigned(N), result.value.data));
        if (word.compare(dash + 1, 4, expected) != 0)
            throw std::runtime_error("CRC-24 mismatch");
    }
    return result;
}

std::string share_to_text(unsigned K, const share &s, bool withCrc)
{
    std::string text = base64_enc(s.data);
    if (withCrc)
        text += crc24_to_text(compute_crc24(K, s.x, s.data));
    return text;
}

std::vector<share> read_shares_from(const QStringList &texts)
{
    std::vector<share> held;
    unsigned K = 0;
    std::size_t length = 0;
    for (const QString &text : texts) {
        parsed_share parsed = text_to_share(text.toUtf8().toStdString());
        if (held.empty()) {
            K = parsed.K;
            length = parsed.value.data.size();
        } else if (parsed.K != K || parsed.value.data.size() != length) {
            throw std::runtime_error("Incompatible shares");
        }
        const auto same = std::find_if(held.begin(), held.end(),
                                       [&](const share &s) { return s.x == parsed.value.x; });
        if (same != held.end()) {
            if (same->data != parsed.value.data)
                throw std::runtime_error("Inconsistent share data");
            continue;
        }
        held.push_back(std::move(parsed.value));
        if (held.size() == K)
            return held;
    }
    throw std::runtime_error("Not enough shares provided");
}

std::vector<byte> read_secret_from(const QString &text)
{
    std::vector<byte> out;
    out.reserve(std::size_t(text.size()));
    for (QChar c : text)
        out.push_back(c.unicode() < 256 ? byte(c.unicode()) : byte(0));
    return out;
}

std::uint32_t compute_crc24(unsigned K, unsigned N, slice<const byte> data)
{
    crc24hasher hasher;
    hasher.process_byte(byte(K));
    hasher.process_byte(byte(N));
    hasher.process_block(data);
    return hasher.finish();
}

std::string crc24_to_text(std::uint32_t crc)
{
    const byte bytes[3] = {byte(crc >> 16), byte((crc >> 8) & 0xFF), byte(crc & 0xFF)};
    return base64_enc(slice<const byte>(bytes, 3));
}

namespace {

struct RandomDevice
{
    // Thrown out of the static's initialiser, the failure leaves it
    // uninitialised, so the next call tries to open the device again.
    RandomDevice()
        : fd(::open("/dev/urandom", O_RDONLY | O_CLOEXEC))
    {
        if (fd < 0)
            throw std::runtime_error("Could not open /dev/urandom");
    }
    // Kept open until exit on purpose: closing it from a static destructor
    // would race with threads still splitting during shut-down.
    int fd;
};

} // namespace

void get_random(slice<byte> out)
{
    static const RandomDevice device;
    byte *p = out.data();
    std::size_t left = out.size();
    while (left > 0) {
        const ssize_t got = ::read(device.fd, p, left);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw std::runtime_error("Could not read from /dev/urandom");
        p += got;
        left -= std::size_t(got);
    }
}

} // namespace sharequorum
