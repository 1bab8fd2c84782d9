# SPDX-License-Identifier: GPL-3.0-or-later
"""Ticket posts stored on disk and chat file uploads served back."""

import os
import time
import tempfile
import unittest
import urllib.parse

from serverfixture import TICKET_TS, Server, ServerTestCase, sha256, signed_query

TICKER = b'{ "content": "The screen stays black after resume.<hr><b>\\u672c\\u673a</b>: 25<br/>", "creator_email": "alice@example.org", "subject": "Black screen" }'
CATEGORY = '{ "block": "Velka Notebooks", "item": "Display and Graphics", "system": "Hardware" }'.encode()
PICTURE = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 40
LOGZIP = b"PK\x03\x04" + os.urandom(3000)


def ticket_parts(*files):
    return [("ticker", TICKER, None, None), ("category", CATEGORY, None, None)] + [
        ("uploadfiles", data, name, "image/jpeg") for name, data in files]


class TicketTest(ServerTestCase):
    def post(self, parts, timestamp=TICKET_TS, uname="oattoken"):
        return self.server.post_multipart("/api/createticker", parts, uname=uname, timestamp=timestamp).json()

    def test_ticket_stored_with_parts_in_order(self):
        obj = self.post(ticket_parts(("screen.jpg", PICTURE), ("user_report_log.zip", LOGZIP)))
        self.assertEqual(obj["code"], 1000)
        ticket_id = obj["ticket_id"]
        self.assertIsInstance(ticket_id, int)
        self.assertGreater(ticket_id, 0)
        status, meta = self.server.control("/tickets/%d" % ticket_id)
        self.assertEqual(status, 200)
        self.assertEqual(meta["ticker"]["subject"], "Black screen")
        self.assertEqual(meta["ticker_text"].encode(), TICKER)
        self.assertEqual(meta["category"]["system"], "Hardware")
        self.assertEqual(meta["uname"], "oattoken")
        self.assertEqual([(p["name"], p["filename"], p["content_type"]) for p in meta["parts"]],
                         [("ticker", None, None), ("category", None, None),
                          ("uploadfiles", "screen.jpg", "image/jpeg"),
                          ("uploadfiles", "user_report_log.zip", "image/jpeg")])
        for part, data in zip(meta["attachments"], (PICTURE, LOGZIP)):
            with open(os.path.join(meta["folder"], "files", part["stored_as"]), "rb") as fh:
                self.assertEqual(fh.read(), data)
            self.assertEqual(part["sha256"], sha256(data))
        entry = self.server.requests(path="/api/createticker")[-1]
        self.assertEqual(entry["ticket_id"], ticket_id)
        self.assertEqual(entry["timestamp"], TICKET_TS)
        self.assertEqual(len(entry["parts"]), 4)

    def test_ticket_without_attachments_and_ids_increase(self):
        first = self.post(ticket_parts())["ticket_id"]
        second = self.post(ticket_parts())["ticket_id"]
        self.assertEqual(second, first + 1)

    def test_refused_tickets_leave_nothing(self):
        tickets = os.path.join(self.server.data_dir, "tickets")
        before = sorted(os.listdir(tickets)) if os.path.isdir(tickets) else []
        cases = [
            ("no ticker", [("category", CATEGORY, None, None)], TICKET_TS, 1002),
            ("ticker not JSON", [("ticker", b"subject=x", None, None), ("category", CATEGORY, None, None)], TICKET_TS, 1002),
            ("ordinary timestamp", ticket_parts(), "4294967295", 1004),
        ]
        for label, parts, ts, code in cases:
            with self.subTest(label):
                self.assertEqual(self.post(parts, timestamp=ts)["code"], code)
        not_multipart = self.server.request("POST", "/api/createticker?" + signed_query("", TICKET_TS),
                                            body=b"{}", content_type="application/json").json()
        self.assertEqual(not_multipart["code"], 1002)
        after = sorted(os.listdir(tickets)) if os.path.isdir(tickets) else []
        self.assertEqual(before, after)

    def test_hostile_file_names_stay_inside(self):
        long_name = "\u622a" * 200 + ".png"
        obj = self.post(ticket_parts(("../../escape.jpg", b"x"), ("..", b"y"), ("/etc/name.png", b"z"),
                                     (long_name, b"w")))
        status, meta = self.server.control("/tickets/%d" % obj["ticket_id"])
        stored = [p["stored_as"] for p in meta["attachments"]]
        self.assertEqual(stored, ["03-escape.jpg", "04-attachment", "05-name.png", "06-" + "\u622a" * 50])
        self.assertEqual(meta["attachments"][3]["filename"], long_name)
        self.assertEqual(sorted(os.listdir(os.path.join(meta["folder"], "files"))), stored)
        # A control character in the part header: depending on how strict the
        # installed HTTP parser is, the header is refused as unreadable, or the
        # part is stored under a name without the control character.
        obj = self.post(ticket_parts(("a\x01b.png", b"z")))
        self.assertIn(obj["code"], (1000, 1002))
        if obj["code"] == 1000:
            status, meta = self.server.control("/tickets/%d" % obj["ticket_id"])
            self.assertEqual(meta["attachments"][0]["stored_as"], "03-ab.png")

    def test_failure_code_stores_nothing(self):
        good = self.post(ticket_parts())["ticket_id"]
        self.server.faults(routes={"/api/createticker": {"code": 1001, "count": 1}})
        obj = self.post(ticket_parts())
        self.assertEqual((obj["code"], obj["ticket_id"]), (1001, 0))
        self.assertEqual(self.post(ticket_parts())["ticket_id"], good + 1)


