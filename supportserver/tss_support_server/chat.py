# SPDX-License-Identifier: GPL-3.0-or-later
"""IM sessions and the chat socket: robot and agent sessions per customer
token, acknowledgement of every client message, robot answers, agent
frames, and the socket faults tests ask for."""

import asyncio
import itertools
import json
import logging
import time
import uuid

log = logging.getLogger("tss_support_server.chat")

AGENT_KINDS = ("start_session", "message", "image", "file", "close")


def new_message_id():
    return str(uuid.uuid4())


def size_text(size):
    """Size as the client writes it for files it sends (2048 -> "2Kb")."""
    value, unit = float(size), "B"
    for nxt in ("Kb", "Mb", "Gb"):
        if value > 1024:
            value /= 1024
            unit = nxt
    text = ("%.6g" % value)
    return text + unit


class ChatSession:
    """Conversation state of one customer token."""

    def __init__(self, token, lang, base, robot_session_id, log_id):
        self.token = token
        self.lang = lang
        self.base = base
        self.robot_session_id = robot_session_id
        self.log_id = log_id
        self.agent = None
        self.agent_session_id = 0
        self.closed = False
        # Frames the server itself decided to send (agent assignment after a
        # busy queue) while the customer had no socket open.
        self.pending = []
        # Message ids received: a message sent again under its id (its
        # acknowledgement was lost or late) is acknowledged again, never
        # answered again.
        self.seen_ids = set()

    def describe(self):
        return {
            "customer_token": self.token,
            "lang": self.lang,
            "robot_session_id": self.robot_session_id,
            "log_id": self.log_id,
            "agent_id": self.agent.get("id") if self.agent else None,
            "agent_session_id": self.agent_session_id,
            "closed": self.closed,
        }


class Connection:
    _ids = itertools.count(1)

    def __init__(self, token, ws, request, base):
        self.id = next(self._ids)
        self.token = token
        self.ws = ws
        self.request = request
        self.base = base
        self.received = 0
        self.sent = 0
        self.opened = time.time()
        self.close_code = None

    def describe(self):
        return {"id": self.id, "customer_token": self.token, "received": self.received,
                "sent": self.sent, "opened": self.opened}


