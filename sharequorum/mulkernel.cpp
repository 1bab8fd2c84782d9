// SPDX-License-Identifier: GPL-3.0-or-later
// The one hot loop of the library: a sum of byte rows, each multiplied by a
// constant of GF(256). Splitting and recovery both reduce to it once the
// constants (powers of the share number, or Lagrange weights) are known, so
// the per-byte work is table lookups and XOR only.
#include "sharequorum/sharequorum_p.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SHAREQUORUM_HAVE_SIMD_PATHS 1
#endif

namespace sharequorum::detail {

namespace {

using ProductTable = std::array<byte, 256>;

void fillProductTable(ProductTable &table, byte c)
{
    table.fill(0);
    if (c == 0)
        return;
    const FieldTables &t = fieldTables();
    const unsigned logC = t.log[c];
    for (unsigned b = 1; b < 256; ++b)
        table[b] = t.exp[t.log[b] + logC];
}

// Up to four rows per pass: each output byte is then written once, and the
// lookups of different rows are independent, so they overlap in the CPU.
template<std::size_t Rows, bool Accumulate>
void tablePass(byte *out, const byte *const *in, const ProductTable *t, std::size_t size)
{
    for (std::size_t p = 0; p < size; ++p) {
        byte v = Accumulate ? out[p] : byte(0);
        v ^= t[0][in[0][p]];
        if constexpr (Rows > 1)
            v ^= t[1][in[1][p]];
        if constexpr (Rows > 2)
            v ^= t[2][in[2][p]];
        if constexpr (Rows > 3)
            v ^= t[3][in[3][p]];
        out[p] = v;
    }
}

template<bool Accumulate>
void tableGroup(byte *out, const byte *const *in, const ProductTable *t, std::size_t rows, std::size_t size)
{
    switch (rows) {
    case 1: tablePass<1, Accumulate>(out, in, t, size); break;
    case 2: tablePass<2, Accumulate>(out, in, t, size); break;
    case 3: tablePass<3, Accumulate>(out, in, t, size); break;
    default: tablePass<4, Accumulate>(out, in, t, size); break;
    }
}

void mulAddRowsTables(byte *out, const byte *const *inputs, const byte *coefficients, std::size_t count,
                      std::size_t size)
{
    std::vector<ProductTable> tables(count);
    for (std::size_t i = 0; i < count; ++i)
        fillProductTable(tables[i], coefficients[i]);
    std::size_t done = std::min<std::size_t>(count, 4);
    tableGroup<false>(out, inputs, tables.data(), done, size);
    while (done < count) {
        const std::size_t rows = std::min<std::size_t>(count - done, 4);
        tableGroup<true>(out, inputs + done, tables.data() + done, rows, size);
        done += rows;
    }
}

#ifdef SHAREQUORUM_HAVE_SIMD_PATHS

// c * b = c * (b & 0x0F) + c * (b & 0xF0): two 16-entry tables per constant,
// which PSHUFB looks up for 16 bytes at once.
struct NibbleTables
{
    alignas(16) byte low[16];
    alignas(16) byte high[16];
};

void fillNibbleTables(NibbleTables &t, byte c)
{
    for (unsigned i = 0; i < 16; ++i) {
        t.low[i] = (gf256(c) * gf256(byte(i))).value();
        t.high[i] = (gf256(c) * gf256(byte(i << 4))).value();
    }
}

void scalarTail(byte *out, const byte *const *inputs, const NibbleTables *tables, std::size_t count,
                std::size_t from, std::size_t size)
{
    for (std::size_t p = from; p < size; ++p) {
        byte v = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const byte b = inputs[i][p];
            v ^= tables[i].low[b & 0x0F] ^ tables[i].high[b >> 4];
        }
        out[p] = v;
    }
}

__attribute__((target("ssse3"))) void mulAddRowsSsse3(byte *out, const byte *const *inputs,
                                                      const NibbleTables *tables, std::size_t count,
                                                      std::size_t size)
{
    const __m128i mask = _mm_set1_epi8(0x0F);
    std::size_t p = 0;
    for (; p + 16 <= size; p += 16) {
        __m128i acc = _mm_setzero_si128();
        for (std::size_t i = 0; i < count; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(inputs[i] + p));
            const __m128i lo = _mm_and_si128(v, mask);
            const __m128i hi = _mm_and_si128(_mm_srli_epi64(v, 4), mask);
            const __m128i tlo = _mm_load_si128(reinterpret_cast<const __m128i *>(tables[i].low));
            const __m128i thi = _mm_load_si128(reinterpret_cast<const __m128i *>(tables[i].high));
            acc = _mm_xor_si128(acc, _mm_xor_si128(_mm_shuffle_epi8(tlo, lo), _mm_shuffle_epi8(thi, hi)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + p), acc);
    }
    scalarTail(out, inputs, tables, count, p, size);
}

// The same on 32 bytes; VPSHUFB looks up within each 16-byte lane, so the
// tables are repeated in both lanes.
__attribute__((target("avx2"))) void mulAddRowsAvx2(byte *out, const byte *const *inputs,
                                                    const NibbleTables *tables, std::size_t count,
                                                    std::size_t size)
{
    const __m256i mask = _mm256_set1_epi8(0x0F);
    std::size_t p = 0;
    for (; p + 32 <= size; p += 32) {
        __m256i acc = _mm256_setzero_si256();
        for (std::size_t i = 0; i < count; ++i) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(inputs[i] + p));
            const __m256i lo = _mm256_and_si256(v, mask);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(v, 4), mask);
            const __m256i tlo = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i *>(tables[i].low)));
            const __m256i thi = _mm256_broadcastsi128_si256(
                _mm_load_si128(reinterpret_cast<const __m128i *>(tables[i].high)));
            acc = _mm256_xor_si256(acc, _mm256_xor_si256(_mm256_shuffle_epi8(tlo, lo),
                                                         _mm256_shuffle_epi8(thi, hi)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + p), acc);
    }
    scalarTail(out, inputs, tables, count, p, size);
}

