# SPDX-License-Identifier: GPL-3.0-or-later
"""The service manager's bus interface, as far as the program asks it.

System bus: org.freedesktop.systemd1 at /org/freedesktop/systemd1, interface
org.freedesktop.systemd1.Manager, method ListUnitsFiltered(as states) ->
a(ssssssouso): name, description, load state, active state, sub state,
following, object path, job id, job type, job path. A unit is listed when
its load, active or sub state is one of the states asked for (all units for
an empty list), as the real manager does.

State: {"units": [{"name", "description", "load", "active", "sub"}...]}.
Control: SetUnits(s) on org.freedesktop.DBus.Mock with the same list as
JSON text.
"""

import json

import dbus

from fakeservice import FakeService, MOCK_IFACE, add_mock_method

MANAGER_PATH = '/org/freedesktop/systemd1'
MANAGER_IFACE = 'org.freedesktop.systemd1.Manager'

DEFAULT_UNITS = [
    {'name': 'dbus.service', 'description': 'D-Bus System Message Bus',
     'load': 'loaded', 'active': 'active', 'sub': 'running'},
    {'name': 'NetworkManager.service', 'description': 'Network Manager',
     'load': 'loaded', 'active': 'active', 'sub': 'running'},
    {'name': 'cups.service', 'description': 'CUPS Scheduler',
     'load': 'loaded', 'active': 'failed', 'sub': 'failed'},
    {'name': 'home-backup.mount', 'description': 'Backup share',
     'load': 'not-found', 'active': 'inactive', 'sub': 'dead'},
]


def unit_path(name):
    escaped = ''.join(c if c.isalnum() else '_%02x' % ord(c) for c in name)
    return dbus.ObjectPath('/org/freedesktop/systemd1/unit/' + escaped)


class Systemd(FakeService):
    NAME = 'org.freedesktop.systemd1'
    BUS = 'system'
    STATE_KEY = 'systemd'

    def create(self):
        self.units = []
        self.obj = self.mock_object(MANAGER_PATH, MANAGER_IFACE)
        add_mock_method(self.obj, MANAGER_IFACE, 'ListUnitsFiltered', 'as', 'a(ssssssouso)',
                        lambda _o, states: self.list_units(states))
        add_mock_method(self.obj, MOCK_IFACE, 'SetUnits', 's', '',
                        lambda _o, text: setattr(self, 'units', json.loads(str(text))))

    def apply(self, state):
        self.units = list(state.get('units', DEFAULT_UNITS))

    def list_units(self, states):
        wanted = {str(s) for s in states}
        out = dbus.Array([], signature='(ssssssouso)')
        for unit in self.units:
            if wanted and not wanted & {unit['load'], unit['active'], unit['sub']}:
                continue
            out.append(dbus.Struct((unit['name'], unit.get('description', ''), unit['load'],
                                    unit['active'], unit['sub'], '', unit_path(unit['name']),
                                    dbus.UInt32(0), '', dbus.ObjectPath('/')),
                                   signature='ssssssouso'))
        return out
