# SPDX-License-Identifier: GPL-3.0-or-later
"""HTTP routes of the reference support server."""

import asyncio
import hashlib
import hmac
import json
import os
import re
import secrets
import shutil
import socket
import urllib.parse

from aiohttp import web, WSMsgType
from aiohttp.http_exceptions import HttpProcessingError

from . import chat, pictures, signing
from .faults import FaultError, Faults
from .requestlog import BODY_LIMIT, RequestLog
from .sampledata import SampleData, expand_base, pick_language

OK = 1000
CODE_BAD_BODY = 1002
CODE_UNKNOWN_TOKEN = 1005
CODE_NOT_FOUND = 1006

# Routes whose uname is the open-API token issued by createuser.
TOKEN_ROUTES = {"/api/getDeviceTree", "/api/agents", "/api/serviceUrl", "/api/agentinfo",
                "/api/createticker", "/im/v1/session", "/im/v1/uploadfile"}

# The client's own limits: a ticket carries at most four attachments and the
# log archive, a chat upload one file, each at most 10 MiB (exactly 10 MiB
# is accepted).  Form fields (the ticket's JSON, a message id) stay small.
MAX_FILE_PART = 10 * 1024 * 1024
MAX_TICKET_FILES = 5
MAX_CHAT_FILES = 1
MAX_FIELD = 1024 * 1024
MAX_PARTS = 16
# Whole request bodies: the largest ticket plus its fields and multipart framing.
MAX_UPLOAD = MAX_TICKET_FILES * MAX_FILE_PART + 4 * MAX_FIELD
# Uploaded types served as they came; anything else (HTML, SVG, scripts...)
# goes out as plain bytes, so a browser never runs what someone uploaded.
PASSIVE_TYPES = {"image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp", "text/plain"}
LOGGED_HEADERS = ("Content-Type", "Content-Length", "Accept-Language", "User-Agent", "Host")


class Config:
    """Start-up settings; the command line fills it."""

    def __init__(self, data_dir, signing_word=signing.DEFAULT_SIGNING_WORD, request_log=None,
                 faults=None, lang=None, device_tree=None, agents=None, control=True,
                 control_token=None):
        self.data_dir = data_dir
        self.signing_word = signing_word
        self.request_log = request_log
        self.faults = faults or {}
        self.lang = lang
        self.device_tree = device_tree
        self.agents = agents
        self.control = control
        self.control_token = control_token


# -- helpers ------------------------------------------------------------------

def base_url(request):
    return "%s://%s" % (request.scheme, request.host)


def language(request):
    params = request.get("params") or {}
    return pick_language(params.get("lang"), request.app["config"].lang,
                         request.headers.get("Accept-Language"))


def reply(request, obj, status=200):
    """JSON reply; kept on the request so that a fault rule can rewrite it."""
    request["reply_obj"] = obj
    return web.Response(status=status, text=json.dumps(obj, ensure_ascii=False),
                        content_type="application/json")


def failure(request, code, message):
    return reply(request, {"code": code, "message": message})


def body_fields(raw):
    text = raw[:BODY_LIMIT].decode("utf-8", "replace")
    fields = {"body": text, "body_size": len(raw)}
    if len(raw) > BODY_LIMIT:
        fields["body_sha256"] = hashlib.sha256(raw).hexdigest()
    try:
        fields["json"] = json.loads(raw.decode("utf-8").strip()) if raw.strip() else None
    except ValueError:
        fields["json"] = None
        fields["json_error"] = True
    return fields


async def read_json_body(request):
    """(object, error response) of a JSON post body."""
    raw = await request.read()
    fields = body_fields(raw)
    request["log"].update(fields)
    if fields.get("json_error") or not isinstance(fields.get("json"), dict):
        return None, failure(request, CODE_BAD_BODY, "request body is not a JSON object")
    return fields["json"], None


async def read_chat_body(request):
    """(object, customer token, error response) of a chat route's post body,
    which names the chat it belongs to."""
    body, error = await read_json_body(request)
    if error is not None:
        return None, None, error
    token = body.get("customer_token")
    if not isinstance(token, str):
        return None, None, failure(request, CODE_BAD_BODY, "customer_token required")
    return body, token, None


def assigned(request, token, assign_type, info):
    """The reply that hands the chat to the robot or to an agent."""
    return reply(request, {"code": OK, "message": "success",
                           "assign_info": dict(info, customer_token=token, assign_type=assign_type)})


