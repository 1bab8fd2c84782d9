// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/base64.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace sharequorum {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet maps to -1 and each alphabet character to its index 0..63; built
// at compile time.
constexpr std::array<signed char, 256> decodeTable()
{
    std::array<signed char, 256> t{};
    for (auto &v : t)
        v = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    return t;
}

constexpr std::array<signed char, 256> reverse = decodeTable();

} // namespace

std::string base64_enc(slice<const byte> data)
{
    std::string out;
    // Upper bound: four characters per started group of three bytes, and no padding is added.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form 24 bits cut into four 6-bit indices: "ABC" (0x41 0x42 0x43) gives
        // "QUJD".
        const unsigned v = unsigned(data[i]) << 16 | unsigned(data[i + 1]) << 8 | data[i + 2];
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    const std::size_t rest = data.size() - i;
    // Tail without "=": one byte gives two characters, two bytes give three.
    if (rest > 0) {
        unsigned v = unsigned(data[i]) << 16;
        if (rest == 2)
            v |= unsigned(data[i + 1]) << 8;
        out += alphabet[v >> 18];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2)
            out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::vector<byte> base64_dec(const std::string &text)
{
    std::vector<byte> out;
    out.reserve(text.size() / 4 * 3 + 2);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Only the last group can hold fewer than four characters.
        const std::size_t count = std::min<std::size_t>(4, text.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            unsigned sextet = 0; // a missing character counts as "A"
            if (k < count) {
                const signed char d = reverse[static_cast<unsigned char>(text[i + k])];
                if (d < 0)
                    throw std::domain_error("Illegal Base64 character found");
                sextet = unsigned(d);
            }
            v = v << 6 | sextet;
        }
        const byte bytes[3] = {byte(v >> 16), byte(v >> 8), byte(v)};
        // A group of count characters yields count - 1 bytes: 4 give 3, 3 give 2, 2 give 1, a lone
        // character gives none.
        out.insert(out.end(), bytes, bytes + (count - 1));
    }
    return out;
}

} // namespace sharequorum
