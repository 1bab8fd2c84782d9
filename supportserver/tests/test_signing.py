# SPDX-License-Identifier: GPL-3.0-or-later
import hashlib
import unittest

import serverfixture  # noqa: F401  (puts the package on the path)
from tss_support_server import signing


class SignatureTest(unittest.TestCase):
    def test_empty_name_signs_text_starting_with_separator(self):
        expected = hashlib.sha256(b"&bbveqqutmeaigexmacij&4294967295").hexdigest()
        self.assertEqual(signing.signature("", "4294967295"), expected)

    def test_empty_timestamp_gives_empty_signature(self):
        self.assertEqual(signing.signature("alice", ""), "")

    def test_latin1_units_like_the_client(self):
        cases = [
            ("ascii", "alice", b"alice"),
            ("latin-1 letter kept as one byte", "jos\u00e9", b"jos\xe9"),
            ("CJK becomes one question mark", "\u5ba2\u670d", b"??"),
            ("outside the BMP becomes two", "a\U0001F600b", b"a??b"),
            ("upper boundary of Latin-1", "\u00ff\u0100", b"\xff?"),
        ]
        for label, text, raw in cases:
            with self.subTest(label):
                self.assertEqual(signing.latin1_units(text), raw)
                self.assertEqual(signing.signature(text, "1"),
                                 hashlib.sha256(raw + b"&bbveqqutmeaigexmacij&1").hexdigest())

    def test_other_signing_word(self):
        self.assertEqual(signing.signature("u", "7", "abcdefghijklmnopqrst"),
                         hashlib.sha256(b"u&abcdefghijklmnopqrst&7").hexdigest())


class QueryParsingTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("empty", "", {}),
            ("plus stays literal", "uname=a+b&x=1", {"uname": "a+b", "x": "1"}),
            ("utf-8 percent decoding", "uname=%E5%AE%A2%20x", {"uname": "\u5ba2 x"}),
            ("first occurrence wins", "a=1&a=2", {"a": "1"}),
            ("key without value", "uname&b=", {"uname": "", "b": ""}),
            ("empty pieces skipped", "&&a=1&", {"a": "1"}),
            ("bad utf-8 replaced", "u=%FF", {"u": "\ufffd"}),
        ]
        for label, raw, expected in cases:
            with self.subTest(label):
                self.assertEqual(signing.parse_raw_query(raw), expected)


class CheckTest(unittest.TestCase):
    def params(self, uname="alice", ts="4294967295", sign=None):
        return {"uname": uname, "timestamp": ts,
                "sign": signing.signature(uname, ts) if sign is None else sign}

    def test_cases(self):
        good = signing.signature("alice", "4294967295")
        cases = [
            ("valid", self.params(), "4294967295", True, 1000),
            ("valid with empty name", self.params(uname=""), "4294967295", True, 1000),
            ("wrong signature", self.params(sign="0" * 64), "4294967295", False, signing.CODE_BAD_SIGN),
            ("upper-case hex refused", self.params(sign=good.upper()), "4294967295", False, signing.CODE_BAD_SIGN),
            ("signature of another name", self.params(sign=signing.signature("bob", "4294967295")),
             "4294967295", False, signing.CODE_BAD_SIGN),
            ("non-ascii garbage in sign", self.params(sign="\u00e9" * 64), "4294967295", False, signing.CODE_BAD_SIGN),
            ("missing sign", {"uname": "a", "timestamp": "1"}, "1", False, signing.CODE_MISSING_PARAMS),
            ("missing uname", {"timestamp": "1", "sign": "x"}, "1", False, signing.CODE_MISSING_PARAMS),
            ("empty timestamp", self.params(ts="", sign=""), "4294967295", False, signing.CODE_BAD_SIGN),
            ("ticket timestamp on an ordinary route", self.params(ts="4294967294"), "4294967295",
             True, signing.CODE_BAD_TIMESTAMP),
            ("ticket timestamp on the ticket route", self.params(ts="4294967294"), "4294967294", True, 1000),
        ]
        for label, params, expected_ts, valid, code in cases:
            with self.subTest(label):
                result = signing.check(params, expected_ts)
                self.assertEqual((result.valid, result.code), (valid, code))

    def test_lenient_timestamp(self):
        result = signing.check(self.params(ts="12345"), "4294967295", strict_timestamp=False)
        self.assertEqual(result.code, 1000)


if __name__ == "__main__":
    unittest.main()