def safe_file_name(name):
    """A client-chosen file name reduced to one harmless path component."""
    name = (name or "").replace("\\", "/").rsplit("/", 1)[-1]
    name = "".join(ch for ch in name if ch >= " " and ch != "\x7f").strip()
    # File systems count bytes, not characters: 150 bytes of UTF-8 leave
    # room for the index prefix within the usual 255-byte limit.
    name = name.encode("utf-8")[:150].decode("utf-8", "ignore").strip()
    if name in ("", ".", ".."):
        return "attachment"
    return name


def signed(timestamp=signing.TIMESTAMP):
    """Check the signed query before the handler runs.  A refusal is a
    normal JSON reply with a code other than 1000, which is what the
    client reads; it never sees an HTTP error for a bad signature."""
    def wrap(handler):
        async def checked(request):
            app = request.app
            faults = app["faults"]
            result = signing.check(request["params"], timestamp, app["config"].signing_word,
                                   faults["strict_timestamp"])
            request["log"].update(result.as_dict())
            request["uname"] = result.uname
            if result.code != OK:
                return failure(request, result.code, result.message)
            if request.path in TOKEN_ROUTES:
                known = result.uname in app["tokens"]
                request["log"]["token_known"] = known
                if faults["require_known_token"] and not known:
                    return failure(request, CODE_UNKNOWN_TOKEN, "unknown openapi token")
            return await handler(request)
        checked.__name__ = handler.__name__
        return checked
    return wrap


# -- fault and log middleware ---------------------------------------------------

def _fault_body(rule):
    kind = rule.get("body")
    if kind == "empty":
        return b"", "application/json"
    if kind == "nonjson":
        return b"<html><body>Service temporarily unavailable</body></html>", "text/html"
    if kind == "png":
        return pictures.badge_png(16, 16, (200, 60, 60)), "image/png"
    if kind == "png_huge":
        return _huge_png(), "image/png"
    return rule.get("raw", "").encode("utf-8"), rule.get("content_type", "text/plain")


_HUGE_PNG = []


def _huge_png():
    """A complete, valid grey PNG of 10000 x 10000 pixels in about 100 KiB:
    small on the wire, 100 MB once decoded."""
    if not _HUGE_PNG:
        import struct
        import zlib

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        side = 10000
        packer = zlib.compressobj(9)
        row = b"\0" * (side + 1)
        data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
        header = struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)
        _HUGE_PNG.append(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", data)
                         + chunk(b"IEND", b""))
    return _HUGE_PNG[0]


