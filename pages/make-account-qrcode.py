#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the official-account QR code of the Contact Us page.

Reads the "official_account" address from the support organisation's file
and writes it as a 135 x 135 greyscale PNG: black modules on white with a
quiet zone, each module the same whole number of pixels so that the code
stays sharp, centred in whatever room is left.

    make-account-qrcode.py ORGANISATION_JSON OUTPUT_PNG
"""
import json
import sys

import png
import qrcode

SIDE = 135
QUIET = 4  # modules of white around the code, as scanners expect


def main(argv):
    if len(argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, output = argv[1], argv[2]
    with open(source, encoding="utf-8") as f:
        organisation = json.load(f)
    address = organisation.get("official_account", "") if isinstance(organisation, dict) else ""
    if not isinstance(address, str) or not address.strip():
        sys.stderr.write(f"{source}: no \"official_account\" address to draw\n")
        return 1

    code = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_M, border=0)
    code.add_data(address.strip())
    code.make(fit=True)
    matrix = code.get_matrix()
    modules = len(matrix) + 2 * QUIET
    scale = SIDE // modules
    if scale < 1:
        sys.stderr.write(f"{source}: the address is too long for a {SIDE} px code\n")
        return 1
    offset = (SIDE - len(matrix) * scale) // 2

    rows = [[255] * SIDE for _ in range(SIDE)]
    for y, line in enumerate(matrix):
        for x, dark in enumerate(line):
            if not dark:
                continue
            for dy in range(scale):
                row = rows[offset + y * scale + dy]
                start = offset + x * scale
                row[start:start + scale] = [0] * scale

    with open(output, "wb") as f:
        png.Writer(SIDE, SIDE, greyscale=True, bitdepth=8).write(f, rows)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
