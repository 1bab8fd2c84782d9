#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Installs the build into a staging folder (DESTDIR) and checks the result
the way menus, software centres, the buses, systemd and the dynamic linker
read it: one id across menu entry, AppStream file and session bus; the icon
the menu entry names present in the hicolor theme; activation files named
after their bus names and starting programs that are installed; the agent's
unit matching its activation file; a manual page for every program on PATH;
the translation in the folder the program loads it from; no RPATH."""

import argparse
import configparser
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

APP_ID = "com.halvin.hde.ServiceAndSupport"
AGENT_NAME = "com.halvin.serviceandsupport"


def read_ini(path, section):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return dict(parser[section])


class InstallLayoutTest(unittest.TestCase):
    build = prefix = None
    gui = agent = True

    @classmethod
    def setUpClass(cls):
        cls.stage = tempfile.mkdtemp(prefix="install-")
        run = subprocess.run(["cmake", "--install", cls.build], env=dict(os.environ, DESTDIR=cls.stage),
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("cmake --install failed:\n" + run.stdout + run.stderr)
        cls.root = cls.stage + cls.prefix

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.stage, ignore_errors=True)

    def at(self, *parts):
        return os.path.join(self.root, *parts)

    def staged(self, absolute):
        return self.stage + absolute

    def assertFile(self, path):
        self.assertTrue(os.path.isfile(path), f"{os.path.relpath(path, self.stage)} is not installed")

    def test_menu_entry_metainfo_and_icon_share_one_id(self):
        if not self.gui:
            self.skipTest("GUI not built")
        desktop = self.at("share", "applications", APP_ID + ".desktop")
        self.assertFile(desktop)
        entry = read_ini(desktop, "Desktop Entry")
        self.assertEqual(entry["Exec"].split()[0], "tarvo-service-support")
        self.assertFile(self.at("bin", entry["Exec"].split()[0]))

        icon = entry["Icon"]
        self.assertNotIn("/", icon)
        self.assertFalse(icon.endswith((".svg", ".png")), "Icon= takes a theme name, no extension")
        found = glob.glob(self.at("share", "icons", "hicolor", "*", "apps", icon + ".*"))
        self.assertTrue(found, f"no hicolor icon named {icon}")

        metainfo = self.at("share", "metainfo", APP_ID + ".metainfo.xml")
        self.assertFile(metainfo)
        root = ET.parse(metainfo).getroot()
        self.assertEqual(root.findtext("id"), APP_ID)
        self.assertEqual(root.find("launchable").get("type"), "desktop-id")
        self.assertEqual(root.findtext("launchable"), APP_ID + ".desktop")
        for binary in root.iter("binary"):
            self.assertFile(self.at("bin", binary.text))
        self.assertTrue(root.findall("screenshots/screenshot"), "software centres want screenshots")
        versions = [r.get("version") for r in root.iter("release")]
        self.assertTrue(versions)
        with open(os.path.join(self.build, "CMakeCache.txt")) as fh:
            project_version = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.*)$", fh.read(), re.M).group(1)
        self.assertEqual(versions[0], project_version, "the newest release must be this version")

    def test_session_activation_file(self):
        if not self.gui:
            self.skipTest("GUI not built")
        path = self.at("share", "dbus-1", "services", APP_ID + ".service")
        self.assertFile(path)
        service = read_ini(path, "D-BUS Service")
        self.assertEqual(service["Name"], APP_ID)
        program, argument = service["Exec"].split()
        self.assertEqual(program, os.path.join(self.prefix, "bin", "tarvo-service-support"))
        self.assertEqual(argument, "dbusstart")
        self.assertFile(self.staged(program))
        self.assertFile(self.at("share", "dbus-1", "interfaces", APP_ID + ".xml"))

    def test_translations_where_the_program_loads_them(self):
        if not self.gui:
            self.skipTest("GUI not built")
        # The program's catalogue and the toolkit layer's, side by side.
        for name in ("tarvo-service-support_zh_CN.qm", "htk_zh_CN.qm"):
            qm = self.at("share", "halvin-tarvo-service-support", "translations", name)
            self.assertFile(qm)
            with open(qm, "rb") as fh:
                self.assertEqual(fh.read(16), bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd"))
        self.assertFalse(glob.glob(self.at("share", "**", "*.ts"), recursive=True), "sources of translations")

    def test_agent_activation_unit_and_policy(self):
        if not self.agent:
            self.skipTest("agent not built")
        path = self.at("share", "dbus-1", "system-services", AGENT_NAME + ".service")
        self.assertFile(path)
        service = read_ini(path, "D-BUS Service")
        self.assertEqual(service["Name"], AGENT_NAME)
        self.assertEqual(service["User"], "root")
        program = service["Exec"]
        self.assertTrue(os.path.isabs(program))
        self.assertFile(self.staged(program))
        self.assertFalse(os.path.exists(self.at("bin", "tarvo-agent")), "the agent is not for PATH")

        units = glob.glob(self.stage + "/**/systemd/system/" + service["SystemdService"], recursive=True)
        self.assertEqual(len(units), 1, "the unit SystemdService= names")
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(units[0])
        self.assertEqual(parser["Service"]["Type"], "dbus")
        self.assertEqual(parser["Service"]["BusName"], AGENT_NAME)
        self.assertEqual(parser["Service"]["ExecStart"], program)
        self.assertNotIn("Install", parser, "started by the bus only, never enabled")
        self.assertNotIn("PrivateTmp", parser["Service"], "the agent reads the program's pid file in /tmp")

        # systemd's own reading of it (syntax, the program, the manual page
        # Documentation= names), where systemd-analyze is available.
        if shutil.which("systemd-analyze"):
            with open(units[0]) as fh:
                text = fh.read().replace("ExecStart=" + program, "ExecStart=" + self.staged(program))
            copy = os.path.join(self.stage, os.path.basename(units[0]))
            with open(copy, "w") as fh:
                fh.write(text)
            verify = subprocess.run(["systemd-analyze", "verify", copy], capture_output=True, text=True,
                                    env=dict(os.environ, MANPATH=self.at("share", "man")))
            self.assertEqual((verify.returncode, verify.stderr.strip()), (0, ""))

        policy = self.at("share", "dbus-1", "system.d", AGENT_NAME + ".conf")
        self.assertFile(policy)
        self.assertFalse(glob.glob(self.stage + "/**/etc/dbus-1", recursive=True), "/etc is the admin's")

    def test_manual_page_for_every_program(self):
        programs = sorted(os.listdir(self.at("bin"))) if os.path.isdir(self.at("bin")) else []
        if self.gui:
            self.assertIn("tarvo-service-support", programs)
        for program in programs:
            pages = glob.glob(self.at("share", "man", "man[18]", program + ".[18]"))
            self.assertTrue(pages, f"no manual page for {program}")
            check = subprocess.run(["man", "--warnings", "-l", "-E", "UTF-8", pages[0]],
                                   capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(check.stderr, "", pages[0])
        if self.agent:
            self.assertTrue(glob.glob(self.at("share", "man", "man8", "tarvo-agent.8")))

    def test_pkgconfig_carries_what_qt_requires(self):
        pc = glob.glob(self.at("**", "pkgconfig", "sharequorum.pc"), recursive=True)
        self.assertEqual(len(pc), 1)
        with open(pc[0]) as fh:
            cflags = re.search(r"^Cflags:(.*)$", fh.read(), re.M).group(1).split()
        self.assertIn("-fPIC", cflags)

    def test_no_rpath(self):
        for folder, _, files in os.walk(self.stage):
            for name in files:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    continue
                with open(path, "rb") as fh:
                    if fh.read(4) != b"\x7fELF":
                        continue
                dynamic = subprocess.run(["readelf", "-d", path], capture_output=True, text=True).stdout
                self.assertNotRegex(dynamic, r"\((RPATH|RUNPATH)\)", os.path.relpath(path, self.stage))


class PrefixInstallTest(unittest.TestCase):
    """`cmake --install --prefix DIR` puts every file below DIR: the program,
    the agent and its unit, the chat module, the chat page and the
    organisation's values.  Only the product folder keeps its fixed place."""

    build = None
    gui = agent = True
    PRODUCT_FOLDER = "/usr/share/tarvo-service-support/ini"

    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="prefix-")
        run = subprocess.run(["cmake", "--install", cls.build, "--prefix", cls.prefix],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("cmake --install --prefix failed:\n" + run.stdout + run.stderr)
        cls.output = run.stdout + run.stderr
        cls.installed = sorted(
            os.path.relpath(os.path.join(folder, name), cls.prefix)
            for folder, _, names in os.walk(cls.prefix) for name in names)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_every_file_below_the_prefix(self):
        named = re.findall(r"^-- (?:Installing|Up-to-date): (.*)$", self.output, re.M)
        self.assertTrue(named)
        outside = [path for path in named
                   if not path.startswith(self.prefix + "/") and path != self.PRODUCT_FOLDER]
        self.assertEqual(outside, [], "installed outside the prefix")
        self.assertTrue(os.path.isdir(self.PRODUCT_FOLDER), "the product folder is part of the installation")

    def test_what_the_programs_need_is_there(self):
        wanted = []
        if self.gui:
            wanted += [r"bin/tarvo-service-support",
                       r"lib(/[^/]+)?/tarvo-service-support/libtss-chatview\.so",
                       r"share/tarvo-service-support/web/index\.html",
                       r"share/tarvo-service-support/ini/support_organisation\.json",
                       r"share/halvin-tarvo-service-support/translations/tarvo-service-support_zh_CN\.qm",
                       r"share/dbus-1/services/" + re.escape(APP_ID) + r"\.service"]
        if self.agent:
            wanted += [r"libexec/tarvo-service-support/tarvo-agent",
                       r"lib/systemd/system/tarvo-agent\.service",
                       r"share/dbus-1/system-services/" + re.escape(AGENT_NAME) + r"\.service",
                       r"share/dbus-1/system.d/" + re.escape(AGENT_NAME) + r"\.conf"]
        listing = "\n".join(self.installed)
        for pattern in wanted:
            self.assertTrue(any(re.fullmatch(pattern, path) for path in self.installed),
                            f"{pattern} not installed; installed:\n{listing}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--gui", default="1")
    parser.add_argument("--agent", default="1")
    args, rest = parser.parse_known_args()
    InstallLayoutTest.build = args.build
    InstallLayoutTest.prefix = args.prefix
    InstallLayoutTest.gui = args.gui == "1"
    InstallLayoutTest.agent = args.agent == "1"
    PrefixInstallTest.build = args.build
    PrefixInstallTest.gui = InstallLayoutTest.gui
    PrefixInstallTest.agent = InstallLayoutTest.agent
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