@web.middleware
async def api_middleware(request, handler):
    if request.path.startswith("/_control"):
        token = request.app["config"].control_token
        if token and not hmac.compare_digest(request.headers.get("X-Control-Token", "").encode("utf-8"),
                                             token.encode("utf-8")):
            raise web.HTTPForbidden(text="control token required")
        return await handler(request)
    app = request.app
    raw_query = request.rel_url.raw_query_string
    request["params"] = signing.parse_raw_query(raw_query)
    entry = app["log"].start(
        "http", method=request.method, path=request.path, query=raw_query,
        params=request["params"],
        headers={h: request.headers[h] for h in LOGGED_HEADERS if h in request.headers},
        scheme=request.scheme)
    request["log"] = entry
    rule = app["faults"].take_route_rule(request.path)
    request["rule"] = rule
    if rule:
        entry["fault"] = rule
    result = {}
    try:
        if rule and rule.get("drop"):
            result["outcome"] = "dropped"
            request.transport.abort()
            # Nothing can be written any more; the cancelled task ends here.
            raise asyncio.CancelledError()
        if rule and rule.get("hang"):
            result["outcome"] = entry["outcome"] = "hung"
            await asyncio.Event().wait()
        if rule and rule.get("drop_after_bytes"):
            # Take part of the body, then cut the connection: the client is
            # still sending when it goes.
            taken = 0
            while taken < rule["drop_after_bytes"]:
                chunk = await request.content.read(min(64 * 1024, rule["drop_after_bytes"] - taken))
                if not chunk:
                    break
                taken += len(chunk)
            result["outcome"] = entry["outcome"] = "dropped mid-body"
            entry["body_taken"] = taken
            request.transport.abort()
            raise asyncio.CancelledError()
        if rule and rule.get("delay_ms"):
            await asyncio.sleep(rule["delay_ms"] / 1000.0)
        if rule and "body" in rule:
            body, ctype = _fault_body(rule)
            result.update(status=rule.get("status", 200), outcome="fault body")
            resp = web.Response(status=rule.get("status", 200), body=body)
            resp.content_type = ctype
            return resp
        resp = await handler(request)
        if rule and rule.get("drop_after_handler"):
            # Done (a ticket is stored), but the answer never leaves.
            result["outcome"] = entry["outcome"] = "handled, then dropped"
            if request.get("reply_obj") is not None:
                result["reply"] = request["reply_obj"]
            request.transport.abort()
            raise asyncio.CancelledError()
        if rule and rule.get("answer_delay_ms"):
            # Done at once, answered late.
            await asyncio.sleep(rule["answer_delay_ms"] / 1000.0)
        obj = request.get("reply_obj")
        if rule and obj is not None and ("code" in rule or "message" in rule):
            obj = dict(obj)
            if "code" in rule:
                obj["code"] = rule["code"]
                if rule["code"] != OK:
                    obj.setdefault("message", "error")
                    if "message" not in rule and obj["message"] == "success":
                        obj["message"] = "error"
            if "message" in rule:
                obj["message"] = rule["message"]
            request["reply_obj"] = obj
            resp = web.Response(status=resp.status, text=json.dumps(obj, ensure_ascii=False),
                                content_type="application/json")
        if rule and obj is not None and rule.get("pad_bytes"):
            result["outcome"] = "padded"
            resp = await _padded_reply(request, obj, rule)
        if rule and rule.get("trickle_ms") and isinstance(resp, web.Response) and resp.body:
            result["outcome"] = "trickled"
            resp = await _trickled_reply(request, resp, rule["trickle_ms"])
        if rule and "status" in rule and not resp.prepared:
            resp.set_status(rule["status"])
        result["status"] = resp.status
        if request.get("reply_obj") is not None:
            result["reply"] = request["reply_obj"]
            result["code"] = request["reply_obj"].get("code")
        return resp
    except web.HTTPException as exc:
        result["status"] = exc.status
        raise
    except Exception as exc:  # noqa: BLE001 - recorded for the test, then the framework's 500
        result.update(status=500, error="%s: %s" % (type(exc).__name__, exc))
        raise
    finally:
        app["log"].finish(entry, **result)


async def _trickled_reply(request, whole, every_ms):
    """The reply's body, its length announced, one byte every every_ms: a
    download that never stalls long enough for a transfer time-out."""
    body = bytes(whole.body)
    resp = web.StreamResponse(status=whole.status, headers=whole.headers)
    resp.content_length = len(body)
    await resp.prepare(request)
    try:
        for i in range(len(body)):
            await resp.write(body[i:i + 1])
            await asyncio.sleep(every_ms / 1000.0)
        await resp.write_eof()
    except (ConnectionResetError, ConnectionError):
        request["log"]["outcome"] = "client went away"
    return resp


async def _padded_reply(request, obj, rule):
    """The reply object followed by pad_bytes blanks, written in pieces so
    that a client can stop reading (and go away) part-way."""
    text = json.dumps(obj, ensure_ascii=False).encode("utf-8")
    pad = rule["pad_bytes"]
    resp = web.StreamResponse(status=rule.get("status", 200))
    resp.content_type = "application/json"
    if rule.get("pad_chunked"):
        resp.enable_chunked_encoding()
    else:
        resp.content_length = len(text) + pad
    await resp.prepare(request)
    try:
        await resp.write(text)
        piece = b" " * (1 << 20)
        while pad > 0:
            await resp.write(piece[:min(pad, len(piece))])
            pad -= len(piece)
        await resp.write_eof()
    except (ConnectionResetError, ConnectionError):
        request["log"]["outcome"] = "client went away"
    return resp


# -- API routes ----------------------------------------------------------------

async def ping(request):
    return reply(request, {"code": OK, "message": "pong"})


@signed()
async def createuser(request):
    body, error = await read_json_body(request)
    if error is not None:
        return error
    uid = body.get("uid")
    username = body.get("username")
    if not isinstance(uid, (int, float)) or isinstance(uid, bool) or not isinstance(username, str):
        return failure(request, CODE_BAD_BODY, "uid and username required")
    uid = int(uid)
    # The same account always gets the same token, so a restarted server
    # still accepts a token the client got before.
    digest = hashlib.sha256(("tarvo-openapi|%d|%s" % (uid, username)).encode("utf-8")).hexdigest()
    token = "oat" + digest[:40]
    request.app["tokens"].add(token)
    nickname = body.get("nickname") if isinstance(body.get("nickname"), str) else ""
    return reply(request, {"code": OK, "message": "success",
                           "data": {"openapitoken": token, "uid": uid, "username": username,
                                    "nickname": nickname, "customer_id": 20000000 + uid}})


