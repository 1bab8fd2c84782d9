# SPDX-License-Identifier: GPL-3.0-or-later
"""The pictures the server hands out, as PNG: QR codes of the contact links
(python3-qrcode) and plain round badges standing in for the robot logo,
avatars and sample chat images (python3-pil).  Both are real pictures: a
phone scans the codes, Qt's reader shows the badges."""

import io

import qrcode
import qrcode.constants
from PIL import Image

BACKGROUND = (0xF4, 0xF6, 0xF8)


def _png(image):
    out = io.BytesIO()
    image.save(out, format="PNG", optimize=True)
    return out.getvalue()


def qr_png(text, scale=4, border=4):
    """Black-on-white QR code of `text` (UTF-8 bytes, error correction M,
    the smallest version that holds it); `border` modules of quiet zone,
    `scale` pixels a module.  ValueError when the text does not fit."""
    if scale < 1 or border < 0:
        raise ValueError("bad scale or border")
    code = qrcode.QRCode(error_correction=qrcode.constants.ERROR_CORRECT_M, border=border, box_size=1)
    code.add_data(text.encode("utf-8"))
    try:
        code.make(fit=True)
    except qrcode.exceptions.DataOverflowError as error:
        raise ValueError("text too long for a QR code") from error
    matrix = code.get_matrix()
    size = len(matrix)
    image = Image.new("L", (size, size), 255)
    image.putdata([0 if dark else 255 for row in matrix for dark in row])
    return _png(image.resize((size * scale, size * scale), Image.NEAREST))


def badge_png(width, height, colour, initials_seed=0):
    """A round badge of `colour` on a light background: stripes derived from
    the seed and a lighter rim tell the pictures apart."""
    if width <= 0 or height <= 0:
        raise ValueError("empty image")
    r0, g0, b0 = colour
    cx, cy = (width - 1) / 2.0, (height - 1) / 2.0
    radius = min(width, height) / 2.0 - 1
    pixels = []
    for y in range(height):
        for x in range(width):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 <= radius * radius:
                shade = 0 if ((x + y + initials_seed) // 6) % 2 else 24
                if d2 > (radius - 3) ** 2:
                    shade = 60
                pixels.append((min(255, r0 + shade), min(255, g0 + shade), min(255, b0 + shade)))
            else:
                pixels.append(BACKGROUND)
    image = Image.new("RGB", (width, height))
    image.putdata(pixels)
    return _png(image)


def png_info(data):
    """(width, height, mode) of a PNG; ValueError when it is not one or is
    damaged (checksums, truncation, pixel data)."""
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError("not a PNG")
    try:
        with Image.open(io.BytesIO(data)) as image:
            image.verify()
        with Image.open(io.BytesIO(data)) as image:
            image.load()
            return image.width, image.height, image.mode
    except Exception as error:  # PIL raises many kinds for damaged files
        raise ValueError("damaged PNG: %s" % error) from error
