// SPDX-License-Identifier: GPL-3.0-or-later
// Internal to libsharequorum: the shared field tables and the bulk kernel
// behind secret_share() and decode_secret(). Nothing here is exported.
#pragma once

#include "sharequorum/gf256.h"

#include <array>
#include <cstddef>

namespace sharequorum::detail {

struct FieldTables
{
    // exp is doubled (exp[i + 255] == exp[i]) so that log a + log b indexes
    // it without a modulo in the hot loops.
    std::array<byte, 512> exp{};
    std::array<byte, 256> log{};
};

const FieldTables &fieldTables();

/**
 * out[p] = XOR over i < count of coefficients[i] * inputs[i][p], for p < size
 * (out is overwritten; with count 0 it is zeroed). The result is the same
 * whichever code path the CPU allows.
 */
void mulAddRows(byte *out, const byte *const *inputs, const byte *coefficients, std::size_t count,
                std::size_t size);

} // namespace sharequorum::detail
