# SPDX-License-Identifier: GPL-3.0-or-later
"""The chat socket: acknowledgements, robot answers, agent frames and the
socket faults."""

import asyncio
import json
import time
import unittest

import aiohttp

from serverfixture import SharedServer, signed_query


def message(msg_id, content="hello", kind="message", token="tarvo-alice-0123abcd", session=7000001):
    return json.dumps({"customer_token": token, "im_sub_session_id": session, "message_id": msg_id,
                       "type": kind, "data": {"content": content}})


class ChatTestBase(SharedServer, unittest.IsolatedAsyncioTestCase):
    async def asyncSetUp(self):
        self.server.reset()
        self.http = aiohttp.ClientSession()
        self.sockets = []

    async def asyncTearDown(self):
        for ws in self.sockets:
            await ws.close()
        await self.http.close()

    async def post(self, path, obj, **headers):
        url = self.server.base + path + "?" + signed_query("alice")
        async with self.http.post(url, data=json.dumps(obj), headers=dict(headers, **{"Content-Type": "application/json"})) as r:
            return await r.json(content_type=None)

    async def control(self, path, obj=None):
        url = self.server.base + "/_control" + path
        if obj is None:
            async with self.http.get(url) as r:
                return r.status, await r.json(content_type=None)
        async with self.http.post(url, json=obj) as r:
            return r.status, await r.json(content_type=None)

    async def robot_session(self, token="tarvo-alice-0123abcd", **headers):
        return (await self.post("/im/v1/urobot_session", {"customer_token": token}, **headers))["assign_info"]

    async def open(self, token="tarvo-alice-0123abcd"):
        ws = await self.http.ws_connect(self.server.ws_base + "/im/v1/chat?customer_token=" + token)
        self.sockets.append(ws)
        return ws

    async def frame(self, ws, timeout=3.0):
        msg = await ws.receive(timeout=timeout)
        self.assertEqual(msg.type, aiohttp.WSMsgType.TEXT, msg)
        return json.loads(msg.data)

    async def no_frame(self, ws, within=0.4):
        with self.assertRaises(asyncio.TimeoutError):
            msg = await ws.receive(timeout=within)
            self.fail("unexpected frame %r" % (msg,))


class AckAndRobotTest(ChatTestBase):
    async def test_ack_then_robot_answer(self):
        info = await self.robot_session()
        ws = await self.open()
        await ws.send_str(message("m1", "My battery drains fast"))
        ack = await self.frame(ws)
        self.assertEqual(ack["message_id"], "m1")
        self.assertNotIn("customer_token", ack)
        answer = await self.frame(ws)
        self.assertEqual(answer["assign_type"], "urobot")
        self.assertEqual(answer["customer_token"], "tarvo-alice-0123abcd")
        self.assertIn("Power", answer["messages"]["ansContent"])
        self.assertEqual(answer["im_sub_session_id"], info["sessionId"])

    async def test_repeated_id_is_acknowledged_not_answered_again(self):
        await self.robot_session()
        ws = await self.open()
        await ws.send_str(message("again", "My battery drains fast"))
        self.assertEqual((await self.frame(ws))["message_id"], "again")
        self.assertEqual((await self.frame(ws))["assign_type"], "urobot")
        await ws.send_str(message("again", "My battery drains fast"))
        self.assertEqual((await self.frame(ws))["message_id"], "again")
        await self.no_frame(ws)
        self.assertEqual([e["message_id"] for e in self.server.requests(kind="ws_repeat")], ["again"])

    async def test_acks_in_order_and_answers_in_session_language(self):
        await self.robot_session(**{"Accept-Language": "zh-CN,en,*"})
        ws = await self.open()
        for i in range(3):
            await ws.send_str(message("id-%d" % i, "\u5982\u4f55\u5907\u4efd\u6587\u4ef6"))
        acks, answers = [], []
        for _ in range(6):
            f = await self.frame(ws)
            (answers if "customer_token" in f else acks).append(f)
        self.assertEqual([a["message_id"] for a in acks], ["id-0", "id-1", "id-2"])
        self.assertTrue(all("\u5907\u4efd" in a["messages"]["ansContent"] for a in answers))

    async def test_files_close_and_garbage(self):
        await self.robot_session()
        ws = await self.open()
        await ws.send_str(message("f1", "http://x/im/v1/dl/k/a.png", kind="image"))
        self.assertEqual((await self.frame(ws))["message_id"], "f1")
        self.assertIn("file", (await self.frame(ws))["messages"]["ansContent"])
        await ws.send_str("not json at all")
        await ws.send_str(message("c1", "Session closed", kind="close"))
        self.assertEqual((await self.frame(ws))["message_id"], "c1")
        await self.no_frame(ws)
        entries = self.server.requests(kind="ws_in")
        self.assertEqual([e.get("json", {}) and e["json"].get("message_id") for e in entries], ["f1", None, "c1"])

    async def test_robot_can_be_silenced(self):
        await self.control("/faults", {"robot_reply": False})
        ws = await self.open()
        await ws.send_str(message("m1"))
        self.assertEqual((await self.frame(ws))["message_id"], "m1")
        await self.no_frame(ws)


