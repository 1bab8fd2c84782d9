# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs tarvo-support-server as a child process for the self-tests and
speaks to it the way the client does (signed queries, Qt-style multipart)."""

import hashlib
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
EXE = os.path.join(ROOT, "tarvo-support-server")
MAKE_CA = os.path.join(ROOT, "tls", "make-test-ca.sh")
sys.path.insert(0, ROOT)

from tss_support_server import signing  # noqa: E402

TS = signing.TIMESTAMP
TICKET_TS = signing.TICKET_TIMESTAMP


def qt_query_value(text):
    """Percent-encode a query value the way the client's tolerant URL
    parsing does for the characters that matter here: non-ASCII as UTF-8,
    blanks; '+', '@', ':' and friends stay literal."""
    return urllib.parse.quote(text, safe="!$'()*+,;:@/?-._~")


def signed_query(uname, timestamp=TS, word=signing.DEFAULT_SIGNING_WORD):
    return "uname=%s&timestamp=%s&sign=%s" % (
        qt_query_value(uname), timestamp, signing.signature(uname, timestamp, word))


def multipart(parts, boundary="boundary_.oOo._MTYwNzk0NTkzNw==MTE3NDQ0NDg="):
    """Body and content type of a form-data post shaped like the client's:
    parts are (name, value bytes, filename or None, content type or None)."""
    out = bytearray()
    for name, value, filename, ctype in parts:
        out += b"--" + boundary.encode() + b"\r\n"
        if ctype:
            out += b"Content-Type: " + ctype.encode() + b"\r\n"
        disp = 'form-data; name="%s"' % name
        if filename is not None:
            disp += '; filename="%s"' % filename
        out += b"Content-Disposition: " + disp.encode("utf-8") + b"\r\n\r\n"
        out += value + b"\r\n"
    out += b"--" + boundary.encode() + b"--\r\n"
    return bytes(out), 'multipart/form-data; boundary="%s"' % boundary


class Reply:
    def __init__(self, status, headers, body):
        self.status = status
        self.headers = headers
        self.body = body

    def json(self):
        return json.loads(self.body.decode("utf-8"))


class Server:
    """One server process in its own temporary folder."""

    def __init__(self, *args, tls=False, config=None, data_dir=None):
        self.tmp = tempfile.mkdtemp(prefix="tss-selftest-")
        self.port_file = os.path.join(self.tmp, "port")
        self.request_log = os.path.join(self.tmp, "requests.jsonl")
        self.data_dir = data_dir or os.path.join(self.tmp, "data")
        self.tls_dir = None
        self.ssl_context = None
        cmd = [EXE, "--port", "0", "--port-file", self.port_file, "--data-dir", self.data_dir,
               "--request-log", self.request_log]
        if tls:
            self.tls_dir = os.path.join(self.tmp, "tls")
            subprocess.run([MAKE_CA, self.tls_dir], check=True, stdout=subprocess.DEVNULL)
            cmd += ["--tls", "--cert", os.path.join(self.tls_dir, "server.pem"),
                    "--key", os.path.join(self.tls_dir, "server.key")]
            self.ssl_context = ssl.create_default_context(cafile=os.path.join(self.tls_dir, "ca.pem"))
        if config is not None:
            cmd += ["--config", json.dumps(config)]
        cmd += list(args)
        self.scheme = "https" if tls else "http"
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while not os.path.exists(self.port_file):
            if self.proc.poll() is not None:
                out, err = self.proc.communicate()
                raise RuntimeError("server exited with %s: %s" % (self.proc.returncode, err.decode()))
            if time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("server did not start")
            time.sleep(0.05)
        with open(self.port_file) as fh:
            self.port = int(fh.read())
        self.base = "%s://127.0.0.1:%d" % (self.scheme, self.port)
        self.ws_base = "%s://127.0.0.1:%d" % ("wss" if tls else "ws", self.port)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream:
                stream.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # -- plain HTTP -----------------------------------------------------------

    def request(self, method, path, body=None, content_type=None, headers=None, timeout=10):
        req = urllib.request.Request(self.base + path, data=body, method=method)
        if content_type:
            req.add_header("Content-Type", content_type)
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        try:
            with urllib.request.urlopen(req, timeout=timeout, context=self.ssl_context) as resp:
                return Reply(resp.status, resp.headers, resp.read())
        except urllib.error.HTTPError as exc:
            return Reply(exc.code, exc.headers, exc.read())

    def get(self, path, **kw):
        return self.request("GET", path, **kw)

    def post_json(self, path, obj, **kw):
        body = obj if isinstance(obj, bytes) else json.dumps(obj, indent=4).encode("utf-8")
        return self.request("POST", path, body=body, content_type="application/json", **kw)

    def signed_get(self, path, uname="", timestamp=TS, **kw):
        return self.get(path + "?" + signed_query(uname, timestamp), **kw)

    def signed_post(self, path, obj, uname="", timestamp=TS, **kw):
        return self.post_json(path + "?" + signed_query(uname, timestamp), obj, **kw)

    def post_multipart(self, path, parts, uname="", timestamp=TS):
        body, ctype = multipart(parts)
        return self.request("POST", path + "?" + signed_query(uname, timestamp), body=body, content_type=ctype)

    # -- control --------------------------------------------------------------

    def control(self, path, obj=None, method=None):
        body = None if obj is None else json.dumps(obj).encode("utf-8")
        reply = self.request(method or ("GET" if obj is None else "POST"), "/_control" + path,
                             body=body, content_type="application/json" if body is not None else None)
        try:
            return reply.status, json.loads(reply.body.decode("utf-8")) if reply.body else None
        except ValueError:
            return reply.status, reply.body.decode("utf-8", "replace")

    def faults(self, **changes):
        status, state = self.control("/faults", changes)
        if status != 200:
            raise AssertionError("fault switch refused: %s" % state)
        return state

    def reset(self):
        self.control("/reset", {})

    def requests(self, path=None, kind=None, since=0, wait_ms=0):
        query = {"since": since, "wait_ms": wait_ms}
        if path:
            query["path"] = path
        if kind:
            query["kind"] = kind
        return self.control("/requests?" + urllib.parse.urlencode(query))[1]

    def createuser(self, uid=1000, username="alice", nickname="Al"):
        reply = self.signed_post("/api/createuser", {"uid": uid, "username": username, "nickname": nickname},
                                 uname=username)
        return reply.json()["data"]["openapitoken"]


class SharedServer:
    """One server for all the tests of a class: starting a process per test
    would make the suite crawl.  Mix in before the TestCase class."""

    server_args = ()
    server_options = {}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = Server(*cls.server_args, **cls.server_options)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        super().tearDownClass()


class ServerTestCase(SharedServer, unittest.TestCase):
    """Shared server whose faults, request log and chat state start clean
    in every test, so that no test sees what the one before it switched on."""

    def setUp(self):
        super().setUp()
        self.server.reset()


def sha256(data):
    return hashlib.sha256(data).hexdigest()
