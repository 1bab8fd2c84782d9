// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharequorum/gf256.h"
#include "sharequorum/sharequorum_p.h"

#include <stdexcept>

namespace sharequorum {

namespace detail {

// Builds the doubled exp table and the log table once; every multiply, divide and log below reads
// them.
const FieldTables &fieldTables()
{
    // A function-local static: C++11 guarantees one thread builds it while
    // concurrent first callers wait.
    static const FieldTables tables = [] {
        FieldTables t;
        unsigned v = 1;
        for (unsigned i = 0; i < 255; ++i) {
            t.exp[i] = byte(v);
            t.exp[i + 255] = byte(v);
            // log[0] is never written and stays 0, so each caller checks for zero before looking
            // up a logarithm.
            t.log[v] = byte(i);
            v <<= 1;
            // Reduces the doubled value modulo 0x11D: 128 shifted is 256, and 256 ^ 0x11D gives
            // 0x1D, which is 29.
            if (v > 255)
                v ^= 0x11D;
        }
        t.exp[510] = t.exp[0];
        t.exp[511] = t.exp[1];
        return t;
    }();
    return tables;
}

} // namespace detail

gf256 gf256::exp(unsigned n)
{
    // 2 has order 255, so exp(255) equals exp(0), which is 1.
    return gf256(detail::fieldTables().exp[n % 255]);
}

gf256 &gf256::operator*=(gf256 other)
{
    return *this = *this * other;
}

gf256 &gf256::operator/=(gf256 other)
{
    return *this = *this / other;
}

byte log(gf256 a)
{
    if (a.value() == 0)
        throw std::domain_error("Logarithm of zero");
    return detail::fieldTables().log[a.value()];
}

gf256 operator*(gf256 a, gf256 b)
{
    // Zero has no logarithm, so a zero factor returns zero before any table lookup.
    if (a.value() == 0 || b.value() == 0)
        return gf256();
    const detail::FieldTables &t = detail::fieldTables();
    // The log sum is at most 254 + 254 = 508, which the doubled exp table covers without a modulo.
    return gf256(t.exp[t.log[a.value()] + t.log[b.value()]]);
}

gf256 operator/(gf256 a, gf256 b)
{
    if (b.value() == 0)
        throw std::domain_error("division by zero");
    if (a.value() == 0)
        return gf256();
    const detail::FieldTables &t = detail::fieldTables();
    // Adding 255 keeps the index non-negative: log a 0 and log b 254 give index 1, which is 2^1.
    return gf256(t.exp[255 + t.log[a.value()] - t.log[b.value()]]);
}

} // namespace sharequorum
