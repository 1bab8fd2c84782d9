# SPDX-License-Identifier: GPL-3.0-or-later
"""Small QR code encoder (byte mode, error correction level M, versions 1
to 6, that is up to 106 bytes).  Enough for the contact links the server
publishes, and it keeps the QR pictures real: a phone can scan them."""

# (data codewords per block, number of blocks, EC codewords per block) at level M
_BLOCKS = {
    1: (16, 1, 10),
    2: (28, 1, 16),
    3: (44, 1, 26),
    4: (32, 2, 18),
    5: (43, 2, 24),
    6: (27, 4, 16),
}
_ALIGN = {1: [], 2: [6, 18], 3: [6, 22], 4: [6, 26], 5: [6, 30], 6: [6, 34]}
MAX_BYTES = 106

# GF(256) over x^8 + x^4 + x^3 + x^2 + 1
_EXP = [0] * 512
_LOG = [0] * 256
_v = 1
for _i in range(255):
    _EXP[_i] = _v
    _LOG[_v] = _i
    _v <<= 1
    if _v & 0x100:
        _v ^= 0x11D
for _i in range(255, 512):
    _EXP[_i] = _EXP[_i - 255]


def _gf_mul(a, b):
    if a == 0 or b == 0:
        return 0
    return _EXP[_LOG[a] + _LOG[b]]


def _generator(degree):
    poly = [1]
    for i in range(degree):
        nxt = [0] * (len(poly) + 1)
        for j, c in enumerate(poly):
            nxt[j] ^= c
            nxt[j + 1] ^= _gf_mul(c, _EXP[i])
        poly = nxt
    return poly


def rs_remainder(data, degree):
    """Reed-Solomon error-correction codewords of `data`."""
    gen = _generator(degree)
    rem = list(data) + [0] * degree
    for i in range(len(data)):
        factor = rem[i]
        if factor:
            for j in range(1, len(gen)):
                rem[i + j] ^= _gf_mul(gen[j], factor)
    return rem[len(data):]


def _codewords(payload, version):
    per_block, blocks, ec_len = _BLOCKS[version]
    capacity = per_block * blocks
    bits = []

    def put(value, length):
        bits.extend((value >> (length - 1 - i)) & 1 for i in range(length))

    put(0b0100, 4)
    put(len(payload), 8)
    for b in payload:
        put(b, 8)
    put(0, min(4, capacity * 8 - len(bits)))
    while len(bits) % 8:
        bits.append(0)
    data = [int("".join(map(str, bits[i:i + 8])), 2) for i in range(0, len(bits), 8)]
    pad = 0xEC
    while len(data) < capacity:
        data.append(pad)
        pad ^= 0xEC ^ 0x11
    split = [data[i * per_block:(i + 1) * per_block] for i in range(blocks)]
    ecc = [rs_remainder(block, ec_len) for block in split]
    out = []
    for i in range(per_block):
        out.extend(block[i] for block in split)
    for i in range(ec_len):
        out.extend(block[i] for block in ecc)
    return out


def _format_bits(mask):
    data = (0 << 3) | mask  # level M has the indicator 00
    rem = data
    for _ in range(10):
        rem = (rem << 1) ^ ((rem >> 9) * 0x537)
    return ((data << 10) | rem) ^ 0x5412


