# SPDX-License-Identifier: GPL-3.0-or-later
"""Switchable faults.  Tests set them at start (--config) or at run time
(POST /_control/faults) to drive the client into its failure paths."""

import copy

DEFAULTS = {
    # Per-path reply overrides, keyed by the request path ("/api/ping",
    # "/api/agents", "/im/v1/turn_agent", ...) or "*" for every API path:
    #   "status": HTTP status      "code": reply "code"   "message": reply "message"
    #   "body": "empty" | "nonjson" | "png" | "png_huge" | "raw"   "raw": text for "raw"
    #           ("png_huge": a PNG of about 100 KiB with 10000 x 10000 pixels)
    #   "content_type": header for "raw"                 "delay_ms": answer late
    #   "hang": never answer        "drop": close the connection without answering
    #   "count": apply to the next N requests only
    #   "drop_after_bytes": read N bytes of the request body, then close the
    #                connection (the client is cut off mid-upload)
    #   "drop_after_handler": handle the request (a ticket is stored), then
    #                close the connection without answering
    #   "answer_delay_ms": handle the request at once, answer this much later
    #   "pad_bytes": add N blanks after the reply's JSON (still valid JSON),
    #                streamed; "pad_chunked": without announcing the length
    #   "trickle_ms": send the reply's body one byte every N ms
    "routes": {},
    # Hand-over to a human: "accept", "busy" (2001) or "unavailable" (2002).
    "turn_agent": "accept",
    # With "busy": push the agent's start_session frame after this many ms (0: never).
    "busy_assign_after_ms": 0,
    # After an accepted hand-over the agent greets through the chat socket.
    "agent_greeting": True,
    # Chat acknowledgements.
    "ack_delay_ms": 0,
    "ack_drop": False,            # never acknowledge
    "ack_drop_ids": [],           # never acknowledge these message ids
    "ack_id": None,               # acknowledge with this id instead of the message's
    "ack_with_customer_token": False,  # acknowledgement also carries "customer_token"
    # Robot answers to chat messages while no agent serves the session.
    "robot_reply": True,
    "robot_reply_delay_ms": 0,
    # Abort the chat connection (no close frame) on receipt of the Nth message.
    "drop_socket_after": 0,
    # Send {"message_id": "1"} keep-alive frames at this interval (0: off).
    "heartbeat_ms": 0,
    # Refuse open-API tokens this server has not issued (code 1005).
    "require_known_token": False,
    # Refuse timestamps other than the fixed ones (code 1004).
    "strict_timestamp": True,
    # Ticket ids start at this number at least (0: from 1), e.g. above 2^24.
    "ticket_id_floor": 0,
}

ROUTE_KEYS = {"status", "code", "message", "body", "raw", "content_type",
              "delay_ms", "hang", "drop", "count", "pad_bytes", "pad_chunked",
              "drop_after_bytes", "drop_after_handler", "answer_delay_ms", "trickle_ms"}
BODY_KINDS = {"empty", "nonjson", "png", "png_huge", "raw"}
TURN_AGENT_MODES = {"accept", "busy", "unavailable"}


class FaultError(ValueError):
    pass


def _check_route(path, rule):
    if not isinstance(rule, dict):
        raise FaultError("route rule for %s must be an object" % path)
    unknown = set(rule) - ROUTE_KEYS
    if unknown:
        raise FaultError("unknown route rule keys for %s: %s" % (path, ", ".join(sorted(unknown))))
    if "body" in rule and rule["body"] not in BODY_KINDS:
        raise FaultError("body must be one of %s" % ", ".join(sorted(BODY_KINDS)))
    for key in ("status", "code", "delay_ms", "count", "pad_bytes", "drop_after_bytes", "answer_delay_ms", "trickle_ms"):
        if key in rule and (not isinstance(rule[key], int) or isinstance(rule[key], bool)):
            raise FaultError("%s of %s must be an integer" % (key, path))
    if "status" in rule and not 100 <= rule["status"] <= 599:
        raise FaultError("status of %s out of range" % path)
    if rule.get("count", 1) < 1:
        raise FaultError("count of %s must be at least 1" % path)


class Faults:
    def __init__(self, initial=None):
        self._start = copy.deepcopy(DEFAULTS)
        if initial:
            self._start = self._merged(self._start, initial)
        self.state = copy.deepcopy(self._start)

    @staticmethod
    def _merged(base, changes):
        if not isinstance(changes, dict):
            raise FaultError("faults must be a JSON object")
        result = copy.deepcopy(base)
        for key, value in changes.items():
            if key not in DEFAULTS:
                raise FaultError("unknown fault switch: %s" % key)
            if key == "routes":
                if not isinstance(value, dict):
                    raise FaultError("routes must be an object")
                for path, rule in value.items():
                    if rule is None:
                        result["routes"].pop(path, None)
                    else:
                        _check_route(path, rule)
                        result["routes"][path] = dict(rule)
                continue
            if key == "turn_agent" and value not in TURN_AGENT_MODES:
                raise FaultError("turn_agent must be one of %s" % ", ".join(sorted(TURN_AGENT_MODES)))
            if key == "ack_drop_ids" and not (isinstance(value, list) and all(isinstance(v, str) for v in value)):
                raise FaultError("ack_drop_ids must be a list of strings")
            if key == "ack_id" and value is not None and not isinstance(value, str):
                raise FaultError("ack_id must be a string or null")
            default = DEFAULTS[key]
            if isinstance(default, bool) and not isinstance(value, bool):
                raise FaultError("%s must be true or false" % key)
            if isinstance(default, int) and not isinstance(default, bool):
                if not isinstance(value, int) or isinstance(value, bool) or value < 0:
                    raise FaultError("%s must be a non-negative integer" % key)
            result[key] = copy.deepcopy(value)
        return result

    def update(self, changes):
        """Merge changes: top-level switches are replaced, "routes" entries
        are replaced one by one and removed with null."""
        self.state = self._merged(self.state, changes)
        return self.state

    def reset(self):
        self.state = copy.deepcopy(self._start)

    def __getitem__(self, key):
        return self.state[key]

    def take_route_rule(self, path):
        """The rule for path (exact path first, then "*"), consuming one use
        of a counted rule."""
        routes = self.state["routes"]
        for key in (path, "*"):
            rule = routes.get(key)
            if rule is None:
                continue
            if "count" in rule:
                rule["count"] -= 1
                if rule["count"] <= 0:
                    del routes[key]
            return dict(rule)
        return None
