# SPDX-License-Identifier: GPL-3.0-or-later
"""Command line, TLS mode and the request log file."""

import asyncio
import json
import os
import signal
import ssl
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request

import aiohttp

from serverfixture import EXE, Server, SharedServer, signed_query


class TlsTest(SharedServer, unittest.TestCase):
    server_options = {"tls": True}

    def test_https_with_test_ca(self):
        s = self.server
        self.assertTrue(s.base.startswith("https://"))
        self.assertEqual(s.get("/api/ping").json()["code"], 1000)
        tree = s.signed_get("/api/getDeviceTree").json()["value"]
        url = tree["max_categories"][0]["qr_codes"][0]["url"]
        self.assertTrue(url.startswith(s.base + "/qrcode/"), url)
        self.assertEqual(s.requests(path="/api/ping")[-1]["scheme"], "https")

    def test_untrusted_without_the_ca(self):
        s = self.server
        plain = ssl.create_default_context()
        with self.assertRaises(urllib.error.URLError) as ctx:
            urllib.request.urlopen(s.base + "/api/ping", timeout=5, context=plain)
        self.assertIsInstance(ctx.exception.reason, ssl.SSLCertVerificationError)

    def test_names_in_certificate(self):
        for host in ("localhost", "127.0.0.1"):
            with self.subTest(host=host):
                url = "https://%s:%d/api/ping" % (host, self.server.port)
                with urllib.request.urlopen(url, timeout=5, context=self.server.ssl_context) as r:
                    self.assertEqual(r.status, 200)

    def test_wss_chat(self):
        async def run():
            async with aiohttp.ClientSession() as http:
                async with http.ws_connect(self.server.ws_base + "/im/v1/chat?customer_token=t",
                                           ssl=self.server.ssl_context) as ws:
                    await ws.send_str(json.dumps({"customer_token": "t", "message_id": "m", "type": "message",
                                                  "data": {"content": "hi"}}))
                    msg = await ws.receive(timeout=3)
                    return json.loads(msg.data)
        self.assertEqual(asyncio.run(run())["message_id"], "m")


class WithTestCaTest(unittest.TestCase):
    INNER = r"""
set -e
d=$TSS_TEST_CA_DIR
test -f /etc/ssl/certs/tarvo-test-ca.pem
# Qt finds CAs through the hashed names of the folder.
test -e "/etc/ssl/certs/$(openssl x509 -hash -noout -in "$d/ca.pem").0"
"$EXE" --tls --cert "$d/server.pem" --key "$d/server.key" --port-file "$d/port" >/dev/null &
pid=$!
while [ ! -s "$d/port" ]; do sleep 0.05; done
/usr/bin/python3 -c "import urllib.request,sys; print(urllib.request.urlopen('https://localhost:%s/api/ping' % sys.argv[1]).status)" "$(cat "$d/port")"
kill $pid
wait $pid
"""

    def test_wrapper_trusts_ca_only_inside(self):
        wrapper = os.path.join(os.path.dirname(EXE), "tls", "with-test-ca.sh")
        probe = subprocess.run([wrapper, "--", "true"], capture_output=True)
        if probe.returncode != 0:
            self.skipTest("no private mount namespace here: %s" % probe.stderr.decode().strip())
        result = subprocess.run([wrapper, "--", "bash", "-c", self.INNER], capture_output=True, timeout=60,
                                env=dict(os.environ, EXE=EXE))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(result.stdout.decode().strip(), "200")
        self.assertFalse(os.path.exists("/etc/ssl/certs/tarvo-test-ca.pem"))


