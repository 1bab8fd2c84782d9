// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharequorum/sharequorum_export.h"

#include <cstdint>

namespace sharequorum {

using byte = std::uint8_t;

/**
 * \brief An element of GF(2^8) with the reducing polynomial 0x11D and generator 2.
 *
 * Addition and subtraction are XOR. Multiplication and division go through
 * exp/log tables built once, on first use, safely from any thread.
 */
class SHAREQUORUM_EXPORT gf256
{
public:
    constexpr gf256() noexcept = default;
    constexpr explicit gf256(byte value) noexcept
        : m_value(value)
    {
    }

    constexpr byte value() const noexcept { return m_value; }

    /// 2^n, i.e. the exp table at n mod 255 (so exp(255) is 1).
    static gf256 exp(unsigned n);

    friend constexpr bool operator==(gf256 a, gf256 b) noexcept { return a.m_value == b.m_value; }
    friend constexpr bool operator!=(gf256 a, gf256 b) noexcept { return a.m_value != b.m_value; }
    friend constexpr gf256 operator+(gf256 a, gf256 b) noexcept { return gf256(byte(a.m_value ^ b.m_value)); }
    friend constexpr gf256 operator-(gf256 a, gf256 b) noexcept { return a + b; }
    gf256 &operator+=(gf256 other) noexcept { return *this = *this + other; }
    gf256 &operator-=(gf256 other) noexcept { return *this = *this + other; }
    gf256 &operator*=(gf256 other);
    gf256 &operator/=(gf256 other);

private:
    byte m_value = 0;
};

/// Discrete logarithm to base 2; throws std::domain_error("Logarithm of zero") for 0.
SHAREQUORUM_EXPORT byte log(gf256 a);
SHAREQUORUM_EXPORT gf256 operator*(gf256 a, gf256 b);
/// Throws std::domain_error("division by zero") when \a b is 0.
SHAREQUORUM_EXPORT gf256 operator/(gf256 a, gf256 b);

} // namespace sharequorum