class ChatHub:
    def __init__(self, data, faults, requestlog):
        self.data = data
        self.faults = faults
        self.log = requestlog
        self.sessions = {}
        self.connections = []
        self._robot_ids = itertools.count(7000001)
        self._log_ids = itertools.count(501)
        self._agent_ids = itertools.count(9100001)
        self._tasks = set()
        self._socket_opened = asyncio.Event()

    # -- sessions ----------------------------------------------------------

    def robot_session(self, token, lang, base):
        session = ChatSession(token, lang, base, next(self._robot_ids), next(self._log_ids))
        old = self.sessions.get(token)
        if old is not None:
            session.pending = old.pending
            session.seen_ids = old.seen_ids
        self.sessions[token] = session
        return session

    def session_for(self, token, lang="en-US", base=""):
        session = self.sessions.get(token)
        if session is None:
            session = self.robot_session(token, lang, base)
        return session

    def default_agent(self):
        for agent in self.data.agents:
            if isinstance(agent, dict) and agent.get("team") == "Customer Care":
                return agent
        return self.data.agents[0] if self.data.agents else {"id": 0, "name": "Agent"}

    def assign_agent(self, session, agent=None):
        session.agent = agent or self.default_agent()
        session.agent_session_id = next(self._agent_ids)
        session.closed = False
        return session

    def agent_avatar(self, session, base):
        agent = session.agent or self.default_agent()
        return "%s/static/avatar/agent-%s.png" % (base or session.base, agent.get("id"))

    # -- frames ------------------------------------------------------------

    def agent_element(self, session, kind, base, **overrides):
        """One element of an agent frame's "messages" array."""
        agent = session.agent or self.default_agent()
        base = base or session.base
        texts = self.data.robot_texts(session.lang)
        if kind == "start_session":
            data = {"content": texts["agentGreeting"] % agent.get("name", "")}
        elif kind == "message":
            data = {"content": texts["agentGreeting"] % agent.get("name", "")}
        elif kind == "image":
            data = {"content": base + "/im/v1/dl/sample/screenshot.png"}
        elif kind == "file":
            data = {"content": base + "/im/v1/dl/sample/tarvo-setup-guide.txt",
                    "filename": "tarvo-setup-guide.txt",
                    "filesize": size_text(len(SAMPLE_TEXT_FILE))}
        elif kind == "close":
            data = {"content": "Session closed"}
        else:
            data = {}
        for key in ("content", "filename", "filesize"):
            if key in overrides:
                data[key] = overrides.pop(key)
        element = {
            "type": kind,
            "message_id": new_message_id(),
            "im_sub_session_id": session.agent_session_id,
            "agent_id": agent.get("id"),
            "agent_name": agent.get("name", ""),
            "agent_avatar": self.agent_avatar(session, base),
            "send_time": time.strftime("%Y-%m-%d %H:%M:%S"),
            "data": data,
        }
        element.update(overrides)
        return element

    def agent_frame(self, session, elements):
        return {"customer_token": session.token, "assign_type": "agent", "messages": elements}

    def robot_answer(self, session, question, kind):
        texts = self.data.robot_texts(session.lang)
        if kind in ("image", "file"):
            answer = texts["fileReceived"]
        else:
            answer = texts["fallback"]
            low = question.lower()
            for item in texts["answers"]:
                if any(word.lower() in low for word in item["keywords"]):
                    answer = item["answer"]
                    break
        return {
            "customer_token": session.token,
            "assign_type": "urobot",
            "im_sub_session_id": session.robot_session_id,
            "message_id": new_message_id(),
            "messages": {"ansContent": answer, "question": question,
                         "message_log_id": session.log_id},
        }

    # -- sending -----------------------------------------------------------

    def connections_for(self, token=None):
        if token is None:
            return list(self.connections)
        return [c for c in self.connections if c.token == token]

    async def send_text(self, conn, text, note=None):
        if conn.ws.closed:
            return False
        try:
            await conn.ws.send_str(text)
        except (ConnectionError, RuntimeError) as exc:
            log.info("send to connection %s failed: %s", conn.id, exc)
            return False
        conn.sent += 1
        self.log.add("ws_out", path="/im/v1/chat", connection=conn.id,
                     customer_token=conn.token, frame=text, note=note)
        return True

    async def send_json(self, conn, obj, note=None):
        return await self.send_text(conn, json.dumps(obj, ensure_ascii=False), note)

    async def deliver(self, token, obj, note=None):
        """Send to every open socket of token; keep it for the next socket
        when none is open."""
        conns = self.connections_for(token)
        if not conns:
            session = self.sessions.get(token)
            if session is not None:
                session.pending.append((obj, note))
            return 0
        count = 0
        for conn in conns:
            if await self.send_json(conn, obj, note):
                count += 1
        return count

    def spawn(self, coro):
        task = asyncio.ensure_future(coro)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        return task

    async def cancel_all(self):
        for task in list(self._tasks):
            task.cancel()
        for task in list(self._tasks):
            try:
                await task
            except (asyncio.CancelledError, Exception):  # noqa: BLE001 - shutting down
                pass

    # -- agent hand-over ---------------------------------------------------

    def greet_later(self, session, base, delay, with_greeting):
        """The agent's first frames, sent shortly after the hand-over reply so
        that the client has normally seen the reply first."""
        async def run():
            await asyncio.sleep(delay)
            elements = [self.agent_element(session, "start_session", base)]
            if with_greeting:
                elements.append(self.agent_element(session, "message", base))
            await self.deliver(session.token, self.agent_frame(session, elements), note="agent assigned")
        self.spawn(run())

    def assign_after_busy(self, session, base, delay_ms):
        async def run():
            await asyncio.sleep(delay_ms / 1000.0)
            if session.closed or session.agent is not None:
                return
            self.assign_agent(session)
            elements = [self.agent_element(session, "start_session", base)]
            if self.faults["agent_greeting"]:
                elements.append(self.agent_element(session, "message", base))
            await self.deliver(session.token, self.agent_frame(session, elements), note="agent assigned after queue")
        self.spawn(run())

    # -- the socket --------------------------------------------------------

    async def opened(self, conn):
        self.connections.append(conn)
        self._socket_opened.set()
        self._socket_opened = asyncio.Event()
        session = self.sessions.get(conn.token)
        if session is not None and session.pending:
            pending, session.pending = session.pending, []
            for obj, note in pending:
                await self.send_json(conn, obj, note)

    def closed(self, conn):
        if conn in self.connections:
            self.connections.remove(conn)

    async def wait_for_socket(self, token, timeout):
        deadline = time.monotonic() + timeout
        while True:
            conns = self.connections_for(token)
            remaining = deadline - time.monotonic()
            if conns or remaining <= 0:
                return conns
            try:
                await asyncio.wait_for(self._socket_opened.wait(), remaining)
            except asyncio.TimeoutError:
                pass

    def abort(self, conn):
        transport = conn.request.transport
        if transport is not None:
            transport.abort()

    async def heartbeat(self, conn):
        while not conn.ws.closed:
            interval = self.faults["heartbeat_ms"]
            if not interval:
                await asyncio.sleep(0.25)
                continue
            await asyncio.sleep(interval / 1000.0)
            if self.faults["heartbeat_ms"]:
                await self.send_json(conn, {"message_id": "1"}, note="keep-alive")

    async def client_frame(self, conn, text):
        entry = self.log.start("ws_in", path="/im/v1/chat", connection=conn.id,
                               customer_token=conn.token, frame=text)
        try:
            obj = json.loads(text)
        except ValueError:
            self.log.finish(entry, json=None, note="not JSON, ignored")
            return
        self.log.finish(entry, json=obj)
        if not isinstance(obj, dict):
            return
        conn.received += 1
        limit = self.faults["drop_socket_after"]
        if limit and conn.received >= limit:
            self.log.add("ws_drop", path="/im/v1/chat", connection=conn.id,
                         customer_token=conn.token, note="drop_socket_after")
            self.abort(conn)
            return
        session = self.session_for(conn.token, base=conn.base)
        msg_id = obj.get("message_id")
        kind = obj.get("type")
        data = obj.get("data") if isinstance(obj.get("data"), dict) else {}
        question = data.get("content") if isinstance(data.get("content"), str) else ""
        answer = None
        repeat = isinstance(msg_id, str) and msg_id in session.seen_ids
        if isinstance(msg_id, str):
            session.seen_ids.add(msg_id)
        if repeat:
            self.log.add("ws_repeat", path="/im/v1/chat", connection=conn.id,
                         customer_token=conn.token, message_id=msg_id)
        elif kind == "close":
            session.closed = True
            session.agent = None
        elif session.agent is None and self.faults["robot_reply"] and kind in ("message", "image", "file"):
            answer = self.robot_answer(session, question, kind)
        self.spawn(self._acknowledge_then_answer(conn, msg_id, answer))

    async def _acknowledge_then_answer(self, conn, msg_id, answer):
        faults = self.faults
        if msg_id is not None:
            if faults["ack_delay_ms"]:
                await asyncio.sleep(faults["ack_delay_ms"] / 1000.0)
            dropped = faults["ack_drop"] or (isinstance(msg_id, str) and msg_id in faults["ack_drop_ids"])
            if dropped:
                self.log.add("ws_ack_dropped", path="/im/v1/chat", connection=conn.id,
                             customer_token=conn.token, message_id=msg_id)
            else:
                ack = {"message_id": faults["ack_id"] if faults["ack_id"] is not None else msg_id,
                       "code": 1000, "status": "success"}
                if faults["ack_with_customer_token"]:
                    ack["customer_token"] = conn.token
                await self.send_json(conn, ack, note="ack")
        if answer is not None:
            if faults["robot_reply_delay_ms"]:
                await asyncio.sleep(faults["robot_reply_delay_ms"] / 1000.0)
            await self.send_json(conn, answer, note="robot answer")


SAMPLE_TEXT_FILE = (
    "Tarvo setup guide\n"
    "=================\n\n"
    "1. Back up your personal files to an external disk.\n"
    "2. Start the computer from the Tarvo installation medium.\n"
    "3. Choose \"Install Tarvo\", pick the language and the target disk.\n"
    "4. After the first start, open Control Center > Update and install all updates.\n"
).encode("utf-8")
