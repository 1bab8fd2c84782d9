// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharequorum/gf256.h"
#include "sharequorum/sharequorum_export.h"
#include "sharequorum/slice.h"

#include <cstdint>

namespace sharequorum {

/**
 * \brief The OpenPGP CRC-24 (polynomial 0x1864CFB, initial value 0xB704CE,
 * most significant bit first, no final XOR).
 *
 * It only detects accidental damage of a share text; it is no protection
 * against a deliberately altered share.
 */
class SHAREQUORUM_EXPORT crc24hasher
{
public:
    crc24hasher() noexcept = default;

    void process_byte(byte b);
    void process_block(slice<const byte> block);
    /// The 24-bit state; the hasher may be fed further afterwards.
    std::uint32_t finish() const noexcept { return m_state; }

private:
    std::uint32_t m_state = 0xB704CE;
};

} // namespace sharequorum
