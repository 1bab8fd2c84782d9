// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sharequorum/gf256.h"
#include "sharequorum/sharequorum_export.h"
#include "sharequorum/slice.h"

#include <string>
#include <vector>

namespace sharequorum {

/// Standard alphabet, no "=" padding: 1 trailing byte gives 2 characters, 2 give 3.
SHAREQUORUM_EXPORT std::string base64_enc(slice<const byte> data);

/**
 * Decodes groups of up to four characters, missing ones counting as "A":
 * "QQ" -> "A", "QUI" -> "AB", "QUJD" -> "ABC", a lone trailing character -> nothing.
 * Any character outside the alphabet, "=" included, throws
 * std::domain_error("Illegal Base64 character found").
 */
SHAREQUORUM_EXPORT std::vector<byte> base64_dec(const std::string &text);

} // namespace sharequorum
