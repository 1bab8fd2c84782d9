# SPDX-License-Identifier: GPL-3.0-or-later
"""Signed queries: "uname=<name>&timestamp=<T>&sign=<hex sha-256>".

The client signs "<uname>&<signing word>&<timestamp>" after turning the text
into Latin-1, one byte per UTF-16 code unit with '?' for every unit above
U+00FF.  A character outside the Basic Multilingual Plane therefore becomes
"??" (two surrogates), not "?", and the server must hash it the same way or
every signature over such a name would fail.
"""

import hashlib
import hmac
from urllib.parse import unquote_to_bytes

DEFAULT_SIGNING_WORD = "bbveqqutmeaigexmacij"

# Every signed request carries this fixed value; the ticket post carries one
# less, so that a ticket URL can never be replayed as another request.
TIMESTAMP = "4294967295"
TICKET_TIMESTAMP = "4294967294"


def latin1_units(text):
    """Encode text as the client does before hashing it."""
    out = bytearray()
    for ch in text:
        cp = ord(ch)
        if cp <= 0xFF:
            out.append(cp)
        elif cp > 0xFFFF:
            out += b"??"
        else:
            out.append(0x3F)
    return bytes(out)


def signature(uname, timestamp, word=DEFAULT_SIGNING_WORD):
    """Lower-case hex SHA-256 of the signing text; empty for an empty timestamp."""
    if not timestamp:
        return ""
    text = uname + "&" + word + "&" + timestamp
    return hashlib.sha256(latin1_units(text)).hexdigest()


def parse_raw_query(raw):
    """Split a raw query string into an ordered dict of decoded values.

    Done by hand rather than through the web framework's parser because the
    client appends names unencoded and lets its URL class encode what must
    be: a '+' in a name stays a literal '+', which form decoding would turn
    into a blank and so break the signature.  The first occurrence of a key
    wins.  Undecodable bytes are replaced rather than rejected so that a
    wrong name still reaches the signature check and fails there.
    """
    params = {}
    if not raw:
        return params
    for piece in raw.split("&"):
        if not piece:
            continue
        key, sep, value = piece.partition("=")
        key = unquote_to_bytes(key).decode("utf-8", "replace")
        value = unquote_to_bytes(value).decode("utf-8", "replace") if sep else ""
        params.setdefault(key, value)
    return params


class SignatureCheck:
    """Outcome of checking one signed query."""

    __slots__ = ("uname", "timestamp", "sign", "valid", "code", "message")

    def __init__(self, uname, timestamp, sign, valid, code, message):
        self.uname = uname
        self.timestamp = timestamp
        self.sign = sign
        self.valid = valid
        self.code = code
        self.message = message

    def as_dict(self):
        return {
            "uname": self.uname,
            "timestamp": self.timestamp,
            "sign": self.sign,
            "sign_valid": self.valid,
        }


# Reply codes of a refused signature; anything but 1000 is failure to the client.
CODE_MISSING_PARAMS = 1002
CODE_BAD_SIGN = 1003
CODE_BAD_TIMESTAMP = 1004


def check(params, expected_timestamp, word=DEFAULT_SIGNING_WORD, strict_timestamp=True):
    """Check uname/timestamp/sign of a decoded query.

    A missing uname is refused while an empty one is accepted: the client
    legitimately signs an empty name before the account has answered.
    """
    uname = params.get("uname")
    timestamp = params.get("timestamp")
    sign = params.get("sign")
    if uname is None or timestamp is None or sign is None:
        return SignatureCheck(uname, timestamp, sign, False, CODE_MISSING_PARAMS,
                              "missing signature parameters")
    wanted = signature(uname, timestamp, word)
    # The client always writes lower-case hex, so upper case is refused too.
    if not wanted or not hmac.compare_digest(wanted.encode(), sign.encode("utf-8", "replace")):
        return SignatureCheck(uname, timestamp, sign, False, CODE_BAD_SIGN, "sign error")
    if strict_timestamp and expected_timestamp is not None and timestamp != expected_timestamp:
        return SignatureCheck(uname, timestamp, sign, True, CODE_BAD_TIMESTAMP, "timestamp error")
    return SignatureCheck(uname, timestamp, sign, True, 1000, "success")
