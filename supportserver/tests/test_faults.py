# SPDX-License-Identifier: GPL-3.0-or-later
"""Reply faults chosen per path, the fault control itself and the silent
listener."""

import json
import socket
import time
import unittest
import urllib.error

from serverfixture import Server, ServerTestCase, signed_query
from tss_support_server import pictures


class RouteFaultTest(ServerTestCase):
    def test_reply_rewrites(self):
        agents = "/api/agents?" + signed_query("")
        cases = [
            ("ping 404", "/api/ping", {"status": 404}, 404, None, lambda b: None),
            ("ping 200 empty", "/api/ping", {"body": "empty"}, 200, None, lambda b: self.assertEqual(b, b"")),
            ("failure code", agents, {"code": 1001}, 200, (1001, "error"), None),
            ("code and message", "/api/serviceUrl?" + signed_query(""), {"code": 2001, "message": "busy"}, 200, (2001, "busy"), None),
            ("non-JSON body", agents, {"body": "nonjson"}, 200, None, lambda b: self.assertRaises(ValueError, json.loads, b)),
            ("picture body", agents, {"body": "png"}, 200, None, lambda b: pictures.png_info(b)),
            ("raw body", agents, {"body": "raw", "raw": "{\"code\": 1000}", "content_type": "application/json"}, 200,
             (1000, None), None),
            ("server error with JSON", agents, {"status": 500}, 500, (1000, "success"), None),
        ]
        for label, path, rule, status, code, check in cases:
            with self.subTest(label):
                route = path.split("?")[0]
                self.server.faults(routes={route: rule})
                reply = self.server.get(path)
                self.assertEqual(reply.status, status)
                if code is not None:
                    obj = reply.json()
                    self.assertEqual(obj["code"], code[0])
                    if code[1] is not None:
                        self.assertEqual(obj["message"], code[1])
                if check is not None:
                    check(reply.body)
                entry = self.server.requests(path=route)[-1]
                self.assertEqual(entry["fault"], rule)
                self.server.faults(routes={route: None})

    def test_turn_agent_reply_code_through_rule(self):
        self.server.faults(routes={"/im/v1/turn_agent": {"code": 2001, "message": "busy"}})
        obj = self.server.signed_post("/im/v1/turn_agent", {"customer_token": "t"}).json()
        self.assertEqual((obj["code"], obj["message"]), (2001, "busy"))

    def test_slow_and_silent_ping(self):
        self.server.faults(routes={"/api/ping": {"delay_ms": 400}})
        started = time.monotonic()
        self.assertEqual(self.server.get("/api/ping").status, 200)
        self.assertGreaterEqual(time.monotonic() - started, 0.38)
        self.server.faults(routes={"/api/ping": {"hang": True}})
        with self.assertRaises((TimeoutError, socket.timeout, urllib.error.URLError)):
            self.server.get("/api/ping", timeout=0.5)
        entries = self.server.requests(path="/api/ping", wait_ms=2000)
        self.assertEqual(entries[-1]["fault"], {"hang": True})

    def test_dropped_connection(self):
        self.server.faults(routes={"/api/agents": {"drop": True}})
        with self.assertRaises((ConnectionError, urllib.error.URLError, http_client_errors())):
            self.server.signed_get("/api/agents")
        self.assertEqual(self.server.signed_get("/api/serviceUrl").json()["code"], 1000)

    def test_counted_and_wildcard_rules(self):
        s = self.server
        s.faults(routes={"/api/agents": {"code": 1001, "count": 2}})
        codes = [s.signed_get("/api/agents").json()["code"] for _ in range(3)]
        self.assertEqual(codes, [1001, 1001, 1000])
        self.assertNotIn("/api/agents", s.control("/faults")[1]["routes"])
        s.faults(routes={"*": {"code": 1009}})
        self.assertEqual(s.signed_get("/api/serviceUrl").json()["code"], 1009)
        self.assertEqual(s.get("/api/ping").json()["code"], 1009)

    def test_bad_switches_refused_and_state_kept(self):
        before = self.server.control("/faults")[1]
        bad = [
            {"no_such_switch": 1},
            {"turn_agent": "maybe"},
            {"ack_delay_ms": -1},
            {"ack_drop": "yes"},
            {"routes": {"/api/ping": {"body": "weird"}}},
            {"routes": {"/api/ping": {"status": 99}}},
            {"routes": {"/api/ping": {"colour": "red"}}},
            {"routes": {"/api/ping": {"count": 0}}},
            {"ack_drop_ids": "abc"},
            ["not", "an", "object"],
        ]
        for body in bad:
            with self.subTest(body=body):
                status, reply = self.server.control("/faults", body)
                self.assertEqual(status, 400)
                self.assertIn("error", reply)
        self.assertEqual(self.server.control("/faults")[1], before)
        status, _ = self.server.request("POST", "/_control/faults", body=b"{", content_type="application/json"), None
        self.assertEqual(status.status, 400)

    def test_reset_clears_log_and_faults(self):
        s = self.server
        s.faults(turn_agent="busy", routes={"/api/ping": {"status": 404}})
        s.get("/api/ping")
        last = s.requests()[-1]["seq"]
        s.reset()
        self.assertEqual(s.requests(), [])
        self.assertEqual(s.control("/faults")[1]["turn_agent"], "accept")
        s.get("/api/ping")
        self.assertGreater(s.requests()[-1]["seq"], last)

    def test_requests_wait_for_an_entry(self):
        import threading
        timer = threading.Timer(0.3, lambda: self.server.get("/api/ping"))
        timer.start()
        started = time.monotonic()
        entries = self.server.requests(path="/api/ping", wait_ms=3000)
        timer.join()
        self.assertEqual(len(entries), 1)
        self.assertLess(time.monotonic() - started, 2.5)

    def test_blackhole_listener_never_answers(self):
        status, info = self.server.control("/blackhole", {})
        self.assertEqual(status, 200)
        with socket.create_connection(("127.0.0.1", info["port"]), timeout=2) as sock:
            sock.sendall(b"GET /api/ping HTTP/1.1\r\nHost: x\r\n\r\n")
            sock.settimeout(0.5)
            with self.assertRaises(socket.timeout):
                sock.recv(1)
        self.server.reset()
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", info["port"]), timeout=2).recv(1)


def http_client_errors():
    import http.client
    return http.client.HTTPException


class StartConfigTest(unittest.TestCase):
    def test_config_at_start_survives_reset(self):
        server = Server(config={"turn_agent": "unavailable", "routes": {"/api/ping": {"status": 404}}})
        try:
            self.assertEqual(server.get("/api/ping").status, 404)
            server.faults(routes={"/api/ping": None}, turn_agent="accept")
            self.assertEqual(server.get("/api/ping").status, 200)
            server.reset()
            self.assertEqual(server.get("/api/ping").status, 404)
            obj = server.signed_post("/im/v1/turn_agent", {"customer_token": "t"}).json()
            self.assertEqual(obj["code"], 2002)
        finally:
            server.stop()


if __name__ == "__main__":
    unittest.main()
