#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The agent's bus policy as a real system bus applies it.

Runs a private dbus-daemon of type system whose default policy is the
distribution's (method calls and names denied unless a policy file allows
them), with the agent's policy file and its installed activation file (the
program path pointed at the build).  An unprivileged user (nobody) then
  - may not own the agent's name,
  - reaches each of the three methods, which start the agent and write,
  - is refused everything else the agent's object answers: introspection,
    properties, peer, inherited slots, other paths, calls naming no
    interface.
Needs the real root (to run the bus and switch to another user); skipped
otherwise.
"""

import argparse
import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77
NAME = "com.halvin.serviceandsupport"
PATH = "/com/halvin/serviceandsupport/agent"
IFACE = "com.halvin.serviceandsupport.agent"
DATA = "/usr/share/tarvo-service-support/ini"
PID_FILE = "/tmp/tarvo-service-support-pid"
DENIED = "org.freedesktop.DBus.Error.AccessDenied"

# The default policy of Debian's system bus (/usr/share/dbus-1/system.conf),
# without its service helper: activation starts the program directly, as the
# user running the bus (root here).
BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Properties"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"
          send_member="UpdateActivationEnvironment"/>
    <deny send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Debug.Stats"/>
  </policy>
  <servicedir>{servicedir}</servicedir>
  <includedir>{policydir}</includedir>
</busconfig>
"""

# Runs as nobody: one call per line of the plan, the outcome per line.
CLIENT = r"""
import json, sys
import dbus
bus = dbus.bus.BusConnection(sys.argv[1])
results = {}
try:
    bus.request_name(%(name)r, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    results['own'] = 'granted'
except dbus.DBusException as e:
    results['own'] = e.get_dbus_name()
for label, path, iface, member, sig, args in json.loads(sys.argv[2]):
    args = [dbus.ByteArray(a.encode()) if s == 'ay' else (dbus.Boolean(a) if s == 'b' else a)
            for s, a in zip(sig, args)]
    msg = dbus.lowlevel.MethodCallMessage(%(name)r, path, iface or None, member)
    if sig:
        msg.append(signature=''.join(sig), *args)
    try:
        bus.send_message_with_reply_and_block(msg, 20)
        results[label] = 'reply'
    except dbus.DBusException as e:
        results[label] = e.get_dbus_name()
print(json.dumps(results))
""" % {"name": NAME}

ALLOWED = [
    ("updateDeviceTreeFile", PATH, IFACE, "updateDeviceTreeFile", ["ay"], ["tree from nobody"]),
    ("updateCustomFile", PATH, IFACE, "updateCustomFile", ["ay"], ["customer from nobody"]),
    ("downloadQRCode ssayb", PATH, IFACE, "downloadQRCode", ["s", "s", "ay", "b"],
     ["A-B-C", "one.png", "png 1", True]),
    ("downloadQRCode ssay", PATH, IFACE, "downloadQRCode", ["s", "s", "ay"], ["A-B-C", "two.png", "png 2"]),
]
REFUSED = [
    ("introspection", PATH, "org.freedesktop.DBus.Introspectable", "Introspect", [], []),
    ("properties", PATH, "org.freedesktop.DBus.Properties", "GetAll", ["s"], [IFACE]),
    ("peer", PATH, "org.freedesktop.DBus.Peer", "Ping", [], []),
    ("inherited slot", PATH, IFACE, "deleteLater", [], []),
    ("unknown method", PATH, IFACE, "removeEverything", [], []),
    ("no interface named", PATH, "", "updateCustomFile", ["ay"], ["sneaked in"]),
    ("other object path", "/", IFACE, "updateCustomFile", ["ay"], ["sneaked in"]),
    ("other interface", PATH, "com.halvin.serviceandsupport.other", "updateCustomFile", ["ay"], ["sneaked in"]),
]


