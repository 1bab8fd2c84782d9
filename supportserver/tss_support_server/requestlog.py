# SPDX-License-Identifier: GPL-3.0-or-later
"""Log of everything the server received and sent, for tests to read.

Each entry is one JSON object; the file form (--request-log) holds one per
line, written when the entry is complete.  Entries are kept in memory too
and served by GET /_control/requests, which can wait for an entry to come.
"""

import asyncio
import datetime
import json
import time

# Bodies are logged up to this size; larger ones keep their length and hash.
BODY_LIMIT = 64 * 1024


class RequestLog:
    def __init__(self, path=None):
        self._entries = []
        self._seq = 0
        self._file = open(path, "a", encoding="utf-8") if path else None
        self._changed = asyncio.Event()

    def close(self):
        if self._file:
            self._file.close()
            self._file = None

    def start(self, kind, **fields):
        """A new entry, visible at once in memory; finish() completes it."""
        self._seq += 1
        entry = {
            "seq": self._seq,
            "kind": kind,
            "time": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
            "mono_ms": int(time.monotonic() * 1000),
        }
        entry.update(fields)
        self._entries.append(entry)
        self._notify()
        return entry

    def finish(self, entry, **fields):
        entry.update(fields)
        if self._file:
            self._file.write(json.dumps(entry, ensure_ascii=False) + "\n")
            self._file.flush()
        self._notify()

    def add(self, kind, **fields):
        entry = self.start(kind, **fields)
        self.finish(entry)
        return entry

    def clear(self):
        # Sequence numbers keep counting so a reader's "since" stays valid.
        self._entries = []
        self._notify()

    def _notify(self):
        self._changed.set()
        self._changed = asyncio.Event()

    def select(self, since=0, path=None, kind=None):
        return [e for e in self._entries
                if e["seq"] > since
                and (path is None or e.get("path") == path)
                and (kind is None or e["kind"] == kind)]

    async def wait_for(self, since=0, path=None, kind=None, timeout=0.0):
        """Entries matching the filter, waiting up to timeout seconds for
        the first one to arrive."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.select(since, path, kind)
            remaining = deadline - time.monotonic()
            if found or remaining <= 0:
                return found
            try:
                await asyncio.wait_for(self._changed.wait(), remaining)
            except asyncio.TimeoutError:
                pass