enum class SimdLevel { None, Ssse3, Avx2 };

// SHAREQUORUM_SIMD=none|ssse3 caps the code path below what the CPU offers,
// so that every path can be tested (and compared) on one machine.
SimdLevel simdLevel()
{
    static const SimdLevel level = [] {
        SimdLevel cpu = __builtin_cpu_supports("avx2") ? SimdLevel::Avx2
            : __builtin_cpu_supports("ssse3")        ? SimdLevel::Ssse3
                                                     : SimdLevel::None;
        const char *cap = std::getenv("SHAREQUORUM_SIMD");
        if (cap && std::strcmp(cap, "none") == 0)
            cpu = SimdLevel::None;
        else if (cap && std::strcmp(cap, "ssse3") == 0 && cpu == SimdLevel::Avx2)
            cpu = SimdLevel::Ssse3;
        return cpu;
    }();
    return level;
}

#endif

} // namespace

void mulAddRows(byte *out, const byte *const *inputs, const byte *coefficients, std::size_t count,
                std::size_t size)
{
    if (count == 0) {
        std::fill(out, out + size, byte(0));
        return;
    }
#ifdef SHAREQUORUM_HAVE_SIMD_PATHS
    const SimdLevel level = simdLevel();
    if (level != SimdLevel::None) {
        std::vector<NibbleTables> tables(count);
        for (std::size_t i = 0; i < count; ++i)
            fillNibbleTables(tables[i], coefficients[i]);
        if (level == SimdLevel::Avx2)
            mulAddRowsAvx2(out, inputs, tables.data(), count, size);
        else
            mulAddRowsSsse3(out, inputs, tables.data(), count, size);
        return;
    }
#endif
    mulAddRowsTables(out, inputs, coefficients, count, size);
}

} // namespace sharequorum::detail
