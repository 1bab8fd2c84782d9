// SPDX-License-Identifier: GPL-3.0-or-later
// Convenience header: the whole public interface of libsharequorum.
#pragma once

#include "sharequorum/base64.h"
#include "sharequorum/crc24hasher.h"
#include "sharequorum/gf256.h"
#include "sharequorum/secretkeysplit.h"
#include "sharequorum/share.h"
#include "sharequorum/slice.h"
