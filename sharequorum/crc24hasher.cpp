// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/crc24hasher.h"

#include <array>

namespace sharequorum {

namespace {

const std::array<std::uint32_t, 256> &crcTable()
{
    // Built once on first use; entry i is byte i shifted through eight polynomial steps, most
    // significant bit first, masked to 24 bits.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 16;
            for (int bit = 0; bit < 8; ++bit) {
                c <<= 1;
                if (c & 0x1000000)
                    c ^= 0x1864CFB;
            }
            t[i] = c & 0xFFFFFF;
        }
        return t;
    }();
    return table;
}

} // namespace

void crc24hasher::process_byte(byte b)
{
    // The top state byte XOR the input byte picks an entry; the state shifts left by 8 and is
    // masked back to 24 bits.
    m_state = ((m_state << 8) ^ crcTable()[((m_state >> 16) ^ b) & 0xFF]) & 0xFFFFFF;
}

void crc24hasher::process_block(slice<const byte> block)
{
    const auto &table = crcTable();
    // A local copy of the state gives the same result as calling process_byte for each byte.
    std::uint32_t crc = m_state;
    for (byte b : block)
        crc = ((crc << 8) ^ table[((crc >> 16) ^ b) & 0xFF]) & 0xFFFFFF;
    m_state = crc;
}

} // namespace sharequorum
