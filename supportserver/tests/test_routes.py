# SPDX-License-Identifier: GPL-3.0-or-later
"""Every API route's happy path and its refusals, over loopback."""

import unittest

from serverfixture import TICKET_TS, ServerTestCase, signed_query
from tss_support_server import pictures, signing

NAME_MEMBERS = ("name", "tname", "hname", "ename", "wname", "zname")

SIGNED_ROUTES = [
    ("GET", "/api/getDeviceTree"),
    ("GET", "/api/agents"),
    ("GET", "/api/serviceUrl"),
    ("POST", "/api/agentinfo"),
    ("POST", "/api/createuser"),
    ("POST", "/api/createticker"),
    ("POST", "/im/v1/urobot_session"),
    ("POST", "/im/v1/turn_agent"),
    ("POST", "/im/v1/answer_appraise"),
    ("POST", "/im/v1/session"),
    ("POST", "/im/v1/uploadfile"),
]


class RoutesTest(ServerTestCase):
    def test_ping(self):
        reply = self.server.get("/api/ping")
        self.assertEqual(reply.status, 200)
        self.assertEqual(reply.json()["code"], 1000)

    def test_createuser_issues_stable_token(self):
        s = self.server
        first = s.signed_post("/api/createuser", {"uid": 1000, "username": "alice", "nickname": "Al"}, uname="alice").json()
        again = s.signed_post("/api/createuser", {"uid": 1000, "username": "alice", "nickname": "Al"}, uname="alice").json()
        other = s.signed_post("/api/createuser", {"uid": 1001, "username": "bob", "nickname": ""}, uname="bob").json()
        self.assertEqual(first["code"], 1000)
        token = first["data"]["openapitoken"]
        self.assertRegex(token, r"^[0-9a-z]+$")  # safe to append to a query unencoded
        self.assertEqual(again["data"]["openapitoken"], token)
        self.assertNotEqual(other["data"]["openapitoken"], token)

    def test_createuser_refuses_bad_bodies(self):
        for label, body in (("not json", b"{uid"), ("no username", {"uid": 1}),
                            ("uid not a number", {"uid": "x", "username": "a"}), ("array", [1])):
            with self.subTest(label):
                self.assertEqual(self.server.signed_post("/api/createuser", body).json()["code"], 1002)

    def test_device_tree_shape(self):
        reply = self.server.signed_get("/api/getDeviceTree")
        obj = reply.json()
        self.assertEqual(obj["code"], 1000)
        tops = obj["value"]["max_categories"]
        self.assertGreaterEqual(len(tops), 3)
        leaves = 0
        qr_urls = set()
        community = 0
        for top in tops:
            for node in [top] + top["mid_cateories"] + [l for m in top["mid_cateories"] for l in m["min_cateories"]]:
                for member in NAME_MEMBERS:
                    self.assertIsInstance(node[member], str)
                    self.assertTrue(node[member])
                for code in node.get("qr_codes", []):
                    qr_urls.add(code["url"])
                    community += code["ename"] == "Official Community"
            for mid in top["mid_cateories"]:
                for leaf in mid["min_cateories"]:
                    self.assertIsInstance(leaf["agent_id"], int)
                    leaves += 1
        self.assertGreaterEqual(leaves, 10)
        self.assertGreater(community, 0)
        # Image links point back at this server, and every one is a PNG.
        for url in qr_urls:
            self.assertTrue(url.startswith(self.server.base + "/qrcode/"), url)
            picture = self.server.get(url[len(self.server.base):])
            self.assertEqual(picture.status, 200)
            pictures.png_info(picture.body)

    def test_agents_match_tree(self):
        agents = self.server.signed_get("/api/agents").json()["value"]
        ids = set()
        for agent in agents:
            self.assertEqual(set(agent), {"id", "name", "team", "moblie", "email", "qrcode"})
            ids.add(agent["id"])
            picture = self.server.get(agent["qrcode"][len(self.server.base):])
            pictures.png_info(picture.body)
        tree = self.server.signed_get("/api/getDeviceTree").json()["value"]
        leaf_ids = {l["agent_id"] for t in tree["max_categories"] for m in t["mid_cateories"] for l in m["min_cateories"]}
        self.assertTrue(leaf_ids & ids)
        # One leaf deliberately has nobody behind it.
        self.assertTrue(leaf_ids - ids)

    def test_service_url_language(self):
        cases = [
            ({}, "en-US"),
            ({"Accept-Language": "zh-CN,en,*"}, "zh-CN"),
            ({"Accept-Language": "zh-TW,en,*"}, "zh-TW"),
            ({"Accept-Language": "zh-HK,en,*"}, "zh-HK"),
            ({"Accept-Language": "ug-CN,en,*"}, "ug-CN"),
            ({"Accept-Language": "bo-CN,en,*"}, "bo-CN"),
            ({"Accept-Language": "en-GB,*"}, "en-US"),
            ({"Accept-Language": "de-DE,en,*"}, "en-US"),
            ({"Accept-Language": "fr"}, "en-US"),
        ]
        urls = set()
        for headers, lang in cases:
            with self.subTest(headers=headers):
                obj = self.server.signed_get("/api/serviceUrl", headers=headers).json()
                self.assertEqual(obj["code"], 1000)
                self.assertTrue(obj["value"].startswith("https"))
                self.assertEqual(self.server.requests(path="/api/serviceUrl")[-1]["lang"], lang)
                urls.add(obj["value"])
        self.assertEqual(len(urls), 6)
        by_query = self.server.get("/api/serviceUrl?" + signed_query("") + "&lang=zh-CN").json()["value"]
        self.assertIn("zh-cn", by_query)

    def test_agentinfo(self):
        s = self.server
        cases = [
            ("by agent id", b'{"agent_id": 1002}', 1000, "Zhao Minghui"),
            ("by id as text", b'{"id": "1003"}', 1000, "Aylin Tursun"),
            ("by English path", '{"category": "Hardware-Velka Notebooks-Battery and Power"}'.encode(), 1000, "Wang Haoran"),
            ("by Chinese path", '{"category": "硬件-Velka 笔记本电脑-电池与电源"}'.encode(), 1000, "Wang Haoran"),
            ("by form fields", b'{"system": "Applications", "block": "Internet", "item": "Harbor Web Browser"}', 1000, "Guo Peng"),
            ("leaf without agent", b'{"category": "Hardware-Orrin Desktop Computers-Network Adapters"}', 1006, None),
            ("empty body", b"", 1006, None),
        ]
        for label, body, code, name in cases:
            with self.subTest(label):
                # No content type, as the client posts it.
                obj = s.request("POST", "/api/agentinfo?" + signed_query(""), body=body).json()
                self.assertEqual(obj["code"], code)
                if name:
                    self.assertEqual(obj["value"]["name"], name)
                    self.assertEqual(set(obj["value"]), {"id", "name", "team", "moblie", "email", "qrcode"})

    def test_robot_session(self):
        obj = self.server.signed_post("/im/v1/urobot_session", {
            "customer_token": "tarvo-alice-0123abcd", "system_type": 2, "system_product_name": "TarvoV25Desktop",
            "system_code": "", "HWID": "", "OSID": "", "system_mac": ""}, uname="alice").json()
        self.assertEqual(obj["code"], 1000)
        info = obj["assign_info"]
        for member, kind in (("robotName", str), ("logoUrl", str), ("logId", int), ("sessionId", int),
                             ("helloWord", str), ("leadingWord", str), ("topAsk", list)):
            self.assertIsInstance(info[member], kind, member)
        self.assertNotEqual(info["sessionId"], 0)
        self.assertTrue(all(isinstance(q, str) and q for q in info["topAsk"]))
        pictures.png_info(self.server.get(info["logoUrl"][len(self.server.base):]).body)
        chinese = self.server.signed_post("/im/v1/urobot_session", {"customer_token": "t"},
                                          headers={"Accept-Language": "zh-CN,en,*"}).json()["assign_info"]
        self.assertNotEqual(chinese["helloWord"], info["helloWord"])
        self.assertNotEqual(chinese["sessionId"], info["sessionId"])

    def test_turn_agent_modes(self):
        s = self.server
        accepted = s.signed_post("/im/v1/turn_agent", {"customer_token": "tk"}).json()
        self.assertEqual(accepted["code"], 1000)
        info = accepted["assign_info"]
        self.assertTrue(info["agent_name"])
        self.assertTrue(info["agent_avatar"].startswith(s.base))
        self.assertNotEqual(info["im_sub_session_id"], 0)
        for mode, code, message in (("busy", 2001, "busy"), ("unavailable", 2002, "unavailable")):
            with self.subTest(mode):
                s.faults(turn_agent=mode)
                obj = s.signed_post("/im/v1/turn_agent", {"customer_token": "tk"}).json()
                self.assertEqual((obj["code"], obj["message"]), (code, message))

    def test_appraise_and_session(self):
        s = self.server
        obj = s.signed_post("/im/v1/answer_appraise", {"customer_token": "t", "message_log_id": 501, "option_id": 2})
        self.assertEqual(obj.json()["code"], 1000)
        self.assertEqual(s.signed_post("/im/v1/session", {"any": "thing"}).json()["code"], 1000)
        self.assertEqual(s.signed_post("/im/v1/answer_appraise", {"option_id": 2}).json()["code"], 1002)

    def test_every_signed_route_refuses_bad_signatures(self):
        s = self.server
        bad_queries = [
            ("wrong sign", "uname=alice&timestamp=4294967295&sign=" + "0" * 64),
            ("no query", ""),
            ("other word", "uname=alice&timestamp=4294967295&sign=" +
             signing.signature("alice", "4294967295", "x" * 20)),
        ]
        for method, path in SIGNED_ROUTES:
            for label, query in bad_queries:
                with self.subTest(path=path, case=label):
                    reply = s.request(method, path + ("?" + query if query else ""),
                                      body=b"{}" if method == "POST" else None, content_type="application/json")
                    self.assertEqual(reply.status, 200)
                    self.assertNotEqual(reply.json()["code"], 1000)

    def test_fixed_timestamps(self):
        s = self.server
        self.assertEqual(s.signed_get("/api/agents", timestamp=TICKET_TS).json()["code"], 1004)
        self.assertEqual(s.signed_get("/api/agents", timestamp="1700000000").json()["code"], 1004)
        s.faults(strict_timestamp=False)
        self.assertEqual(s.signed_get("/api/agents", timestamp="1700000000").json()["code"], 1000)

    def test_names_outside_latin1_and_plus(self):
        s = self.server
        for uname in ("\u5f20\u4e09", "jos\u00e9", "a+b", "smile\U0001F600", "with blank"):
            with self.subTest(uname=uname):
                self.assertEqual(s.signed_get("/api/agents", uname=uname).json()["code"], 1000)
                entry = s.requests(path="/api/agents")[-1]
                self.assertEqual(entry["uname"], uname)
                self.assertTrue(entry["sign_valid"])

    def test_unknown_tokens_only_refused_when_asked(self):
        s = self.server
        token = s.createuser()
        self.assertEqual(s.signed_get("/api/agents", uname="stranger").json()["code"], 1000)
        self.assertFalse(s.requests(path="/api/agents")[-1]["token_known"])
        s.faults(require_known_token=True)
        self.assertEqual(s.signed_get("/api/agents", uname="stranger").json()["code"], 1005)
        self.assertEqual(s.signed_get("/api/agents", uname=token).json()["code"], 1000)
        # Local account names sign the IM posts; they are never tokens.
        self.assertEqual(s.signed_post("/im/v1/session", {}, uname="stranger").json()["code"], 1005)
        self.assertEqual(s.signed_post("/im/v1/turn_agent", {"customer_token": "x"}, uname="alice").json()["code"], 1000)

    def test_wrong_method_and_unknown_path(self):
        self.assertEqual(self.server.request("POST", "/api/ping", body=b"").status, 405)
        self.assertEqual(self.server.get("/api/nothing").status, 404)
        self.assertEqual(self.server.get("/qrcode/nothing.png").status, 404)
        self.assertEqual(self.server.get("/static/avatar/agent-4242.png").status, 404)

    def test_request_log_records_signature_fields(self):
        s = self.server
        s.signed_get("/api/getDeviceTree", uname="tok")
        entry = s.requests(path="/api/getDeviceTree")[-1]
        for key, value in (("method", "GET"), ("uname", "tok"), ("timestamp", "4294967295"),
                           ("sign_valid", True), ("status", 200), ("code", 1000)):
            self.assertEqual(entry[key], value, key)


if __name__ == "__main__":
    unittest.main()
