# SPDX-License-Identifier: GPL-3.0-or-later
"""Sample support data: device tree, agents, service addresses, robot texts
and the pictures the server draws itself."""

import json
import os

from . import pictures

DATA_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

# The six display languages of the device tree, as the client names them.
LANGUAGES = ("zh-CN", "zh-TW", "zh-HK", "en-US", "ug-CN", "bo-CN")
DEFAULT_LANGUAGE = "en-US"


def match_language(tag):
    """Map one language tag (a query value or an Accept-Language entry) to
    one of LANGUAGES, or None.  "zh" alone means simplified Chinese, a
    Traditional script tag without region means Taiwan."""
    tag = tag.strip().split(";")[0].strip().replace("_", "-")
    if not tag or tag == "*":
        return None
    low = tag.lower()
    for lang in LANGUAGES:
        if low == lang.lower():
            return lang
    if low in ("zh", "zh-hans", "zh-sg") or low.startswith("zh-hans-"):
        return "zh-CN"
    if low in ("zh-hant", "zh-hant-tw"):
        return "zh-TW"
    if low in ("zh-mo", "zh-hant-hk", "zh-hant-mo"):
        return "zh-HK"
    head = low.split("-")[0]
    return {"en": "en-US", "ug": "ug-CN", "bo": "bo-CN"}.get(head)


def pick_language(query_lang, fixed_lang, accept_language):
    """Query "lang" first, then the server's fixed language, then the
    client's Accept-Language header, then English."""
    if query_lang:
        found = match_language(query_lang)
        if found:
            return found
    if fixed_lang:
        return fixed_lang
    for item in (accept_language or "").split(","):
        found = match_language(item)
        if found:
            return found
    return DEFAULT_LANGUAGE


def expand_base(value, base):
    """Copy of value with every "{base}" in its strings replaced, so that
    image links always point back at whichever address the client used."""
    if isinstance(value, str):
        return value.replace("{base}", base)
    if isinstance(value, list):
        return [expand_base(v, base) for v in value]
    if isinstance(value, dict):
        return {k: expand_base(v, base) for k, v in value.items()}
    return value


def _load(path):
    with open(path, encoding="utf-8") as fh:
        return json.load(fh)


class SampleData:
    def __init__(self, data_dir=DATA_DIR, device_tree=None, agents=None):
        self.device_tree = _load(device_tree or os.path.join(data_dir, "devicetree.json"))
        self.agents = _load(agents or os.path.join(data_dir, "agents.json"))
        self.service_urls = _load(os.path.join(data_dir, "serviceurls.json"))
        self.robot = _load(os.path.join(data_dir, "robot.json"))
        self.qr_targets = _load(os.path.join(data_dir, "qrcodes.json"))
        if not isinstance(self.device_tree, dict) or not isinstance(self.agents, list):
            raise ValueError("device tree must be an object and agents an array")
        self._png_cache = {}

    # -- lookups -----------------------------------------------------------

    def agent(self, agent_id):
        for a in self.agents:
            if isinstance(a, dict) and a.get("id") == agent_id:
                return a
        return None

    def robot_texts(self, lang):
        if lang in self.robot:
            return self.robot[lang]
        # Robot answers exist in two languages; Chinese-script and regional
        # languages of the distribution's home market fall back to Chinese.
        if lang in ("zh-TW", "zh-HK", "ug-CN", "bo-CN") and "zh-CN" in self.robot:
            return self.robot["zh-CN"]
        return self.robot[DEFAULT_LANGUAGE]

    def service_url(self, lang):
        return self.service_urls.get(lang) or self.service_urls[DEFAULT_LANGUAGE]

    def leaves(self):
        """(path names per language, leaf object) of every leaf, in file order."""
        for top in self.device_tree.get("max_categories", []):
            if not isinstance(top, dict):
                continue
            for mid in top.get("mid_cateories", []):
                if not isinstance(mid, dict):
                    continue
                for leaf in mid.get("min_cateories", []):
                    if isinstance(leaf, dict):
                        yield (top, mid, leaf)

    def find_agent_for(self, request):
        """Agent record for an agent-info request: {"agent_id": n} or
        {"id": n}, or {"category": "<top>-<middle>-<leaf>"} in any of the
        display languages, or {"system", "block", "item"} as the
        consultation form names them."""
        if not isinstance(request, dict):
            return None
        for key in ("agent_id", "id"):
            value = request.get(key)
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                return self.agent(int(value))
            if isinstance(value, str) and value.strip().isdigit():
                return self.agent(int(value.strip()))
        path = request.get("category")
        if not isinstance(path, str):
            parts = [request.get(k) for k in ("system", "block", "item")]
            path = "-".join(parts) if all(isinstance(p, str) for p in parts) else None
        if not path:
            return None
        for top, mid, leaf in self.leaves():
            for member in ("name", "tname", "hname", "ename", "wname", "zname"):
                names = (top.get(member), mid.get(member), leaf.get(member))
                if all(isinstance(n, str) for n in names) and "-".join(names) == path:
                    return self.agent(leaf.get("agent_id"))
        return None

    # -- pictures ----------------------------------------------------------

    def qr_png(self, name):
        """QR picture for a published code name, or None."""
        target = self.qr_targets.get(name)
        if target is None:
            return None
        key = ("qr", name)
        if key not in self._png_cache:
            self._png_cache[key] = pictures.qr_png(target, scale=4, border=4)
        return self._png_cache[key]

    def badge_png(self, name):
        """Robot logo, agent and user avatars, sample chat picture."""
        palette = {
            "robot-logo": ((40, 120, 220), 64, 64),
            "user": ((90, 90, 110), 64, 64),
            "screenshot": ((30, 150, 110), 320, 200),
        }
        if name.startswith("agent-") and name[6:].isdigit() and self.agent(int(name[6:])):
            seed = int(name[6:])
            look = (((seed * 37) % 160 + 40, (seed * 91) % 160 + 40, (seed * 53) % 160 + 40), 64, 64)
        else:
            look = palette.get(name)
        if look is None:
            return None
        key = ("badge", name)
        if key not in self._png_cache:
            colour, w, h = look
            self._png_cache[key] = pictures.badge_png(w, h, colour, initials_seed=len(name))
        return self._png_cache[key]

    def tree_for(self, base):
        return expand_base(self.device_tree, base)

    def agents_for(self, base):
        return expand_base(self.agents, base)