@signed()
async def get_device_tree(request):
    tree = request.app["data"].tree_for(base_url(request))
    return reply(request, {"code": OK, "message": "success", "value": tree})


@signed()
async def agents(request):
    return reply(request, {"code": OK, "message": "success",
                           "value": request.app["data"].agents_for(base_url(request))})


@signed()
async def service_url(request):
    lang = language(request)
    request["log"]["lang"] = lang
    return reply(request, {"code": OK, "message": "success",
                           "value": request.app["data"].service_url(lang)})


@signed()
async def agentinfo(request):
    raw = await request.read()
    fields = body_fields(raw)
    request["log"].update(fields)
    agent = request.app["data"].find_agent_for(fields.get("json"))
    if agent is None:
        return failure(request, CODE_NOT_FOUND, "agent not found")
    return reply(request, {"code": OK, "message": "success",
                           "value": expand_base(agent, base_url(request))})


def _next_ticket_id(tickets_dir, floor=0):
    highest = max(0, floor - 1)
    if os.path.isdir(tickets_dir):
        for name in os.listdir(tickets_dir):
            if name.isdigit():
                highest = max(highest, int(name))
    return highest + 1


async def _save_part(part, path, limit):
    size = 0
    digest = hashlib.sha256()
    with open(path, "wb") as fh:
        while True:
            chunk = await part.read_chunk(256 * 1024)
            if not chunk:
                break
            size += len(chunk)
            if size > limit:
                raise UploadTooLarge("file %s over %d bytes" % (part.filename, limit))
            digest.update(chunk)
            fh.write(chunk)
    return size, digest.hexdigest()


class UploadTooLarge(ValueError):
    pass


async def _read_field(part, limit):
    data = bytearray()
    while True:
        chunk = await part.read_chunk(64 * 1024)
        if not chunk:
            return bytes(data)
        data += chunk
        if len(data) > limit:
            raise UploadTooLarge("field %s over %d bytes" % (part.name, limit))


async def _read_multipart(request, store_dir, max_files):
    """Every part in arrival order: fields keep their bytes, file parts are
    streamed to store_dir.  Returns (parts, values by field name).  More
    parts or files than allowed, or a part over its size, raise UploadTooLarge."""
    parts, values = [], {}
    ctype = request.headers.get("Content-Type", "")
    if not ctype.lower().startswith("multipart/"):
        raise ValueError("not a multipart body")
    if request.content_length is not None and request.content_length > MAX_UPLOAD:
        raise UploadTooLarge("body of %d bytes" % request.content_length)
    reader = await request.multipart()
    index = 0
    files = 0
    while True:
        try:
            part = await reader.next()
        except HttpProcessingError as exc:
            raise ValueError("malformed part headers: %s" % exc.message) from exc
        if part is None:
            break
        index += 1
        if index > MAX_PARTS:
            raise UploadTooLarge("more than %d parts" % MAX_PARTS)
        info = {"name": part.name, "filename": part.filename,
                "content_type": part.headers.get("Content-Type"),
                "content_disposition": part.headers.get("Content-Disposition")}
        if part.filename is not None:
            files += 1
            if files > max_files:
                raise UploadTooLarge("more than %d files" % max_files)
            os.makedirs(store_dir, exist_ok=True)
            stored = "%02d-%s" % (index, safe_file_name(part.filename))
            size, sha = await _save_part(part, os.path.join(store_dir, stored), MAX_FILE_PART)
            info.update(size=size, sha256=sha, stored_as=stored)
        else:
            data = await _read_field(part, MAX_FIELD)
            info.update(size=len(data), sha256=hashlib.sha256(data).hexdigest(),
                        value=bytes(data[:BODY_LIMIT]).decode("utf-8", "replace"))
            values.setdefault(part.name, bytes(data))
        parts.append(info)
    return parts, values


def _json_part(values, name):
    raw = values.get(name)
    if raw is None:
        return None, None
    try:
        obj = json.loads(raw.decode("utf-8").strip())
    except ValueError:
        return raw.decode("utf-8", "replace"), None
    return raw.decode("utf-8", "replace"), obj