class TicketBoundsTest(ServerTestCase):
    """A ticket takes what the client sends at most: four attachments and the
    log archive, 10 MiB each."""

    MIB = 1024 * 1024

    def post(self, parts):
        return self.server.post_multipart("/api/createticker", parts, uname="oattoken", timestamp=TICKET_TS).json()

    def stored_tickets(self):
        tickets = os.path.join(self.server.data_dir, "tickets")
        return sorted(os.listdir(tickets)) if os.path.isdir(tickets) else []

    def test_bounds(self):
        big = b"\0" * (10 * self.MIB)
        cases = [
            ("five files", ticket_parts(*[("f%d.jpg" % i, b"x") for i in range(5)]), 1000),
            ("a file of exactly 10 MiB", ticket_parts(("big.jpg", big)), 1000),
            ("six files", ticket_parts(*[("f%d.jpg" % i, b"x") for i in range(6)]), 1002),
            ("a file one byte over 10 MiB", ticket_parts(("big.jpg", big + b"!")), 1002),
            ("a field over 1 MiB", [("ticker", b" " * (self.MIB + 1) + b"{}", None, None),
                                    ("category", CATEGORY, None, None)], 1002),
            ("too many parts", ticket_parts() + [("extra", b"x", None, None)] * 20, 1002),
        ]
        for label, parts, code in cases:
            with self.subTest(label):
                before = self.stored_tickets()
                obj = self.post(parts)
                self.assertEqual(obj["code"], code, obj)
                if code != 1000:
                    self.assertEqual(obj["message"], "upload too large")
                    self.assertEqual(self.stored_tickets(), before)


class TicketPersistenceTest(unittest.TestCase):
    def test_ids_continue_after_restart(self):
        with tempfile.TemporaryDirectory() as data_dir:
            ids = []
            for _ in range(2):
                server = Server(data_dir=data_dir)
                try:
                    reply = server.post_multipart("/api/createticker", ticket_parts(), timestamp=TICKET_TS)
                    ids.append(reply.json()["ticket_id"])
                finally:
                    server.stop()
            self.assertEqual(ids[1], ids[0] + 1)


