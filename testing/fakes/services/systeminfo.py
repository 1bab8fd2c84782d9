# SPDX-License-Identifier: GPL-3.0-or-later
"""The two system-information daemons and the developer-mode helper.

Session bus: com.halvin.daemon.SystemInfo, properties SystemType (x),
DistroDesc, DistroID, DistroVer, Processor, Version (s), DiskCap, MemoryCap (t).
System bus: com.halvin.system.SystemInfo, property MemorySize (t);
com.halvin.sync.Helper, method IsDeveloperMode() -> b.

Properties change through the standard dbusmock UpdateProperties call (which
sends PropertiesChanged). The helper has the control SetDeveloperMode(b) on
interface org.freedesktop.DBus.Mock.
"""

from fakeservice import FakeService, MOCK_IFACE, add_mock_method, typed

DAEMON_PROPERTIES = {
    'SystemType': 'x',
    'DistroDesc': 's',
    'DistroID': 's',
    'DistroVer': 's',
    'Processor': 's',
    'Version': 's',
    'DiskCap': 't',
    'MemoryCap': 't',
}


def _typed_props(types, state):
    return {name: typed(types[name], value) if name in types else value
            for name, value in state.items()}


class DaemonSystemInfo(FakeService):
    NAME = 'com.halvin.daemon.SystemInfo'
    BUS = 'session'
    STATE_KEY = 'systeminfo'
    IFACE = 'com.halvin.daemon.SystemInfo'

    def create(self):
        self.obj = self.mock_object('/com/halvin/daemon/SystemInfo', self.IFACE)

    def apply(self, state):
        self.obj.props[self.IFACE] = _typed_props(DAEMON_PROPERTIES, state)


class SystemSystemInfo(FakeService):
    NAME = 'com.halvin.system.SystemInfo'
    BUS = 'system'
    STATE_KEY = 'systeminfo_system'
    IFACE = 'com.halvin.system.SystemInfo'

    def create(self):
        self.obj = self.mock_object('/com/halvin/system/SystemInfo', self.IFACE)

    def apply(self, state):
        self.obj.props[self.IFACE] = _typed_props({'MemorySize': 't'}, state)


class SyncHelper(FakeService):
    NAME = 'com.halvin.sync.Helper'
    BUS = 'system'
    STATE_KEY = 'synchelper'
    IFACE = 'com.halvin.sync.Helper'

    def create(self):
        self.developer_mode = False
        self.obj = self.mock_object('/com/halvin/sync/Helper', self.IFACE)
        add_mock_method(self.obj, self.IFACE, 'IsDeveloperMode', '', 'b',
                        lambda _o: self.developer_mode)
        add_mock_method(self.obj, MOCK_IFACE, 'SetDeveloperMode', 'b', '',
                        lambda _o, on: setattr(self, 'developer_mode', bool(on)))

    def apply(self, state):
        self.developer_mode = bool(state.get('developerMode', False))
