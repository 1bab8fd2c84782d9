# SPDX-License-Identifier: GPL-3.0-or-later
import os
import shutil
import subprocess
import tempfile
import unittest

import serverfixture  # noqa: F401
from tss_support_server import pictures
from tss_support_server.sampledata import SampleData


class QrCodeTest(unittest.TestCase):
    @unittest.skipUnless(shutil.which("zbarimg"), "zbarimg (zbar-tools) not installed")
    def test_scans_back(self):
        # Short, long, non-ASCII (sent as UTF-8) and a full address with a query.
        texts = ["a", "https://help.tarvo-os.example/zh-cn/more?x=1&y=2", "\u5ba2\u670d \u00c4", "z" * 300]
        with tempfile.TemporaryDirectory() as tmp:
            for text in texts:
                with self.subTest(text=text[:20]):
                    path = os.path.join(tmp, "q.png")
                    with open(path, "wb") as fh:
                        fh.write(pictures.qr_png(text))
                    out = subprocess.run(["zbarimg", "-q", "--raw", path], capture_output=True)
                    self.assertEqual(out.stdout.decode("utf-8").rstrip("\n"), text)

    def test_size_follows_scale_and_border(self):
        # Version 1 is 21 modules; the quiet zone and the scale add up.
        for scale, border, side in ((1, 0, 21), (4, 4, 116), (3, 2, 75)):
            with self.subTest(scale=scale, border=border):
                self.assertEqual(pictures.png_info(pictures.qr_png("a", scale, border)), (side, side, "L"))

    def test_too_long_or_bad_geometry(self):
        for args in (("x" * 3000,), ("a", 0, 4), ("a", 4, -1)):
            with self.subTest(args=(args[0][:5],) + args[1:]):
                with self.assertRaises(ValueError):
                    pictures.qr_png(*args)


class PngTest(unittest.TestCase):
    def test_badges_read_back(self):
        for size in ((20, 10), (64, 64), (320, 200)):
            with self.subTest(size=size):
                self.assertEqual(pictures.png_info(pictures.badge_png(*size, (10, 20, 30))), size + ("RGB",))

    def test_damage_detected(self):
        good = pictures.badge_png(8, 8, (1, 2, 3))
        flipped = bytearray(good)
        flipped[20] ^= 0xFF  # inside the header chunk: its checksum no longer matches
        for label, data in (("checksum", bytes(flipped)), ("truncated", good[:len(good) // 2]),
                            ("not a png", b"GIF89a" + good[6:]), ("empty", b"")):
            with self.subTest(label):
                with self.assertRaises(ValueError):
                    pictures.png_info(data)
        with self.assertRaises(ValueError):
            pictures.badge_png(0, 4, (1, 2, 3))


class SampleDataTest(unittest.TestCase):
    def setUp(self):
        self.data = SampleData()

    def test_every_published_qr_code_renders(self):
        for name in self.data.qr_targets:
            with self.subTest(name=name):
                pictures.png_info(self.data.qr_png(name))
        self.assertIsNone(self.data.qr_png("no-such-code"))


if __name__ == "__main__":
    unittest.main()
