#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The window as a screen reader meets it, through the desktop's
accessibility bus (AT-SPI).

Inside the sandbox (with its Xvfb) the test starts an accessibility bus and
its registry, the reference support server, and the program built in this
tree with accessibility switched on, against that server and with journal
entries of its own planted in the sandbox's journal.  It then walks the
accessible tree the way a screen reader does, and reaches the controls by
their names and roles only:

- every control that offers an action has a name; decoration offers none;
- each navigation tile's own action ("Toggle") shows its page;
- the "Upload log" switch takes the keyboard focus, and its action starts
  the log export, whose file then holds the planted journal entries;
- the chat's message field and its Send button are there to be used;
- the combo boxes are labelled by their labels, not named by their
  current item.

    accessibility_test.py --program build/app/tarvo-service-support
    accessibility_test.py --program ... --dump    # prints the tree, page by page
"""

import argparse
import importlib.util
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SKIP = 77
SOURCE_DIR = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
PRODUCT_DIR = "/usr/share/tarvo-service-support"

# Row names of the navigation list, and a control that only its page shows.
PAGES = [
    ("Self-Service", ("push button", "Document Center")),
    ("Consults", ("check box", "Upload log")),
    ("Online Support", ("push button", "Send")),
    ("Contact Us", ("label", "Contact Us")),
]

# Actions every focusable widget offers; they do not make it a control.
PASSIVE_ACTIONS = {"SetFocus", "setFocus", ""}

# Lines the test plants in the journal; the export must hold them all.
PLANTED = [
    "accessibility-test: first planted line",
    "accessibility-test: second planted line, with 中文",
    "accessibility-test: third planted line",
]


def wait_for(predicate, seconds, step=0.1):
    deadline = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= deadline:
            return value
        time.sleep(step)


# --- the accessibility bus ------------------------------------------------------

def start_accessibility_bus(processes):
    """Starts the bus launcher and the registry on the sandbox's session bus."""
    import dbus
    launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    processes.append(launcher)
    session = dbus.SessionBus()

    def address():
        try:
            bus = session.get_object("org.a11y.Bus", "/org/a11y/bus")
            return str(bus.GetAddress(dbus_interface="org.a11y.Bus"))
        except dbus.DBusException:
            return ""

    a11y_address = wait_for(address, 20)
    if not a11y_address:
        raise RuntimeError("the accessibility bus did not start")
    a11y = dbus.bus.BusConnection(a11y_address)
    if not a11y.name_has_owner("org.a11y.atspi.Registry"):
        registry = subprocess.Popen(["/usr/libexec/at-spi2-registryd", "--use-gnome-session=false"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        processes.append(registry)
        if not wait_for(lambda: a11y.name_has_owner("org.a11y.atspi.Registry"), 20):
            raise RuntimeError("the accessibility registry did not start")
    return a11y_address


# --- the program's surroundings ---------------------------------------------------

def machine_journal_dir():
    machine_id = ""
    try:
        with open("/etc/machine-id") as fh:
            machine_id = fh.read().strip()
    except OSError:
        pass
    if len(machine_id) != 32:
        machine_id = "0123456789abcdef0123456789abcdef"
    return os.path.join("/var/log/journal", machine_id)


def plant_journal(messages, workdir):
    """Writes the messages as the sandbox's (private) system journal."""
    remote = next((p for p in ("/lib/systemd/systemd-journal-remote", "/usr/lib/systemd/systemd-journal-remote")
                   if os.access(p, os.X_OK)), shutil.which("systemd-journal-remote"))
    if not remote:
        raise unittest.SkipTest("systemd-journal-remote is missing (package systemd-journal-remote)")
    export = os.path.join(workdir, "planted.export")
    with open(export, "wb") as fh:
        for i, message in enumerate(messages):
            fh.write(b"__REALTIME_TIMESTAMP=%d\n__MONOTONIC_TIMESTAMP=%d\n" % (1700000000000000 + i, 1000000 + i))
            fh.write(b"_BOOT_ID=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n_HOSTNAME=fixture\n"
                     b"SYSLOG_IDENTIFIER=fixture\nPRIORITY=6\n")
            fh.write(b"MESSAGE=" + message.encode() + b"\n\n")
    folder = machine_journal_dir()
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "system.journal")
    if os.path.exists(target):
        os.unlink(target)
    subprocess.run([remote, "--output=" + target, export], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def prepare_product_folder():
    """What a package installs into the product folder: the organisation's
    values and the chat page."""
    os.makedirs(os.path.join(PRODUCT_DIR, "ini"), exist_ok=True)
    shutil.copy(os.path.join(SOURCE_DIR, "data", "ini", "support_organisation.json"),
                os.path.join(PRODUCT_DIR, "ini", "support_organisation.json"))
    web = os.path.join(PRODUCT_DIR, "web")
    if os.path.isdir(web):
        shutil.rmtree(web)
    shutil.copytree(os.path.join(SOURCE_DIR, "chat", "web"), web)


def start_support_server(workdir, processes):
    state = os.path.join(workdir, "server")
    out = subprocess.run([os.path.join(SOURCE_DIR, "supportserver", "start-server.sh"), state],
                         capture_output=True, text=True, check=True).stdout.split()
    port, pid = out[0], int(out[1])
    processes.append(pid)
    return port


# --- the accessible tree ----------------------------------------------------------------

def role_of(acc):
    try:
        return acc.getRoleName()
    except Exception:
        return "?"


def states_of(acc):
    import pyatspi
    try:
        return acc.getState()
    except Exception:
        return pyatspi.StateSet()


def is_showing(acc):
    import pyatspi
    return states_of(acc).contains(pyatspi.STATE_SHOWING)


def action_names(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    except Exception:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def do_action(acc, name):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise AssertionError(f"{describe(acc)} offers no action {name!r}, only {action_names(acc)}")


def describe(acc):
    return f"{role_of(acc)} {acc.name!r}"


def walk(acc, depth=0, path=()):
    """(object, depth, path of ancestors' descriptions), depth first, over
    what is shown; the web page's own content is left to the chat's tests."""
    yield acc, depth, path
    if role_of(acc) in ("document web", "document frame"):
        return
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is None or not is_showing(child):
            continue
        yield from walk(child, depth + 1, path + (describe(acc),))


def walk_all(acc):
    """Every descendant, shown or not (a closed combo box's items)."""
    yield acc, 0, ()
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk_all(child)


def find(root, role, name, showing=True):
    for acc, _, _ in walk(root):
        if role_of(acc) == role and acc.name == name and (not showing or is_showing(acc)):
            return acc
    return None


class Program:
    """The running program and its accessible application."""

    def __init__(self, program, server_port, processes, locale="C"):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                   LANG=locale + ".UTF-8", LC_ALL=locale + ".UTF-8", LANGUAGE=locale)
        env.pop("QT_QPA_PLATFORM", None)
        self.log = tempfile.NamedTemporaryFile(prefix="program-", suffix=".log", delete=False)
        self.process = subprocess.Popen([program, "127.0.0.1", server_port], env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)
        processes.append(self.process)
        self.app = wait_for(self._find_app, 60, 0.3)
        if self.app is None:
            raise RuntimeError("the program did not appear on the accessibility bus; its log:\n" + self.output())
        self.window = wait_for(self._find_window, 30, 0.3)
        if self.window is None:
            raise RuntimeError("the program's window did not appear; its log:\n" + self.output())

    def output(self):
        self.log.flush()
        with open(self.log.name, errors="replace") as fh:
            return fh.read()[-4000:]

    def _find_app(self):
        import pyatspi
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def _find_window(self):
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is not None and role_of(child) in ("frame", "window") and is_showing(child):
                return child
        return None

    def navigation(self):
        return wait_for(lambda: next((acc for acc, _, _ in walk(self.window) if role_of(acc) == "list"
                                      and any(c.name == PAGES[0][0] for c in acc)), None), 10)

    def open_page(self, row):
        """Chooses the row's tile through its own accessible action."""
        title, (role, name) = PAGES[row]
        tile = next((c for c in self.navigation() if c.name == title), None)
        if tile is None:
            raise AssertionError(f"no tile {title!r} in the navigation list")
        import pyatspi
        if not states_of(tile).contains(pyatspi.STATE_SELECTED):
            do_action(tile, "Toggle")
        return wait_for(lambda: find(self.window, role, name), 30, 0.3)


def unnamed_controls(window):
    """Shown objects that offer an action but have no name to announce."""
    found = []
    for acc, _, path in walk(window):
        actions = [a for a in action_names(acc) if a not in PASSIVE_ACTIONS]
        if actions and not (acc.name or "").strip():
            found.append(f"{role_of(acc)} offering {actions} in {' > '.join(path[-3:])}")
    return found


def silent_tab_stops(window):
    """Shown objects that take the keyboard focus with nothing to announce."""
    import pyatspi
    found = []
    for acc, _, path in walk(window):
        if role_of(acc) in ("list item", "menu item"):
            continue
        if states_of(acc).contains(pyatspi.STATE_FOCUSABLE) and not (acc.name or "").strip():
            found.append(f"{role_of(acc)} in {' > '.join(path[-3:])}")
    return found


def labels_of(acc):
    """Names of the labels the object says it is labelled by."""
    import pyatspi
    names = []
    try:
        relations = acc.getRelationSet()
    except Exception:
        return names
    for relation in relations:
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            names += [relation.getTarget(i).name for i in range(relation.getNTargets())
                      if relation.getTarget(i) is not None and relation.getTarget(i).name]
    return names


def combos_named_by_their_item(window):
    """Shown combo boxes that are neither labelled by a label nor named
    other than by their current item (Qt names a combo box by its item)."""
    found = []
    for acc, _, path in walk(window):
        if role_of(acc) != "combo box" or labels_of(acc):
            continue
        items = {item.name for item, _, _ in walk_all(acc) if role_of(item) == "list item"}
        name = (acc.name or "").strip()
        if not name or name in items:
            found.append(f"combo box named {name!r} in {' > '.join(path[-2:])}")
    return found


# One accessibility bus, server and product folder for every program the
# cases start (one at a time: the program is a single instance).
SHARED = {"processes": [], "workdir": None, "port": None, "program": None, "translations": None}


def setUpModule():
    SHARED["workdir"] = tempfile.mkdtemp(prefix="a11y-")
    start_accessibility_bus(SHARED["processes"])
    import pyatspi  # noqa: F401  (after the bus is up: it connects on import)
    prepare_product_folder()
    install_translations(SHARED["translations"])
    plant_journal(PLANTED, SHARED["workdir"])
    SHARED["port"] = start_support_server(SHARED["workdir"], SHARED["processes"])


def tearDownModule():
    for process in reversed(SHARED["processes"]):
        stop(process)
    shutil.rmtree(SHARED["workdir"], ignore_errors=True)


def stop(process):
    try:
        if isinstance(process, int):
            os.kill(process, signal.SIGTERM)
        else:
            process.terminate()
            process.wait(10)
    except (OSError, subprocess.TimeoutExpired):
        pass


def install_translations(folder):
    """The build's catalogues where the program loads them (a folder private
    to the sandbox)."""
    if not folder:
        return
    target = "/usr/share/halvin-tarvo-service-support/translations"
    os.makedirs(target, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith(".qm"):
            shutil.copy(os.path.join(folder, name), target)


def start_program(locale="C"):
    return Program(SHARED["program"], SHARED["port"], SHARED["processes"], locale)


def stop_program(program):
    stop(program.process)
    program.log.close()
    os.unlink(program.log.name)
    # The accessible application leaves the bus with the process.
    wait_for(lambda: program._find_app() is None, 10, 0.2)


class AccessibilityTest(unittest.TestCase):
    program = None

    @classmethod
    def setUpClass(cls):
        cls.program = start_program()

    @classmethod
    def tearDownClass(cls):
        if cls.program:
            stop_program(cls.program)

    def page(self, row):
        shown = self.program.open_page(row)
        self.assertIsNotNone(shown, f"the tile {PAGES[row][0]!r} did not show its page")
        return self.program.window

    # --- navigation -------------------------------------------------------------

    def test_navigation_tiles_show_their_pages(self):
        import pyatspi
        for row in (1, 3, 0, 2):
            title, (role, name) = PAGES[row]
            with self.subTest(tile=title):
                self.page(row)
                tile = next(c for c in self.program.navigation() if c.name == title)
                self.assertTrue(states_of(tile).contains(pyatspi.STATE_SELECTED),
                                f"{title!r} shows its page but is not the selected tile")
                others = [c.name for c in self.program.navigation()
                          if c.name != title and states_of(c).contains(pyatspi.STATE_SELECTED)]
                self.assertEqual(others, [], "another tile is still selected")

    def test_navigation_ring_announced(self):
        """The arrows and End move the ring over the tiles; a screen reader
        hears each tile it lands on as the one with the focus."""
        import pyatspi
        from gi.repository import GLib
        self.page(0)
        tile = next(c for c in self.program.navigation() if c.name == PAGES[0][0])
        x, y = tile.queryComponent().getPosition(pyatspi.DESKTOP_COORDS)
        width, height = tile.queryComponent().getSize()
        focused = []

        def heard(event):
            if event.detail1 == 1 and event.source is not None:
                focused.append(event.source.name)

        def keys():
            # A click on the chosen tile gives the list the keyboard.
            subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(y + height // 2), "click", "1"],
                           check=True)
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "Down", "End"], check=True)
            return False

        if not shutil.which("xdotool"):
            self.skipTest("xdotool is missing")
        pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
        try:
            GLib.timeout_add(300, keys)
            GLib.timeout_add(4000, lambda: pyatspi.Registry.stop())
            pyatspi.Registry.start()
        finally:
            pyatspi.Registry.deregisterEventListener(heard, "object:state-changed:focused")
        self.assertEqual([name for name in focused if name in dict(PAGES)][-2:], ["Consults", "Contact Us"])
        # The page stays until the ringed tile is pressed.
        self.assertIsNotNone(find(self.program.window, *PAGES[0][1]))

    # --- names ------------------------------------------------------------------

    def test_every_control_named_self_service_and_title_bar(self):
        self.assertEqual(unnamed_controls(self.page(0)), [])

    def test_every_control_named_online_support(self):
        self.assertEqual(unnamed_controls(self.page(2)), [])

    def test_every_control_named_consults(self):
        window = self.page(1)
        self.assertEqual(unnamed_controls(window) + silent_tab_stops(window), [])

    def test_every_control_named_contact_us(self):
        self.assertEqual(unnamed_controls(self.page(3)), [])

    def test_combo_boxes_named_by_their_labels_consults(self):
        self.assertEqual(combos_named_by_their_item(self.page(1)), [])

    def test_combo_boxes_named_by_their_labels_contact_us(self):
        window = self.page(3)
        # The categories arrive from the server; the boxes are filled then.
        wait_for(lambda: any(role_of(a) == "combo box" and a.childCount for a, _, _ in walk(window)), 20, 0.5)
        self.assertEqual(combos_named_by_their_item(window), [])

    def test_title_bar_buttons_named(self):
        window = self.page(0)
        # The window itself is announced by the program's name.
        self.assertEqual(window.name, "Support")
        for name in ("Menu", "Minimize", "Close", "Account"):
            with self.subTest(button=name):
                button = find(window, "push button", name)
                self.assertIsNotNone(button, f"no button {name!r} in the title bar")
                self.assertIn("Press", action_names(button))

    # --- the log switch -----------------------------------------------------------

    def log_switch(self):
        switch = find(self.page(1), "check box", "Upload log")
        self.assertIsNotNone(switch, "no check box 'Upload log' on Consults")
        return switch

    def test_log_switch_takes_the_keyboard_focus(self):
        import pyatspi
        self.assertTrue(states_of(self.log_switch()).contains(pyatspi.STATE_FOCUSABLE))

    def test_log_switch_action_exports_the_journal(self):
        import pyatspi
        switch = self.log_switch()
        log = os.path.join(os.environ["HOME"], ".local", "share", "halvin", "tarvo-service-support",
                           "user_collect_log", "user_report.log")
        if os.path.exists(log):
            os.unlink(log)
        self.assertFalse(states_of(switch).contains(pyatspi.STATE_CHECKED))
        do_action(switch, "Toggle")
        self.assertTrue(wait_for(lambda: states_of(switch).contains(pyatspi.STATE_CHECKED), 5))

        def exported():
            try:
                with open(log, "rb") as fh:
                    return fh.read()
            except OSError:
                return b""
        # One entry a line, as the journal returns its message field.
        expected = [b"MESSAGE=" + m.encode() for m in PLANTED]
        wait_for(lambda: exported().splitlines() == expected, 30, 0.3)
        self.assertEqual(exported().splitlines(), expected,
                         "the export holds other than the planted journal entries")
        # Off again the same way: the archive is no longer listed.
        do_action(switch, "Toggle")
        self.assertTrue(wait_for(lambda: not states_of(switch).contains(pyatspi.STATE_CHECKED), 5))

    # --- the chat -------------------------------------------------------------------

    def test_chat_input_and_send_reachable(self):
        import pyatspi
        window = self.page(2)
        field = wait_for(lambda: find(window, "text", "Message"), 30, 0.3)
        self.assertIsNotNone(field, "no text field 'Message' on Online Support")
        self.assertTrue(states_of(field).contains(pyatspi.STATE_FOCUSABLE))
        self.assertTrue(states_of(field).contains(pyatspi.STATE_EDITABLE))
        send = find(window, "push button", "Send")
        self.assertIsNotNone(send, "no button 'Send' on Online Support")
        self.assertIn("Press", action_names(send))


class ChineseTest(unittest.TestCase):
    """The toolkit's texts in the user's language, from its own catalogue
    installed beside the program's."""
    program = None

    @classmethod
    def setUpClass(cls):
        if not SHARED["translations"]:
            raise unittest.SkipTest("no --translations folder given")
        cls.program = start_program("zh_CN")

    @classmethod
    def tearDownClass(cls):
        if cls.program:
            stop_program(cls.program)

    def test_title_bar_and_navigation_in_chinese(self):
        window = self.program.window
        self.assertEqual(window.name, "服务与支持")
        for name in ("主菜单", "最小化", "关闭"):
            with self.subTest(button=name):
                button = find(window, "push button", name)
                self.assertIsNotNone(button, f"no title-bar button {name!r}")
        tiles = [c.name for c in wait_for(lambda: next((a for a, _, _ in walk(window) if role_of(a) == "list"),
                                                        None), 10)]
        self.assertEqual(tiles, ["自助服务", "留言咨询", "在线客服", "联系我们"])


def dump(program):
    for row in range(len(PAGES)):
        program.open_page(row)
        time.sleep(1)
        print(f"===== {PAGES[row][0]}")
        for acc, depth, _ in walk(program.window):
            actions = [a for a in action_names(acc) if a not in PASSIVE_ACTIONS]
            print("  " * depth + describe(acc) + (f" {actions}" if actions else ""))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--translations", help="folder of the build's .qm files")
    parser.add_argument("--dump", action="store_true")
    args, rest = parser.parse_known_args()
    if os.environ.get("TSS_SANDBOX") != "1" or not os.environ.get("DISPLAY"):
        print("run inside testing/sandbox/tss-sandbox --display")
        return SKIP
    if not os.access("/usr/libexec/at-spi-bus-launcher", os.X_OK):
        print("at-spi2-core is missing")
        return SKIP
    # Not imported yet: it looks for the accessibility bus when it is.
    if importlib.util.find_spec("pyatspi") is None:
        print("python3-pyatspi is missing")
        return SKIP
    SHARED["program"] = args.program
    SHARED["translations"] = args.translations
    if args.dump:
        setUpModule()
        try:
            program = start_program()
            dump(program)
            stop_program(program)
        finally:
            tearDownModule()
        return 0
    # pyatspi's own deprecation notes are not this program's business.
    result = unittest.main(argv=[sys.argv[0], "-v"] + rest, exit=False, warnings="ignore").result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
