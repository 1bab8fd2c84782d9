# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's configuration service, as far as the log rules need it.

"acquireManager"(appid, name, subpath) on "/" hands out one configuration
object per (appid, name); that object answers "value"(key) with a variant and
sends "valueChanged"(key) when a value changes.

Values live in the state section "values": a map from "appid/name" (or "*"
for every configuration) to a map of key -> value. An exact entry wins over
"*". A key found nowhere is answered with an error, as the real service does
for keys its configuration does not declare.

Controls (interface org.freedesktop.DBus.Mock on "/"):
  SetValue(s appid, s name, s key, v value)  appid and name "" mean "*";
      sends valueChanged(key) from every acquired object the change reaches
  SetAcquireFails(b fails)  make acquireManager answer with an error
"""

import re

import dbus

from fakeservice import FakeService, MOCK_IFACE, add_mock_method, to_dbus

ROOT_IFACE = 'org.desktopspec.ConfigManager'
MANAGER_IFACE = 'org.desktopspec.ConfigManager.Manager'
ERROR = 'org.desktopspec.ConfigManager.Error'


def _path_element(text):
    return re.sub(r'[^A-Za-z0-9_]', '_', text) or '_'


class ConfigManager(FakeService):
    NAME = 'org.desktopspec.ConfigManager'
    BUS = 'system'
    STATE_KEY = 'configmanager'

    def create(self):
        self.values = {}
        self.acquire_fails = False
        self.acquired = {}  # "appid/name" -> mock object
        self.root = self.mock_object('/', ROOT_IFACE)
        add_mock_method(self.root, ROOT_IFACE, 'acquireManager', 'sss', 'o', self._acquire)
        add_mock_method(self.root, MOCK_IFACE, 'SetValue', 'sssv', '', self._set_value)
        add_mock_method(self.root, MOCK_IFACE, 'SetAcquireFails', 'b', '', self._set_acquire_fails)

    def apply(self, state):
        self.acquire_fails = bool(state.get('acquireFails', False))
        self.values = {cfg: {k: to_dbus(v) for k, v in keys.items()}
                       for cfg, keys in state.get('values', {}).items()}

    def _lookup(self, cfg, key):
        for section in (cfg, '*'):
            if key in self.values.get(section, {}):
                return self.values[section][key]
        raise dbus.exceptions.DBusException(f'no such key {key!r} in {cfg}',
                                            name=ERROR + '.InvalidKey')

    def _acquire(self, _root, appid, name, subpath):
        if self.acquire_fails:
            raise dbus.exceptions.DBusException('cannot acquire manager',
                                                name=ERROR + '.AcquireFailed')
        cfg = f'{appid}/{name}'
        if cfg in self.acquired:
            return dbus.ObjectPath(self.acquired[cfg].path)
        path = '/org/desktopspec/ConfigManager/' + '/'.join(
            _path_element(p) for p in (appid, name) + ((subpath,) if subpath else ()))
        obj = self.mock_object(path, MANAGER_IFACE)
        add_mock_method(obj, MANAGER_IFACE, 'value', 's', 'v',
                        lambda _obj, key: self._lookup(cfg, str(key)))
        self.acquired[cfg] = obj
        return dbus.ObjectPath(path)

    def _set_value(self, _root, appid, name, key, value):
        cfg = f'{appid}/{name}' if appid or name else '*'
        self.values.setdefault(cfg, {})[str(key)] = value
        for acquired_cfg, obj in self.acquired.items():
            if cfg == acquired_cfg or (cfg == '*' and key not in self.values.get(acquired_cfg, {})):
                obj.EmitSignal(MANAGER_IFACE, 'valueChanged', 's', [key])

    def _set_acquire_fails(self, _root, fails):
        self.acquire_fails = bool(fails)