class AckFaultTest(ChatTestBase):
    async def test_ack_faults(self):
        cases = [
            ("late", {"ack_delay_ms": 600}, "m", "m", False),
            ("other id", {"ack_id": "someone-else"}, "m", "someone-else", False),
            ("both members", {"ack_with_customer_token": True}, "m", "m", True),
        ]
        for label, faults, sent, acked, with_token in cases:
            with self.subTest(label):
                self.server.reset()
                status, _ = await self.control("/faults", dict(faults, robot_reply=False))
                self.assertEqual(status, 200)
                ws = await self.open()
                started = time.monotonic()
                await ws.send_str(message(sent))
                ack = await self.frame(ws)
                elapsed = time.monotonic() - started
                self.assertEqual(ack["message_id"], acked)
                self.assertEqual("customer_token" in ack, with_token)
                if "ack_delay_ms" in faults:
                    self.assertGreaterEqual(elapsed, 0.55)
                await ws.close()

    async def test_missing_acks(self):
        await self.control("/faults", {"ack_drop_ids": ["lost"], "robot_reply": False})
        ws = await self.open()
        await ws.send_str(message("lost"))
        await self.no_frame(ws)
        await ws.send_str(message("kept"))
        self.assertEqual((await self.frame(ws))["message_id"], "kept")
        await self.control("/faults", {"ack_drop": True})
        await ws.send_str(message("kept-too"))
        await self.no_frame(ws)
        dropped = [e["message_id"] for e in self.server.requests(kind="ws_ack_dropped")]
        self.assertEqual(dropped, ["lost", "kept-too"])

    async def test_robot_answers_even_without_ack(self):
        await self.control("/faults", {"ack_drop": True})
        ws = await self.open()
        await ws.send_str(message("m"))
        self.assertEqual((await self.frame(ws))["assign_type"], "urobot")

    async def test_keep_alive_frames(self):
        await self.control("/faults", {"heartbeat_ms": 100})
        ws = await self.open()
        self.assertEqual(await self.frame(ws), {"message_id": "1"})


class SocketDropTest(ChatTestBase):
    async def assert_dropped(self, ws):
        msg = await ws.receive(timeout=3)
        self.assertIn(msg.type, (aiohttp.WSMsgType.CLOSED, aiohttp.WSMsgType.ERROR, aiohttp.WSMsgType.CLOSE))
        # A cut connection has no close code from the server.
        self.assertNotEqual(ws.close_code, 1000)

    async def test_drop_after_messages(self):
        await self.control("/faults", {"drop_socket_after": 2, "robot_reply": False})
        ws = await self.open()
        await ws.send_str(message("one"))
        self.assertEqual((await self.frame(ws))["message_id"], "one")
        await ws.send_str(message("two"))
        await self.assert_dropped(ws)
        self.assertEqual(len(self.server.requests(kind="ws_drop")), 1)

    async def test_drop_now_and_close_with_code(self):
        ws = await self.open()
        status, body = await self.control("/chat/drop", {})
        self.assertEqual(body["dropped"], 1)
        await self.assert_dropped(ws)
        ws2 = await self.open()
        await self.control("/chat/drop", {"mode": "close", "code": 4000})
        msg = await ws2.receive(timeout=3)
        self.assertEqual((msg.type, msg.data), (aiohttp.WSMsgType.CLOSE, 4000))

    async def test_socket_refused_by_route_rule(self):
        await self.control("/faults", {"routes": {"/im/v1/chat": {"status": 503, "count": 1}}})
        with self.assertRaises(aiohttp.WSServerHandshakeError):
            await self.open()
        await self.open()


