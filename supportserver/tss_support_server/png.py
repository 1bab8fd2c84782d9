# SPDX-License-Identifier: GPL-3.0-or-later
"""Minimal PNG writer for the pictures the server hands out (QR codes,
robot logo, agent avatars, sample chat images).  Greyscale or RGB, 8 bit,
no interlace: every image viewer and Qt's reader accept that."""

import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def encode(width, height, rows, rgb=False):
    """rows: iterable of `height` byte strings of width (or 3*width for RGB) bytes."""
    if width <= 0 or height <= 0:
        raise ValueError("empty image")
    stride = width * (3 if rgb else 1)
    raw = bytearray()
    count = 0
    for row in rows:
        if len(row) != stride:
            raise ValueError("row of wrong length")
        raw.append(0)  # filter type None
        raw += row
        count += 1
    if count != height:
        raise ValueError("wrong number of rows")
    header = struct.pack(">IIBBBBB", width, height, 8, 2 if rgb else 0, 0, 0, 0)
    return (SIGNATURE + _chunk(b"IHDR", header)
            + _chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _chunk(b"IEND", b""))


def from_matrix(matrix, scale=4, border=4):
    """Black-on-white greyscale picture of a boolean module matrix."""
    n = len(matrix)
    size = (n + 2 * border) * scale
    white = b"\xff" * size
    rows = []
    for y in range(-border, n + border):
        if 0 <= y < n:
            line = bytearray()
            for x in range(-border, n + border):
                dark = 0 <= x < n and matrix[y][x]
                line += (b"\x00" if dark else b"\xff") * scale
            line = bytes(line)
        else:
            line = white
        rows.extend([line] * scale)
    return encode(size, size, rows)


def badge(width, height, colour, initials_seed=0):
    """A plain round badge on a transparent-looking light background: a
    recognisable avatar or logo without shipping binary files."""
    r0, g0, b0 = colour
    cx, cy = (width - 1) / 2.0, (height - 1) / 2.0
    radius = min(width, height) / 2.0 - 1
    rows = []
    for y in range(height):
        line = bytearray()
        for x in range(width):
            dx, dy = x - cx, y - cy
            d2 = dx * dx + dy * dy
            if d2 <= radius * radius:
                # a lighter ring near the edge and a stripe pattern derived
                # from the seed tell the pictures apart
                shade = 0 if ((x + y + initials_seed) // 6) % 2 else 24
                if d2 > (radius - 3) ** 2:
                    shade = 60
                line += bytes((min(255, r0 + shade), min(255, g0 + shade), min(255, b0 + shade)))
            else:
                line += b"\xf4\xf6\xf8"
        rows.append(bytes(line))
    return encode(width, height, rows, rgb=True)


def decode_info(data):
    """(width, height, colour type) of a PNG, raising ValueError on damage.
    Used by the self-tests and by the upload route to tell images apart."""
    if not data.startswith(SIGNATURE):
        raise ValueError("not a PNG")
    pos = len(SIGNATURE)
    info = None
    idat = bytearray()
    while pos < len(data):
        if pos + 8 > len(data):
            raise ValueError("truncated chunk header")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 4:pos + 8 + length]
        crc = data[pos + 8 + length:pos + 12 + length]
        if len(crc) != 4 or struct.unpack(">I", crc)[0] != (zlib.crc32(body) & 0xFFFFFFFF):
            raise ValueError("bad CRC in chunk %r" % kind)
        if kind == b"IHDR":
            w, h, _depth, ctype = struct.unpack(">IIBB", body[4:14])
            info = (w, h, ctype)
        elif kind == b"IDAT":
            idat += body[4:]
        elif kind == b"IEND":
            break
        pos += 12 + length
    if info is None:
        raise ValueError("no IHDR")
    raw = zlib.decompress(bytes(idat))
    bpp = 3 if info[2] == 2 else 1
    if len(raw) != info[1] * (info[0] * bpp + 1):
        raise ValueError("pixel data of wrong size")
    return info
