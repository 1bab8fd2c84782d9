# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's online account service.

Property "UserInfo" (a{sv}: IsLoggedIn, Username, Nickname, ProfileImage,
UserID) on /com/halvin/halvinid; every change is announced with
org.freedesktop.DBus.Properties.PropertiesChanged carrying "UserInfo".

"Login" and "Logout" answer at once and, like the real service after its
dialog, change the state a moment later (when "loginSignsIn" is true; with
false they only record the call, as if the user cancelled the dialog).

Controls (interface org.freedesktop.DBus.Mock on /com/halvin/halvinid):
  SetSignedIn(b)        sign the demo user in or out, with PropertiesChanged
  SetUser(a{sv})        replace the demo user's members (takes effect at once
                        when signed in)
"""

import dbus
from gi.repository import GLib

from fakeservice import FakeService, MOCK_IFACE, add_mock_method, to_dbus

PATH = '/com/halvin/halvinid'
IFACE = 'com.halvin.halvinid'

USER_TYPES = {
    'Username': dbus.String,
    'Nickname': dbus.String,
    'ProfileImage': dbus.String,
    'UserID': dbus.Int32,
}


def _user_info(signed_in, user):
    info = {'IsLoggedIn': dbus.Boolean(signed_in)}
    for name, kind in USER_TYPES.items():
        empty = 0 if kind is dbus.Int32 else ''
        info[name] = kind(user.get(name, empty) if signed_in else empty)
    if signed_in:
        info.update({k: to_dbus(v) for k, v in user.items() if k not in info})
    return dbus.Dictionary(info, signature='sv')


class HalvinId(FakeService):
    NAME = 'com.halvin.halvinid'
    BUS = 'session'
    STATE_KEY = 'halvinid'

    def create(self):
        self.obj = self.mock_object(PATH, IFACE)
        self.signed_in = False
        self.user = {}
        self.login_signs_in = True
        add_mock_method(self.obj, IFACE, 'Login', '', '', lambda _o: self._later(True))
        add_mock_method(self.obj, IFACE, 'Logout', '', '', lambda _o: self._later(False))
        add_mock_method(self.obj, MOCK_IFACE, 'SetSignedIn', 'b', '',
                        lambda _o, on: self.set_signed_in(bool(on)))
        add_mock_method(self.obj, MOCK_IFACE, 'SetUser', 'a{sv}', '', self._set_user)

    def apply(self, state):
        self.signed_in = bool(state.get('signedIn', False))
        self.login_signs_in = bool(state.get('loginSignsIn', True))
        self.user = dict(state.get('user', {}))
        self.obj.props[IFACE] = {'UserInfo': _user_info(self.signed_in, self.user)}

    def set_signed_in(self, on):
        self.signed_in = on
        info = _user_info(on, self.user)
        self.obj.props[IFACE]['UserInfo'] = info
        # UpdateProperties of dbusmock cannot wrap a map into a variant
        self.obj.EmitSignal(dbus.PROPERTIES_IFACE, 'PropertiesChanged', 'sa{sv}as', [
            IFACE, dbus.Dictionary({'UserInfo': info}, signature='sv'),
            dbus.Array([], signature='s')])

    def _set_user(self, _obj, members):
        self.user.update(members)
        if self.signed_in:
            self.set_signed_in(True)

    def _later(self, sign_in):
        if not self.login_signs_in:
            return

        def run():
            self.set_signed_in(sign_in)
            return False
        GLib.timeout_add(50, run)
