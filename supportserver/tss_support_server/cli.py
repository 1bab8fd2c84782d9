# SPDX-License-Identifier: GPL-3.0-or-later
"""Command line of tarvo-support-server."""

import argparse
import asyncio
import ipaddress
import json
import logging
import os
import signal
import socket
import ssl
import sys
import tempfile

from aiohttp import web

from . import signing
from .app import Config, create_app
from .faults import FaultError, Faults


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="tarvo-support-server",
        description="Reference support server for tarvo-service-support: signed HTTP API, "
                    "IM posts and the chat WebSocket, with sample data and switchable faults.")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--port", type=int, default=0, help="port to listen on; 0 picks a free one (default)")
    p.add_argument("--port-file", help="write the port here once listening (for tests)")
    p.add_argument("--data-dir", help="storage for tickets and uploads (default: a temporary folder "
                                      "removed at exit)")
    p.add_argument("--tls", action="store_true", help="serve https and wss instead of http and ws")
    p.add_argument("--cert", help="PEM certificate chain for --tls")
    p.add_argument("--key", help="PEM private key for --tls")
    p.add_argument("--signing-word", default=signing.DEFAULT_SIGNING_WORD,
                   help="shared signing word the client signs with")
    p.add_argument("--request-log", help="append every request and frame to this file, one JSON object a line")
    p.add_argument("--config", help="fault switches at start: a JSON object, or a file holding one")
    p.add_argument("--lang", help="answer in this language whatever the client asks for "
                                  "(zh-CN, zh-TW, zh-HK, en-US, ug-CN, bo-CN)")
    p.add_argument("--device-tree", help="serve this device-tree JSON instead of the sample one")
    p.add_argument("--agents", help="serve this agents JSON instead of the sample one")
    p.add_argument("--no-control", action="store_true", help="do not offer the /_control endpoints")
    p.add_argument("--control-token", metavar="TOKEN",
                   help="/_control requests must carry the header X-Control-Token: TOKEN")
    p.add_argument("-v", "--verbose", action="store_true", help="log every request to stderr")
    args = p.parse_args(argv)
    if args.tls and not (args.cert and args.key):
        p.error("--tls needs --cert and --key")
    if not 0 <= args.port <= 65535:
        p.error("--port out of range")
    if args.control_token is not None and not args.control_token:
        p.error("--control-token must not be empty")
    if args.lang:
        from .sampledata import LANGUAGES
        if args.lang not in LANGUAGES:
            p.error("--lang must be one of " + ", ".join(LANGUAGES))
    return p, args


def load_faults(text):
    if not text:
        return {}
    if text.lstrip().startswith("{"):
        return json.loads(text)
    with open(text, encoding="utf-8") as fh:
        return json.load(fh)


def _listen_socket(host, port):
    infos = socket.getaddrinfo(host, port, type=socket.SOCK_STREAM, flags=socket.AI_PASSIVE)
    family, _, _, _, addr = infos[0]
    sock = socket.socket(family, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(addr)
    sock.listen(128)
    sock.setblocking(False)
    return sock


def _is_loopback(host):
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return host == "localhost"


def _write_port_file(path, port):
    # Written whole under another name first: a test polling for the file
    # never reads half a number.
    tmp = "%s.%d.tmp" % (path, os.getpid())
    with open(tmp, "w", encoding="ascii") as fh:
        fh.write("%d\n" % port)
    os.replace(tmp, path)


async def serve(args, parser):
    try:
        faults = load_faults(args.config)
        Faults(faults)  # refuse bad switches before listening
    except (OSError, ValueError, FaultError) as exc:
        parser.error("--config: %s" % exc)
    tmp = None
    data_dir = args.data_dir
    if not data_dir:
        tmp = tempfile.TemporaryDirectory(prefix="tarvo-support-server-")
        data_dir = tmp.name
    os.makedirs(data_dir, exist_ok=True)
    config = Config(data_dir=data_dir, signing_word=args.signing_word, request_log=args.request_log,
                    faults=faults, lang=args.lang, device_tree=args.device_tree, agents=args.agents,
                    control=not args.no_control, control_token=args.control_token)
    app = create_app(config, host=args.host)
    ssl_ctx = None
    if args.tls:
        ssl_ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ssl_ctx.load_cert_chain(args.cert, args.key)
    runner = web.AppRunner(app, access_log=logging.getLogger("aiohttp.access") if args.verbose else None,
                           handle_signals=False)
    await runner.setup()
    sock = _listen_socket(args.host, args.port)
    port = sock.getsockname()[1]
    site = web.SockSite(runner, sock, ssl_context=ssl_ctx, shutdown_timeout=1.0)
    await site.start()
    # Signals first, then the port file, then the banner: whoever sees the
    # port (file or banner) may stop the server at once and gets a clean exit.
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(sig, stop.set)
    if args.port_file:
        _write_port_file(args.port_file, port)
    scheme = "https" if args.tls else "http"
    print("tarvo-support-server listening on %s://%s:%d (data in %s)" % (
        scheme, args.host if ":" not in args.host else "[%s]" % args.host, port, data_dir), flush=True)

    if not args.no_control and not args.control_token and not _is_loopback(args.host):
        print("tarvo-support-server: warning: /_control is open to everyone who reaches %s; "
              "it is meant for tests on loopback (use --no-control or --control-token)" % args.host,
              file=sys.stderr, flush=True)

    try:
        await stop.wait()
    finally:
        await runner.cleanup()
        if tmp is not None:
            tmp.cleanup()
    return 0


def main(argv=None):
    parser, args = parse_args(sys.argv[1:] if argv is None else argv)
    logging.basicConfig(level=logging.INFO if args.verbose else logging.WARNING,
                        format="%(asctime)s %(name)s %(levelname)s %(message)s")
    try:
        return asyncio.run(serve(args, parser))
    except OSError as exc:
        print("tarvo-support-server: %s" % exc, file=sys.stderr)
        return 1