@signed(signing.TICKET_TIMESTAMP)
async def createticker(request):
    app = request.app
    tickets_dir = os.path.join(app["config"].data_dir, "tickets")
    os.makedirs(tickets_dir, exist_ok=True)
    # Parts land in a scratch folder first so that a refused ticket leaves
    # nothing behind that looks like a stored one.
    scratch = os.path.join(tickets_dir, ".incoming-%s" % secrets.token_hex(6))
    try:
        try:
            parts, values = await _read_multipart(request, os.path.join(scratch, "files"), MAX_TICKET_FILES)
        except ValueError as exc:
            request["log"]["multipart_error"] = str(exc)
            if isinstance(exc, UploadTooLarge):
                return failure(request, CODE_BAD_BODY, "upload too large")
            return failure(request, CODE_BAD_BODY, "malformed multipart body")
        request["log"]["parts"] = parts
        ticker_text, ticker = _json_part(values, "ticker")
        category_text, category = _json_part(values, "category")
        if not isinstance(ticker, dict) or not isinstance(category, dict):
            return failure(request, CODE_BAD_BODY, "ticker and category must be JSON objects")
        rule = request.get("rule") or {}
        if rule.get("code", OK) != OK:
            return reply(request, {"code": OK, "message": "success", "ticket_id": 0})
        async with app["ticket_lock"]:
            ticket_id = _next_ticket_id(tickets_dir, app["faults"]["ticket_id_floor"])
            final = os.path.join(tickets_dir, str(ticket_id))
            os.makedirs(scratch, exist_ok=True)
            meta = {
                "ticket_id": ticket_id,
                "received": request["log"]["time"],
                "uname": request.get("uname"),
                "ticker": ticker,
                "ticker_text": ticker_text,
                "category": category,
                "category_text": category_text,
                "parts": parts,
                "attachments": [p for p in parts if p["name"] == "uploadfiles" and p.get("filename") is not None],
            }
            with open(os.path.join(scratch, "ticket.json"), "w", encoding="utf-8") as fh:
                json.dump(meta, fh, ensure_ascii=False, indent=2)
            os.rename(scratch, final)
        request["log"]["ticket_id"] = ticket_id
        return reply(request, {"code": OK, "message": "success", "ticket_id": ticket_id})
    finally:
        if os.path.isdir(scratch):
            shutil.rmtree(scratch, ignore_errors=True)


@signed()
async def urobot_session(request):
    _, token, error = await read_chat_body(request)
    if error is not None:
        return error
    lang = language(request)
    base = base_url(request)
    hub = request.app["hub"]
    session = hub.robot_session(token, lang, base)
    texts = request.app["data"].robot_texts(lang)
    request["log"]["lang"] = lang
    return assigned(request, token, "urobot", {
        "robotName": texts["robotName"],
        "logoUrl": base + "/static/robot-logo.png",
        "logId": session.log_id,
        "sessionId": session.robot_session_id,
        "helloWord": texts["helloWord"],
        "leadingWord": texts["leadingWord"],
        "topAsk": list(texts["topAsk"]),
    })


@signed()
async def turn_agent(request):
    _, token, error = await read_chat_body(request)
    if error is not None:
        return error
    app = request.app
    hub, faults = app["hub"], app["faults"]
    base = base_url(request)
    session = hub.session_for(token, language(request), base)
    mode = faults["turn_agent"]
    request["log"]["turn_agent_mode"] = mode
    if mode == "busy":
        if faults["busy_assign_after_ms"]:
            hub.assign_after_busy(session, base, faults["busy_assign_after_ms"])
        return failure(request, 2001, "busy")
    if mode == "unavailable":
        return failure(request, 2002, "unavailable")
    hub.assign_agent(session)
    agent = session.agent
    hub.greet_later(session, base, 0.2, faults["agent_greeting"])
    return assigned(request, token, "agent", {
        "agent_id": agent.get("id"),
        "agent_name": agent.get("name", ""),
        "agent_avatar": hub.agent_avatar(session, base),
        "team": agent.get("team", ""),
        "im_sub_session_id": session.agent_session_id,
    })


@signed()
async def answer_appraise(request):
    body, _, error = await read_chat_body(request)
    if error is not None:
        return error
    request.app["appraisals"].append(body)
    return reply(request, {"code": OK, "message": "success"})


@signed()
async def im_session(request):
    body, error = await read_json_body(request)
    if error is not None:
        return error
    return reply(request, {"code": OK, "message": "success"})