def _mask_test(mask, x, y):
    return [
        (x + y) % 2 == 0,
        y % 2 == 0,
        x % 3 == 0,
        (x + y) % 3 == 0,
        (x // 3 + y // 2) % 2 == 0,
        x * y % 2 + x * y % 3 == 0,
        (x * y % 2 + x * y % 3) % 2 == 0,
        ((x + y) % 2 + x * y % 3) % 2 == 0,
    ][mask]


class _Symbol:
    def __init__(self, version):
        self.size = version * 4 + 17
        n = self.size
        self.dark = [[False] * n for _ in range(n)]
        self.function = [[False] * n for _ in range(n)]
        self._draw_function_patterns(version)

    def set_function(self, x, y, dark):
        self.dark[y][x] = dark
        self.function[y][x] = True

    def _draw_function_patterns(self, version):
        n = self.size
        for i in range(n):
            self.set_function(6, i, i % 2 == 0)
            self.set_function(i, 6, i % 2 == 0)
        for cx, cy in ((3, 3), (n - 4, 3), (3, n - 4)):
            for dy in range(-4, 5):
                for dx in range(-4, 5):
                    x, y = cx + dx, cy + dy
                    if 0 <= x < n and 0 <= y < n:
                        dist = max(abs(dx), abs(dy))
                        self.set_function(x, y, dist not in (2, 4))
        pos = _ALIGN[version]
        for i, ax in enumerate(pos):
            for j, ay in enumerate(pos):
                if (i == 0 and j == 0) or (i == 0 and j == len(pos) - 1) or (i == len(pos) - 1 and j == 0):
                    continue
                for dy in range(-2, 3):
                    for dx in range(-2, 3):
                        self.set_function(ax + dx, ay + dy, max(abs(dx), abs(dy)) != 1)
        self.draw_format(0)

    def draw_format(self, mask):
        n = self.size
        bits = _format_bits(mask)

        def bit(i):
            return (bits >> i) & 1 == 1

        for i in range(6):
            self.set_function(8, i, bit(i))
        self.set_function(8, 7, bit(6))
        self.set_function(8, 8, bit(7))
        self.set_function(7, 8, bit(8))
        for i in range(9, 15):
            self.set_function(14 - i, 8, bit(i))
        for i in range(8):
            self.set_function(n - 1 - i, 8, bit(i))
        for i in range(8, 15):
            self.set_function(8, n - 15 + i, bit(i))
        self.set_function(8, n - 8, True)

    def place(self, codewords):
        n = self.size
        total = len(codewords) * 8
        i = 0
        right = n - 1
        while right >= 1:
            if right == 6:
                right = 5
            for vert in range(n):
                for j in range(2):
                    x = right - j
                    upward = ((right + 1) & 2) == 0
                    y = n - 1 - vert if upward else vert
                    if not self.function[y][x] and i < total:
                        self.dark[y][x] = (codewords[i >> 3] >> (7 - (i & 7))) & 1 == 1
                        i += 1
            right -= 2

    def apply_mask(self, mask):
        for y in range(self.size):
            for x in range(self.size):
                if not self.function[y][x] and _mask_test(mask, x, y):
                    self.dark[y][x] = not self.dark[y][x]

    def penalty(self):
        n = self.size
        m = self.dark
        score = 0
        lines = [row for row in m] + [[m[y][x] for y in range(n)] for x in range(n)]
        finder_like = ([True, False, True, True, True, False, True, False, False, False, False],
                       [False, False, False, False, True, False, True, True, True, False, True])
        for line in lines:
            run, prev = 0, None
            for v in line:
                if v == prev:
                    run += 1
                else:
                    if run >= 5:
                        score += run - 2
                    run, prev = 1, v
            if run >= 5:
                score += run - 2
            for k in range(n - 10):
                if line[k:k + 11] in finder_like:
                    score += 40
        for y in range(n - 1):
            for x in range(n - 1):
                v = m[y][x]
                if v == m[y][x + 1] == m[y + 1][x] == m[y + 1][x + 1]:
                    score += 3
        darks = sum(v for row in m for v in row)
        score += (abs(darks * 20 - n * n * 10) // (n * n)) * 10
        return score


def encode(text):
    """Module matrix (list of rows of bools) for text, UTF-8 encoded."""
    payload = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    version = next((v for v in sorted(_BLOCKS)
                    if len(payload) <= _BLOCKS[v][0] * _BLOCKS[v][1] - 2), None)
    if version is None:
        raise ValueError("text too long for a QR code of this encoder (max %d bytes)" % MAX_BYTES)
    codewords = _codewords(payload, version)
    best = None
    for mask in range(8):
        sym = _Symbol(version)
        sym.place(codewords)
        sym.apply_mask(mask)
        sym.draw_format(mask)
        score = sym.penalty()
        if best is None or score < best[0]:
            best = (score, sym)
    return best[1].dark
