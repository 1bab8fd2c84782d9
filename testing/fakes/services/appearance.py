# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's appearance daemon: fonts, size mode and the "Changed" signal.

No control of its own is needed: the standard dbusmock calls do it.
  UpdateProperties('', {'FontSize': 12.0})            -> PropertiesChanged
  EmitSignal('', 'Changed', 'ss', ['fontsize', '12'])  -> Changed(ss)
"""

from fakeservice import FakeService, typed

PATH = '/com/halvin/daemon/Appearance'
IFACE = 'com.halvin.daemon.Appearance'

# property -> D-Bus type; the program reads these four
PROPERTIES = {
    'FontSize': 'd',
    'StandardFont': 's',
    'MonospaceFont': 's',
    'HTKSizeMode': 'i',
}


class Appearance(FakeService):
    NAME = 'com.halvin.daemon.Appearance'
    BUS = 'session'
    STATE_KEY = 'appearance'

    def create(self):
        self.obj = self.mock_object(PATH, IFACE)

    def apply(self, state):
        props = self.obj.props[IFACE]
        props.clear()
        for name, value in state.items():
            props[name] = typed(PROPERTIES[name], value) if name in PROPERTIES else value