@signed()
async def uploadfile(request):
    app = request.app
    key = secrets.token_hex(8)
    folder = os.path.join(app["config"].data_dir, "uploads", key)
    try:
        parts, values = await _read_multipart(request, folder, MAX_CHAT_FILES)
    except ValueError as exc:
        request["log"]["multipart_error"] = str(exc)
        shutil.rmtree(folder, ignore_errors=True)
        if isinstance(exc, UploadTooLarge):
            return failure(request, CODE_BAD_BODY, "upload too large")
        return failure(request, CODE_BAD_BODY, "malformed multipart body")
    request["log"]["parts"] = parts
    files = [p for p in parts if p["name"] == "uploadfile" and p.get("filename") is not None]
    msg_id = values.get("message_id", b"").decode("utf-8", "replace")
    if not files:
        return failure(request, CODE_BAD_BODY, "uploadfile part missing")
    upload = files[0]
    app["uploads"][key] = {"path": os.path.join(folder, upload["stored_as"]),
                           "filename": upload["filename"],
                           "content_type": upload["content_type"]}
    return reply(request, {"code": OK, "message": "success",
                           "fileurl": key + "/", "filename": upload["filename"],
                           "filesize": upload["size"], "message_id": msg_id})


def _download_headers(filename, content_type):
    """Downloads are attachments, typed as uploaded only when the type is a
    passive one, and never sniffed into something else."""
    ctype = (content_type or "").split(";")[0].strip().lower()
    if ctype not in PASSIVE_TYPES:
        ctype = "application/octet-stream"
    return {"Content-Type": ctype,
            "Content-Disposition": "attachment; filename*=UTF-8''%s" % urllib.parse.quote(filename, safe=""),
            "X-Content-Type-Options": "nosniff"}


async def download(request):
    key = request.match_info["key"]
    if key == "sample":
        name = request.match_info["name"]
        if name == "screenshot.png":
            return web.Response(body=request.app["data"].badge_png("screenshot"),
                                headers=_download_headers(name, "image/png"))
        if name == "tarvo-setup-guide.txt":
            headers = _download_headers(name, "text/plain")
            headers["Content-Type"] = "text/plain; charset=utf-8"
            return web.Response(body=chat.SAMPLE_TEXT_FILE, headers=headers)
        raise web.HTTPNotFound()
    item = request.app["uploads"].get(key)
    if item is None or not os.path.isfile(item["path"]):
        raise web.HTTPNotFound()
    return web.FileResponse(item["path"], headers=_download_headers(item["filename"], item["content_type"]))


async def qrcode(request):
    data = request.app["data"].qr_png(request.match_info["name"])
    if data is None:
        raise web.HTTPNotFound()
    return web.Response(body=data, content_type="image/png")


async def static_picture(request):
    name = request.match_info["name"]
    data = request.app["data"].badge_png(name)
    if data is None:
        raise web.HTTPNotFound()
    return web.Response(body=data, content_type="image/png")


async def chat_socket(request):
    app = request.app
    token = request["params"].get("customer_token")
    rule = request.get("rule") or {}
    if "status" in rule:
        # A chosen status refuses the upgrade itself.
        return web.Response(status=rule["status"], text="refused by fault rule")
    ws = web.WebSocketResponse(autoping=True, max_msg_size=MAX_UPLOAD)
    await ws.prepare(request)
    hub = app["hub"]
    conn = chat.Connection(token if token is not None else "", ws, request, base_url(request))
    request["log"].update(outcome="websocket", connection=conn.id, customer_token=conn.token)
    app["log"].add("ws_open", path="/im/v1/chat", connection=conn.id, customer_token=conn.token)
    await hub.opened(conn)
    beat = hub.spawn(hub.heartbeat(conn))
    try:
        async for msg in ws:
            if msg.type == WSMsgType.TEXT:
                await hub.client_frame(conn, msg.data)
            elif msg.type == WSMsgType.BINARY:
                app["log"].add("ws_in", path="/im/v1/chat", connection=conn.id,
                               customer_token=conn.token, binary_size=len(msg.data),
                               note="binary frame ignored")
    finally:
        if conn.close_code is not None and not ws.closed:
            await ws.close(code=conn.close_code)
        beat.cancel()
        hub.closed(conn)
        app["log"].add("ws_close", path="/im/v1/chat", connection=conn.id,
                       customer_token=conn.token, close_code=ws.close_code)
    return ws


# -- control routes (tests only; never signed) -------------------------------------

async def control_faults_get(request):
    return web.json_response(request.app["faults"].state)