class AgentTest(ChatTestBase):
    async def test_accepted_hand_over_greets_and_stops_robot(self):
        await self.robot_session()
        ws = await self.open()
        reply = await self.post("/im/v1/turn_agent", {"customer_token": "tarvo-alice-0123abcd"})
        info = reply["assign_info"]
        frame = await self.frame(ws)
        self.assertEqual(frame["customer_token"], "tarvo-alice-0123abcd")
        kinds = [m["type"] for m in frame["messages"]]
        self.assertEqual(kinds, ["start_session", "message"])
        for element in frame["messages"]:
            self.assertEqual(element["im_sub_session_id"], info["im_sub_session_id"])
            self.assertEqual(element["agent_name"], info["agent_name"])
            self.assertTrue(element["message_id"])
        await ws.send_str(message("to-agent"))
        self.assertEqual((await self.frame(ws))["message_id"], "to-agent")
        await self.no_frame(ws)

    async def test_busy_queue_assigns_later_even_before_socket(self):
        await self.control("/faults", {"turn_agent": "busy", "busy_assign_after_ms": 300, "agent_greeting": False})
        reply = await self.post("/im/v1/turn_agent", {"customer_token": "queued"})
        self.assertEqual(reply["code"], 2001)
        await asyncio.sleep(0.5)
        ws = await self.open("queued")
        frame = await self.frame(ws)
        self.assertEqual([m["type"] for m in frame["messages"]], ["start_session"])
        self.assertNotEqual(frame["messages"][0]["im_sub_session_id"], 0)

    async def test_push_every_kind(self):
        ws = await self.open()
        for kind in ("start_session", "message", "image", "file", "close"):
            with self.subTest(kind):
                status, body = await self.control("/chat/push", {"kind": kind})
                self.assertEqual((status, body["delivered"]), (200, 1))
                frame = await self.frame(ws)
                element = frame["messages"][0]
                self.assertEqual(element["type"], kind)
                self.assertIsInstance(element["data"]["content"], str)
                if kind in ("image", "file"):
                    async with self.http.get(element["data"]["content"]) as r:
                        self.assertEqual(r.status, 200)
                        await r.read()
                if kind == "file":
                    self.assertEqual(element["data"]["filename"], "tarvo-setup-guide.txt")
                    self.assertRegex(element["data"]["filesize"], r"^[0-9.]+(B|Kb)$")

    async def test_push_shapes_and_overrides(self):
        ws = await self.open()
        cases = [
            ({"text": "not json"}, lambda raw: self.assertEqual(raw, "not json")),
            ({"frame": {"message_id": "1"}}, lambda raw: self.assertEqual(json.loads(raw), {"message_id": "1"})),
            ({"kind": "robot", "content": "Scripted answer"},
             lambda raw: self.assertEqual(json.loads(raw)["messages"]["ansContent"], "Scripted answer")),
            ({"kind": ["message", "image"], "content": "x", "im_sub_session_id": 42, "agent_id": 1003},
             lambda raw: self.assertEqual([(m["type"], m["data"]["content"], m["im_sub_session_id"], m["agent_name"])
                                           for m in json.loads(raw)["messages"]],
                                          [("message", "x", 42, "Aylin Tursun"), ("image", "x", 42, "Aylin Tursun")])),
        ]
        for body, check in cases:
            with self.subTest(body=body):
                status, _ = await self.control("/chat/push", body)
                self.assertEqual(status, 200)
                msg = await ws.receive(timeout=3)
                check(msg.data)

    async def test_push_refusals(self):
        status, _ = await self.control("/chat/push", {"kind": "message"})
        self.assertEqual(status, 409)  # nobody connected
        await self.open()
        for body in ({"kind": "dance"}, {"kind": "message", "agent_id": 4242}):
            with self.subTest(body=body):
                self.assertEqual((await self.control("/chat/push", body))[0], 400)

    async def test_socket_list_waits_for_a_socket(self):
        async def connect_later():
            await asyncio.sleep(0.2)
            await self.open("late-token")
        task = asyncio.ensure_future(connect_later())
        status, conns = await self.control("/chat/sockets?customer_token=late-token&wait_ms=3000")
        await task
        self.assertEqual([c["customer_token"] for c in conns], ["late-token"])


if __name__ == "__main__":
    unittest.main()