class ChatUploadTest(ServerTestCase):
    def test_upload_and_download(self):
        s = self.server
        for name, data in (("photo.png", PICTURE), ("report 2024 \u62a5\u544a.txt", b"hello\n")):
            with self.subTest(name=name):
                obj = s.post_multipart("/im/v1/uploadfile", [
                    ("uploadfile", data, name, None),
                    ("message_id", b"7f1c2d3e-0000-4000-8000-000000000001", None, "text/plain")],
                    uname="oattoken").json()
                self.assertEqual(obj["code"], 1000)
                self.assertEqual(obj["filename"], name)
                self.assertEqual(obj["filesize"], len(data))
                self.assertEqual(obj["message_id"], "7f1c2d3e-0000-4000-8000-000000000001")
                # The client builds <base>/im/v1/dl + "/" + fileurl + filename.
                url = "/im/v1/dl" + "/" + obj["fileurl"] + urllib.parse.quote(obj["filename"])
                reply = s.get(url)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.body, data)

    def upload(self, parts):
        return self.server.post_multipart("/im/v1/uploadfile", parts, uname="oattoken").json()

    def test_upload_bounds_leave_nothing(self):
        uploads = os.path.join(self.server.data_dir, "uploads")
        before = sorted(os.listdir(uploads)) if os.path.isdir(uploads) else []
        msg = ("message_id", b"m1", None, "text/plain")
        for label, parts in (
                ("file one byte over 10 MiB", [("uploadfile", b"\0" * (10 * 1024 * 1024 + 1), "a.bin", None), msg]),
                ("two files", [("uploadfile", b"a", "a.txt", None), ("uploadfile", b"b", "b.txt", None), msg])):
            with self.subTest(label):
                obj = self.upload(parts)
                self.assertEqual((obj["code"], obj["message"]), (1002, "upload too large"))
                after = sorted(os.listdir(uploads)) if os.path.isdir(uploads) else []
                self.assertEqual(after, before)

    def test_downloads_are_passive_attachments(self):
        cases = [
            ("page.html", b"<script>alert(1)</script>", "text/html", "application/octet-stream"),
            ("pic.svg", b"<svg onload='x()'/>", "image/svg+xml", "application/octet-stream"),
            ("photo.png", PICTURE, "image/png", "image/png"),
            ("no type.bin", b"\0\1", None, "application/octet-stream"),
        ]
        for name, data, uploaded_type, served_type in cases:
            with self.subTest(name):
                obj = self.upload([("uploadfile", data, name, uploaded_type),
                                   ("message_id", b"m2", None, "text/plain")])
                self.assertEqual(obj["code"], 1000)
                reply = self.server.get("/im/v1/dl/" + obj["fileurl"] + urllib.parse.quote(name))
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.body, data)
                self.assertEqual(reply.headers["Content-Type"], served_type)
                self.assertEqual(reply.headers["X-Content-Type-Options"], "nosniff")
                self.assertEqual(reply.headers["Content-Disposition"],
                                 "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))
        sample = self.server.get("/im/v1/dl/sample/screenshot.png")
        self.assertEqual(sample.headers["X-Content-Type-Options"], "nosniff")
        self.assertTrue(sample.headers["Content-Disposition"].startswith("attachment"))

    def test_upload_without_file_part(self):
        obj = self.server.post_multipart("/im/v1/uploadfile", [("message_id", b"x", None, "text/plain")]).json()
        self.assertEqual(obj["code"], 1002)

    def test_sample_downloads_and_unknown_keys(self):
        s = self.server
        self.assertEqual(s.get("/im/v1/dl/sample/screenshot.png").status, 200)
        self.assertIn(b"Tarvo setup guide", s.get("/im/v1/dl/sample/tarvo-setup-guide.txt").body)
        self.assertEqual(s.get("/im/v1/dl/0123456789abcdef/x.txt").status, 404)
        self.assertEqual(s.get("/im/v1/dl/sample/other.bin").status, 404)


if __name__ == "__main__":
    unittest.main()


class TicketFaultTest(ServerTestCase):
    """The faults a ticket post meets: stored then cut off, cut off while the
    body is still coming, answered late, and ids beyond 2^24."""

    def post(self, parts):
        return self.server.post_multipart("/api/createticker", parts, uname="oattoken", timestamp=TICKET_TS)

    def stored(self):
        return self.server.control("/tickets")[1]

    def test_cut_off_connections(self):
        big = ("big.jpg", b"\xff" * (2 << 20))
        cases = [
            ("stored, then dropped", {"drop_after_handler": True}, ticket_parts(), 1, "handled, then dropped"),
            ("dropped mid-body", {"drop_after_bytes": 65536}, ticket_parts(big), 0, "dropped mid-body"),
        ]
        for label, rule, parts, stored, outcome in cases:
            with self.subTest(label):
                before = self.stored()
                self.server.faults(routes={"/api/createticker": dict(rule, count=1)})
                with self.assertRaises(Exception):
                    self.post(parts)
                entry = self.server.requests(path="/api/createticker", wait_ms=2000)[-1]
                self.assertEqual(entry["outcome"], outcome)
                self.assertEqual(len(self.stored()) - len(before), stored)

    def test_late_answer_and_large_id(self):
        self.server.faults(ticket_id_floor=16777217,
                           routes={"/api/createticker": {"answer_delay_ms": 300, "count": 1}})
        started = time.monotonic()
        obj = self.post(ticket_parts()).json()
        self.assertGreaterEqual(time.monotonic() - started, 0.28)
        self.assertEqual(obj["ticket_id"], 16777217)
        self.assertIn(16777217, self.stored())
        self.assertEqual(self.post(ticket_parts()).json()["ticket_id"], 16777218)