def nobody_can_run():
    if os.geteuid() != 0:
        return False
    try:
        nobody = pwd.getpwnam("nobody")
    except KeyError:
        return False
    probe = subprocess.run(["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                            "--clear-groups", "true"], capture_output=True)
    return probe.returncode == 0


class SystemBusPolicyTest(unittest.TestCase):
    agent = policy = service = None
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="systembus-")
        os.chmod(cls.tmp, 0o755)
        servicedir = os.path.join(cls.tmp, "system-services")
        policydir = os.path.join(cls.tmp, "system.d")
        os.mkdir(servicedir)
        os.mkdir(policydir)
        shutil.copy(cls.policy, policydir)
        # The installed activation file as it is, but for the program's path.
        with open(cls.service) as fh:
            lines = fh.read().splitlines()
        cls.installed_service = lines
        # The agent writes only for the user whose Support program runs: a
        # program of user nobody stands in for it, named to the agent as
        # the program to look for.
        stand_in = os.path.realpath(shutil.which("sleep"))
        exec_line = "Exec=" + cls.agent + " --gui-program " + stand_in
        with open(os.path.join(servicedir, os.path.basename(cls.service)), "w") as fh:
            for line in lines:
                fh.write((exec_line if line.startswith("Exec=") else line) + "\n")
        nobody = pwd.getpwnam("nobody")
        cls.gui = subprocess.Popen(["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                                    "--clear-groups", stand_in, "600"])
        socket = os.path.join(cls.tmp, "system_bus_socket")
        config = os.path.join(cls.tmp, "system.conf")
        with open(config, "w") as fh:
            fh.write(BUS_CONFIG.format(socket=socket, servicedir=servicedir, policydir=policydir))
        cls.address = "unix:path=" + socket
        # Programs it starts inherit its environment: they must find this
        # bus, not the sandbox's stand-in, as their system bus.
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=cls.address)
        cls.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                    "--print-address=1"], stdout=subprocess.PIPE, text=True, env=env)
        printed = cls.bus.stdout.readline().strip()
        if not printed:
            raise RuntimeError("dbus-daemon did not start")
        # The stand-in's process-id file, written by its user as the program
        # writes its own.
        with open(PID_FILE, "w") as fh:
            fh.write(str(cls.gui.pid))
        os.chown(PID_FILE, nobody.pw_uid, nobody.pw_gid)

    @classmethod
    def tearDownClass(cls):
        cls.bus.terminate()
        cls.bus.wait(10)
        cls.gui.terminate()
        cls.gui.wait(10)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def as_nobody(self, plan):
        nobody = pwd.getpwnam("nobody")
        env = {"PATH": "/usr/bin:/bin", "HOME": "/nonexistent", "LANG": "C.UTF-8"}
        run = subprocess.run(["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}",
                              "--clear-groups", "/usr/bin/python3", "-c", CLIENT, self.address,
                              json.dumps(plan)],
                             capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout)

    def content(self, path):
        try:
            with open(os.path.join(DATA, path), "rb") as fh:
                return fh.read()
        except FileNotFoundError:
            return None

    def test_installed_activation_file(self):
        # What the system bus's launch helper and systemd need of it.
        self.assertEqual(os.path.basename(self.service), NAME + ".service")
        self.assertIn("Name=" + NAME, self.installed_service)
        self.assertIn("User=root", self.installed_service)
        self.assertIn("SystemdService=tarvo-agent.service", self.installed_service)

    def test_nobody_reaches_the_three_methods_and_nothing_else(self):
        results = self.as_nobody(ALLOWED + REFUSED)
        self.assertEqual(results.pop("own"), DENIED)
        expected = {label: "reply" for label, *_ in ALLOWED}
        expected.update({label: DENIED for label, *_ in REFUSED})
        self.assertEqual(results, expected)
        # The calls that went through did their work, as root; the refused
        # ones left nothing behind.
        self.assertEqual(self.content("tarvo-devicetree.json"), b"tree from nobody")
        self.assertEqual(self.content("customer.json"), b"customer from nobody")
        self.assertEqual(self.content("QRCode/A-B-C/one.png"), b"png 1")
        self.assertEqual(self.content("QRCode/A-B-C/two.png"), b"png 2")
        self.assertEqual(os.stat(os.path.join(DATA, "customer.json")).st_uid, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--agent", required=True)
    parser.add_argument("--policy", required=True)
    parser.add_argument("--service", required=True)
    args, rest = parser.parse_known_args()
    if os.environ.get("TSS_SANDBOX") != "1":
        print("run inside testing/sandbox/tss-sandbox: this test writes the product folder")
        return SKIP
    if not nobody_can_run():
        print("SKIP: needs the real root to run a system bus and switch to user nobody")
        return SKIP
    SystemBusPolicyTest.agent = args.agent
    SystemBusPolicyTest.policy = args.policy
    SystemBusPolicyTest.service = args.service
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
