#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Session-bus activation of the Support window.

The sandbox's session bus has the build tree's activation file (the same
template as the installed one, with the built program's path).  Starting the
name must start the program with "dbusstart", which builds the window and
publishes it but keeps it hidden; the ServiceSession call that follows shows
it.  Runs under the sandbox's Xvfb.
"""

import argparse
import os
import subprocess
import sys
import time
import unittest

import dbus

SKIP = 77
NAME = "com.halvin.hde.ServiceAndSupport"
PATH = "/com/halvin/hde/ServiceAndSupport"


def viewable_windows_of(pid):
    """Ids of the top-level windows of process `pid` that are mapped."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, check=True)
    found = []
    for line in tree.stdout.splitlines():
        word = line.strip().split(" ", 1)[0]
        if not word.startswith("0x"):
            continue
        prop = subprocess.run(["xprop", "-id", word, "_NET_WM_PID"], capture_output=True, text=True)
        if not prop.stdout.strip().endswith("= " + str(pid)):
            continue
        info = subprocess.run(["xwininfo", "-id", word], capture_output=True, text=True)
        if "Map State: IsViewable" in info.stdout:
            found.append(word)
    return found


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.2)
    return predicate()


class SessionActivationTest(unittest.TestCase):
    program = None

    def test_activation_starts_hidden_and_the_call_shows(self):
        bus = dbus.SessionBus()
        daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
        self.assertFalse(daemon.NameHasOwner(NAME, dbus_interface="org.freedesktop.DBus"))

        started = daemon.StartServiceByName(NAME, dbus.UInt32(0), dbus_interface="org.freedesktop.DBus",
                                            timeout=60)
        self.assertEqual(started, 1)  # DBUS_START_REPLY_SUCCESS: it was not running
        pid = int(daemon.GetConnectionUnixProcessID(NAME, dbus_interface="org.freedesktop.DBus"))
        with open(f"/proc/{pid}/cmdline", "rb") as fh:
            argv = fh.read().rstrip(b"\0").split(b"\0")
        self.assertEqual(os.path.realpath(argv[0].decode()), os.path.realpath(self.program))
        self.assertEqual(argv[1:], [b"dbusstart"])

        # Answered only once the event loop runs, i.e. after the point where
        # a normal start shows the window.
        window = bus.get_object(NAME, PATH)
        window.Ping(dbus_interface="org.freedesktop.DBus.Peer", timeout=30)
        time.sleep(0.5)
        self.assertEqual(viewable_windows_of(pid), [], "dbusstart must not show the window")

        window.ServiceSession(dbus.Int32(3), dbus_interface=NAME, timeout=30)
        self.assertTrue(wait_for(lambda: viewable_windows_of(pid), 10), "ServiceSession did not show the window")

        # A second activation request finds it running and starts nothing.
        again = daemon.StartServiceByName(NAME, dbus.UInt32(0), dbus_interface="org.freedesktop.DBus")
        self.assertEqual(again, 2)  # DBUS_START_REPLY_ALREADY_RUNNING
        os.kill(pid, 15)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    if os.environ.get("TSS_SANDBOX") != "1" or not os.environ.get("DISPLAY"):
        print("run inside testing/sandbox/tss-sandbox --display")
        return SKIP
    SessionActivationTest.program = args.program
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
