# SPDX-License-Identifier: GPL-3.0-or-later
import os
import shutil
import subprocess
import tempfile
import unittest

import serverfixture  # noqa: F401
from tss_support_server import png, qrencode
from tss_support_server.sampledata import SampleData


class ReedSolomonTest(unittest.TestCase):
    def test_published_example(self):
        # "HELLO WORLD" at 1-Q, the usual worked example of the standard.
        data = [32, 91, 11, 120, 209, 114, 220, 77, 67, 64, 236, 17, 236, 17, 236, 17]
        self.assertEqual(qrencode.rs_remainder(data, 10),
                         [196, 35, 39, 119, 235, 215, 231, 226, 93, 23])


class QrEncodeTest(unittest.TestCase):
    def test_version_follows_length(self):
        for length, version in ((1, 1), (14, 1), (15, 2), (26, 2), (27, 3), (106, 6)):
            with self.subTest(length=length):
                self.assertEqual(len(qrencode.encode("x" * length)), 17 + 4 * version)

    def test_too_long(self):
        with self.assertRaises(ValueError):
            qrencode.encode("x" * (qrencode.MAX_BYTES + 1))

    def test_finder_patterns_and_format_copies(self):
        m = qrencode.encode("https://chat.tarvo-os.example/agent/1001")
        n = len(m)
        for ox, oy in ((0, 0), (n - 7, 0), (0, n - 7)):
            ring = [m[oy][ox + i] for i in range(7)] + [m[oy + 6][ox + i] for i in range(7)]
            self.assertTrue(all(ring))
            self.assertTrue(m[oy + 3][ox + 3])
            self.assertFalse(m[oy + 1][ox + 1])
        # Both copies of the 15 format bits must agree, or readers reject it.
        first = [m[i][8] for i in range(6)] + [m[7][8], m[8][8], m[8][7]] + [m[8][14 - i] for i in range(9, 15)]
        second = [m[8][n - 1 - i] for i in range(8)] + [m[n - 15 + i][8] for i in range(8, 15)]
        self.assertEqual(first, second)
        self.assertTrue(m[n - 8][8])  # the dark module

    @unittest.skipUnless(shutil.which("zbarimg"), "zbarimg (zbar-tools) not installed")
    def test_scans_back(self):
        texts = ["a", "https://help.tarvo-os.example/zh-cn/more?x=1&y=2", "\u5ba2\u670d \u00c4", "z" * 100]
        with tempfile.TemporaryDirectory() as tmp:
            for text in texts:
                with self.subTest(text=text):
                    path = os.path.join(tmp, "q.png")
                    with open(path, "wb") as fh:
                        fh.write(png.from_matrix(qrencode.encode(text)))
                    out = subprocess.run(["zbarimg", "-q", "--raw", path], capture_output=True)
                    self.assertEqual(out.stdout.decode("utf-8").rstrip("\n"), text)


class PngTest(unittest.TestCase):
    def test_written_pictures_read_back(self):
        cases = [
            ("qr", png.from_matrix([[True, False], [False, True]], scale=3, border=1), (12, 12, 0)),
            ("badge", png.badge(20, 10, (10, 20, 30)), (20, 10, 2)),
        ]
        for label, data, info in cases:
            with self.subTest(label):
                self.assertEqual(png.decode_info(data), info)

    def test_damage_detected(self):
        data = bytearray(png.badge(8, 8, (1, 2, 3)))
        data[20] ^= 0xFF
        with self.assertRaises(ValueError):
            png.decode_info(bytes(data))
        with self.assertRaises(ValueError):
            png.encode(2, 2, [b"\x00\x00"])


class SampleDataTest(unittest.TestCase):
    def setUp(self):
        self.data = SampleData()

    def test_every_published_qr_code_renders(self):
        for name in self.data.qr_targets:
            with self.subTest(name=name):
                png.decode_info(self.data.qr_png(name))
        self.assertIsNone(self.data.qr_png("no-such-code"))


if __name__ == "__main__":
    unittest.main()
