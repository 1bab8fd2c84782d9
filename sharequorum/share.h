// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharequorum/gf256.h"
#include "sharequorum/sharequorum_export.h"
#include "sharequorum/slice.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QString;
class QStringList;

namespace sharequorum {

/// One share of a secret: its number (the x coordinate, 1..255) and one byte per secret byte.
struct share
{
    byte x = 0;
    std::vector<byte> data;
};

struct point
{
    byte x = 0;
    byte y = 0;
};

/// c_0 + c_1 x + c_2 x^2 + ...; c_0 is the constant term.
SHAREQUORUM_EXPORT gf256 poly_evaluate(slice<const gf256> coefficients, gf256 x);

/// Lagrange interpolation through \a points, evaluated at \a x; two points with
/// the same x throw std::domain_error("division by zero").
SHAREQUORUM_EXPORT gf256 poly_interpolate(slice<const point> points, gf256 x);

/**
 * Splits \a secret into \a N shares numbered 1..N, any \a K of which rebuild it.
 * The random coefficients come from /dev/urandom. Throws
 * std::runtime_error("Illegal K/N parameters") unless 1 <= K <= N <= 255.
 */
SHAREQUORUM_EXPORT std::vector<share> secret_share(slice<const byte> secret, unsigned K, unsigned N);

/**
 * Rebuilds the secret from shares with distinct numbers and equal data
 * lengths (as read_shares_from() returns them). The result equals byte-wise
 * interpolation at x = 0 with poly_interpolate().
 */
SHAREQUORUM_EXPORT std::vector<byte> decode_secret(slice<const share> shares);

/// A parsed share text together with the threshold K it declares.
struct parsed_share
{
    share value;
    unsigned K = 0;
};

/**
 * Parses one share text "K-N-DATA-CRC", e.g. "2-1-AQID-ZBpf"; the "-CRC" part may
 * be missing, then nothing is checked. Throws std::runtime_error with
 * "Parsing share error", "Illegal K,N values in share",
 * "encoded CRC-24 must be four characters long" or "CRC-24 mismatch", and
 * std::domain_error("Illegal Base64 character found") for a bad data text.
 */
SHAREQUORUM_EXPORT parsed_share text_to_share(const std::string &text);

/// The Base64 data text of \a s, directly followed by its four CRC characters when
/// \a withCrc is set; "K-N-" and the hyphen before the CRC are the caller's.
SHAREQUORUM_EXPORT std::string share_to_text(unsigned K, const share &s, bool withCrc);

/**
 * Reads share texts in list order until K distinct shares are held (later texts
 * are not looked at). Duplicates of a held share are skipped. Throws
 * std::runtime_error with "Incompatible shares", "Inconsistent share data" or
 * "Not enough shares provided", besides the errors of text_to_share().
 */
SHAREQUORUM_EXPORT std::vector<share> read_shares_from(const QStringList &texts);

/// One byte per UTF-16 code unit: its value when below 256, else 0.
SHAREQUORUM_EXPORT std::vector<byte> read_secret_from(const QString &text);

/// CRC-24 over the byte K, the byte N, then \a data.
SHAREQUORUM_EXPORT std::uint32_t compute_crc24(unsigned K, unsigned N, slice<const byte> data);

/// Base64 of the three CRC bytes, most significant first: four characters.
SHAREQUORUM_EXPORT std::string crc24_to_text(std::uint32_t crc);

/**
 * Fills \a out from /dev/urandom, opened once per process on first use and kept
 * open. Throws std::runtime_error("Could not open /dev/urandom") or
 * std::runtime_error("Could not read from /dev/urandom").
 */
SHAREQUORUM_EXPORT void get_random(slice<byte> out);

} // namespace sharequorum