class CommandLineTest(unittest.TestCase):
    def run_exe(self, *args):
        return subprocess.run([EXE] + list(args), capture_output=True, timeout=20)

    def test_refused_arguments(self):
        cases = [
            ("tls without cert", ["--tls"]),
            ("port out of range", ["--port", "70000"]),
            ("bad config text", ["--config", "{not json"]),
            ("unknown switch", ["--config", '{"colour": 1}']),
            ("missing config file", ["--config", "/nonexistent/faults.json"]),
            ("unknown language", ["--lang", "de-DE"]),
        ]
        for label, args in cases:
            with self.subTest(label):
                result = self.run_exe(*args)
                self.assertEqual(result.returncode, 2, result.stderr)

    def test_port_in_use(self):
        server = Server()
        try:
            result = self.run_exe("--port", str(server.port))
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"tarvo-support-server", result.stderr)
        finally:
            server.stop()

    def test_request_log_file_and_clean_exit(self):
        server = Server()
        try:
            server.signed_get("/api/agents")
            server.get("/api/ping")
            with open(server.request_log, encoding="utf-8") as fh:
                lines = [json.loads(line) for line in fh]
            self.assertEqual([(e["kind"], e["path"]) for e in lines], [("http", "/api/agents"), ("http", "/api/ping")])
            self.assertEqual(lines[0]["seq"] + 1, lines[1]["seq"])
            server.proc.send_signal(signal.SIGTERM)
            self.assertEqual(server.proc.wait(10), 0)
        finally:
            server.stop()

    def test_temporary_data_dir_removed_at_exit(self):
        with tempfile.TemporaryDirectory() as tmp:
            port_file = os.path.join(tmp, "port")
            proc = subprocess.Popen([EXE, "--port-file", port_file], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                first = proc.stdout.readline().decode()
                self.assertIn("listening on http://127.0.0.1:", first)
                data_dir = first.rsplit("data in ", 1)[1].rstrip(")\n")
                self.assertTrue(os.path.isdir(data_dir))
                with open(port_file) as fh:
                    self.assertIn(":%d " % int(fh.read()), first)
            finally:
                proc.send_signal(signal.SIGINT)
                self.assertEqual(proc.wait(10), 0)
                proc.stdout.close()
                proc.stderr.close()
            self.assertFalse(os.path.exists(data_dir))

    def test_start_script(self):
        script = os.path.join(os.path.dirname(EXE), "start-server.sh")
        with tempfile.TemporaryDirectory() as state:
            result = subprocess.run([script, state, "--lang", "bo-CN"], capture_output=True, timeout=20)
            self.assertEqual(result.returncode, 0, result.stderr)
            port, pid = map(int, result.stdout.split())
            try:
                url = "http://127.0.0.1:%d/api/serviceUrl?%s" % (port, signed_query(""))
                with urllib.request.urlopen(url, timeout=5) as r:
                    self.assertIn("/bo/", json.loads(r.read())["value"])
            finally:
                os.kill(pid, signal.SIGTERM)
            failed = subprocess.run([script, state, "--no-such-option"], capture_output=True, timeout=20)
            self.assertEqual(failed.returncode, 1)
            self.assertIn(b"unrecognized arguments", failed.stderr)

    def test_fixed_language_and_no_control(self):
        server = Server("--lang", "zh-HK", "--no-control")
        try:
            url = server.get("/api/serviceUrl?" + signed_query("")).json()["value"]
            self.assertIn("zh-hk", url)
            self.assertEqual(server.get("/_control/faults").status, 404)
        finally:
            server.stop()

    def test_control_token(self):
        server = Server("--control-token", "t0k3n")
        try:
            self.assertEqual(server.get("/_control/faults").status, 403)
            self.assertEqual(server.get("/_control/faults", headers={"X-Control-Token": "wrong"}).status, 403)
            self.assertEqual(server.get("/_control/faults", headers={"X-Control-Token": "t0k3n"}).status, 200)
            # The API itself needs no token.
            self.assertEqual(server.get("/api/ping").status, 200)
        finally:
            server.stop()

    def test_other_signing_word_and_tree(self):
        with tempfile.TemporaryDirectory() as tmp:
            tree_path = os.path.join(tmp, "tree.json")
            with open(tree_path, "w") as fh:
                json.dump({"max_categories": [{"ename": "Only", "mid_cateories": [], "qr_codes": []}]}, fh)
            server = Server("--signing-word", "abcdefghijklmnopqrst", "--device-tree", tree_path)
            try:
                self.assertNotEqual(server.signed_get("/api/getDeviceTree").json()["code"], 1000)
                from tss_support_server import signing
                query = "uname=&timestamp=4294967295&sign=" + signing.signature("", "4294967295", "abcdefghijklmnopqrst")
                obj = server.get("/api/getDeviceTree?" + query).json()
                self.assertEqual(obj["value"]["max_categories"][0]["ename"], "Only")
            finally:
                server.stop()


if __name__ == "__main__":
    unittest.main()