async def control_faults_post(request):
    try:
        changes = await request.json()
        state = request.app["faults"].update(changes)
    except (ValueError, FaultError) as exc:
        return web.json_response({"error": str(exc)}, status=400)
    return web.json_response(state)


async def control_reset(request):
    app = request.app
    app["faults"].reset()
    app["log"].clear()
    # Message ids of earlier tests are no repeats for the next one.
    for session in app["hub"].sessions.values():
        session.seen_ids.clear()
    for listener in app["blackholes"]:
        listener.close()
    app["blackholes"].clear()
    return web.json_response({"ok": True})


def _int_query(request, name, default=0):
    try:
        return int(request.query.get(name, default))
    except ValueError:
        raise web.HTTPBadRequest(text="%s must be an integer" % name)


async def control_requests(request):
    entries = await request.app["log"].wait_for(
        since=_int_query(request, "since"), path=request.query.get("path"),
        kind=request.query.get("kind"), timeout=_int_query(request, "wait_ms") / 1000.0)
    return web.json_response(entries, dumps=lambda o: json.dumps(o, ensure_ascii=False))


async def control_ticket_list(request):
    tickets_dir = os.path.join(request.app["config"].data_dir, "tickets")
    ids = []
    if os.path.isdir(tickets_dir):
        ids = sorted(int(name) for name in os.listdir(tickets_dir)
                     if name.isdigit() and os.path.isfile(os.path.join(tickets_dir, name, "ticket.json")))
    return web.json_response(ids)


async def control_tickets(request):
    path = os.path.join(request.app["config"].data_dir, "tickets", request.match_info["id"], "ticket.json")
    if not re.fullmatch(r"\d+", request.match_info["id"]) or not os.path.isfile(path):
        raise web.HTTPNotFound()
    with open(path, encoding="utf-8") as fh:
        meta = json.load(fh)
    meta["folder"] = os.path.dirname(path)
    return web.json_response(meta, dumps=lambda o: json.dumps(o, ensure_ascii=False))


async def control_sockets(request):
    hub = request.app["hub"]
    conns = await hub.wait_for_socket(request.query.get("customer_token"),
                                      _int_query(request, "wait_ms") / 1000.0)
    return web.json_response([c.describe() for c in conns])


async def control_sessions(request):
    hub = request.app["hub"]
    return web.json_response({t: s.describe() for t, s in hub.sessions.items()})


async def control_push(request):
    """Make "the agent" (or anyone) talk through the open chat socket.

    Body: {"customer_token": optional, default every open socket;
           "text": a raw text frame, sent as is, or
           "frame": a JSON object, sent as is, or
           "kind": one of start_session/message/image/file/close/robot, or a
                   list of them for one frame with several elements;
           "content", "filename", "filesize", "im_sub_session_id",
           "message_id", "agent_id": overrides for the built element(s)}
    """
    app = request.app
    hub = app["hub"]
    try:
        body = await request.json()
    except ValueError:
        return web.json_response({"error": "body must be JSON"}, status=400)
    if not isinstance(body, dict):
        return web.json_response({"error": "body must be a JSON object"}, status=400)
    token = body.get("customer_token")
    conns = hub.connections_for(token)
    if not conns:
        return web.json_response({"delivered": 0, "error": "no open chat socket"}, status=409)
    if "text" in body:
        text = body["text"]
    elif "frame" in body:
        text = json.dumps(body["frame"], ensure_ascii=False)
    else:
        kinds = body.get("kind", "message")
        kinds = kinds if isinstance(kinds, list) else [kinds]
        session = hub.session_for(conns[0].token, base=conns[0].base)
        if "agent_id" in body:
            agent = app["data"].agent(body["agent_id"])
            if agent is None:
                return web.json_response({"error": "unknown agent"}, status=400)
            session.agent = agent
        if kinds == ["robot"]:
            frame = hub.robot_answer(session, body.get("content", ""), "message")
            if "content" in body:
                frame["messages"]["ansContent"] = body["content"]
        else:
            bad = [k for k in kinds if k not in chat.AGENT_KINDS]
            if bad:
                return web.json_response({"error": "unknown kind: %s" % ", ".join(map(str, bad))}, status=400)
            if session.agent is None:
                hub.assign_agent(session)
            overrides = {k: body[k] for k in ("content", "filename", "filesize", "im_sub_session_id", "message_id")
                         if k in body}
            elements = [hub.agent_element(session, k, conns[0].base, **dict(overrides)) for k in kinds]
            if "close" in kinds:
                session.agent = None
                session.closed = True
            frame = hub.agent_frame(session, elements)
        text = json.dumps(frame, ensure_ascii=False)
    delivered = 0
    for conn in conns:
        if await hub.send_text(conn, text, note="pushed"):
            delivered += 1
    return web.json_response({"delivered": delivered, "frame": text})


