# SPDX-License-Identifier: GPL-3.0-or-later
"""NetworkManager: only the global connectivity state matters to the program.

The program reads the manager's "State" property and listens to
"StateChanged(u)" on /org/freedesktop/NetworkManager (70 = connected with
global connectivity, anything else counts as offline).
"""

import dbus
import dbusmock

from fakeservice import FakeService, MOCK_IFACE, add_mock_method, typed
from dbusmock.mockobject import OBJECT_MANAGER_IFACE

MANAGER_PATH = '/org/freedesktop/NetworkManager'
MANAGER_IFACE = 'org.freedesktop.NetworkManager'


class NetworkManager(FakeService):
    NAME = 'org.freedesktop.NetworkManager'
    BUS = 'system'
    STATE_KEY = 'networkmanager'

    def create(self):
        root = self.mock_object('/org/freedesktop', OBJECT_MANAGER_IFACE, object_manager=True)
        root.AddTemplate('networkmanager', {})
        self.manager = dbusmock.get_object(MANAGER_PATH)
        # The template's own SetGlobalConnectionState sends StateChanged from
        # /org/freedesktop, where no client listens; this one sends it from
        # the manager object like the real daemon.
        add_mock_method(self.manager, MOCK_IFACE, 'SetState', 'u', '', set_state)

    def apply(self, state):
        props = self.manager.props[MANAGER_IFACE]
        props['State'] = typed('u', state.get('State', 70))
        props['Connectivity'] = typed('u', state.get('Connectivity', 4))
        # Behind a captive portal this probe is redirected to the sign-in page.
        props['ConnectivityCheckUri'] = typed(
            's', state.get('ConnectivityCheckUri', 'http://check.example.org/check_network_status.txt'))


def set_state(manager, state):
    manager.Set(MANAGER_IFACE, 'State', dbus.UInt32(state))
    manager.EmitSignal(MANAGER_IFACE, 'StateChanged', 'u', [dbus.UInt32(state)])
