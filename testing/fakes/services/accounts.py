# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's local accounts daemon (system bus).

The program reads "UserName", "UUID" and "IconFile" of the fixed object
/com/halvin/daemon/Accounts/User1000. Every user of the state section "users"
(uid -> properties) gets an object User<uid>; change one with the standard
dbusmock UpdateProperties call on that object.
"""

import dbus

from fakeservice import FakeService, typed

ROOT_PATH = '/com/halvin/daemon/Accounts'
ROOT_IFACE = 'com.halvin.daemon.Accounts'
USER_IFACE = 'com.halvin.daemon.Accounts.User'

USER_PROPERTIES = {
    'UserName': 's',
    'FullName': 's',
    'UUID': 's',
    'IconFile': 's',
    'Uid': 't',
}


class Accounts(FakeService):
    NAME = 'com.halvin.daemon.Accounts'
    BUS = 'system'
    STATE_KEY = 'accounts'

    def create(self):
        self.root = self.mock_object(ROOT_PATH, ROOT_IFACE)
        self.users = {}

    def apply(self, state):
        paths = []
        for uid, props in sorted(state.get('users', {}).items()):
            path = f'{ROOT_PATH}/User{int(uid)}'
            if uid not in self.users:
                self.users[uid] = self.mock_object(path, USER_IFACE)
            values = {'Uid': int(uid)}
            values.update(props)
            self.users[uid].props[USER_IFACE] = {
                name: typed(USER_PROPERTIES[name], value) if name in USER_PROPERTIES else value
                for name, value in values.items()}
            paths.append(path)
        self.root.props[ROOT_IFACE] = {'UserList': dbus.Array(paths, signature='s')}