async def control_drop(request):
    """Drop chat sockets: "abort" cuts the TCP connection without a close
    frame (the default), "close" closes with the given code."""
    hub = request.app["hub"]
    try:
        body = await request.json() if request.can_read_body else {}
    except ValueError:
        return web.json_response({"error": "body must be JSON"}, status=400)
    conns = hub.connections_for(body.get("customer_token"))
    mode = body.get("mode", "abort")
    for conn in conns:
        request.app["log"].add("ws_drop", path="/im/v1/chat", connection=conn.id,
                               customer_token=conn.token, note=mode)
        if mode == "close":
            # The socket's own handler does the closing (see chat_socket):
            # closing from here would race with its default close code.
            conn.close_code = int(body.get("code", 1000))
            await conn.ws.close(code=conn.close_code)
        else:
            hub.abort(conn)
    return web.json_response({"dropped": len(conns)})


async def control_blackhole(request):
    """A listener that accepts connections and never reads or answers: a
    server that "never answers", for time-outs at the TLS or HTTP level."""
    loop = asyncio.get_running_loop()
    accepted = []

    class Silent(asyncio.Protocol):
        def connection_made(self, transport):
            accepted.append(transport)
            transport.pause_reading()

    host = request.app["host"]
    server = await loop.create_server(Silent, host=host, port=0, family=socket.AF_INET if ":" not in host else socket.AF_INET6)
    port = server.sockets[0].getsockname()[1]

    class Listener:
        def close(self):
            server.close()
            for t in accepted:
                t.abort()
    request.app["blackholes"].append(Listener())
    return web.json_response({"host": host, "port": port})


# -- application ------------------------------------------------------------------

def create_app(config, host="127.0.0.1"):
    app = web.Application(middlewares=[api_middleware], client_max_size=MAX_UPLOAD)
    app["config"] = config
    app["host"] = host
    app["faults"] = Faults(config.faults)
    app["log"] = RequestLog(config.request_log)
    app["data"] = SampleData(device_tree=config.device_tree, agents=config.agents)
    app["hub"] = chat.ChatHub(app["data"], app["faults"], app["log"])
    app["tokens"] = set()
    app["uploads"] = {}
    app["appraisals"] = []
    app["blackholes"] = []
    app["ticket_lock"] = asyncio.Lock()

    r = app.router
    r.add_get("/api/ping", ping)
    r.add_post("/api/createuser", createuser)
    r.add_get("/api/getDeviceTree", get_device_tree)
    r.add_get("/api/agents", agents)
    r.add_get("/api/serviceUrl", service_url)
    r.add_post("/api/agentinfo", agentinfo)
    r.add_post("/api/createticker", createticker)
    r.add_post("/im/v1/urobot_session", urobot_session)
    r.add_post("/im/v1/turn_agent", turn_agent)
    r.add_post("/im/v1/answer_appraise", answer_appraise)
    r.add_post("/im/v1/session", im_session)
    r.add_post("/im/v1/uploadfile", uploadfile)
    r.add_get("/im/v1/dl/{key}/{name:.*}", download)
    r.add_get("/im/v1/chat", chat_socket)
    r.add_get("/qrcode/{name}.png", qrcode)
    r.add_get("/static/avatar/{name}.png", static_picture)
    r.add_get("/static/{name}.png", static_picture)
    if config.control:
        r.add_get("/_control/faults", control_faults_get)
        r.add_post("/_control/faults", control_faults_post)
        r.add_post("/_control/reset", control_reset)
        r.add_get("/_control/requests", control_requests)
        r.add_get("/_control/tickets", control_ticket_list)
        r.add_get("/_control/tickets/{id}", control_tickets)
        r.add_get("/_control/chat/sockets", control_sockets)
        r.add_get("/_control/chat/sessions", control_sessions)
        r.add_post("/_control/chat/push", control_push)
        r.add_post("/_control/chat/drop", control_drop)
        r.add_post("/_control/blackhole", control_blackhole)

    async def on_shutdown(app):
        await app["hub"].cancel_all()
        for listener in app["blackholes"]:
            listener.close()
        app["log"].close()
    app.on_shutdown.append(on_shutdown)
    return app
