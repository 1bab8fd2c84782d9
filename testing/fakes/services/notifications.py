# SPDX-License-Identifier: GPL-3.0-or-later
"""The desktop's notification server (session bus), org.freedesktop.Notifications.

Notify returns ids counting from 1; every call is logged (dbusmock GetCalls on
/org/freedesktop/Notifications). A test "clicks" a notification with
  EmitSignal('org.freedesktop.Notifications', 'ActionInvoked', 'us', [id, 'default'])
and closes one with CloseNotification or
  EmitSignal('org.freedesktop.Notifications', 'NotificationClosed', 'uu', [id, 2]).
GetCapabilities answers "actions", "body" and "body-markup" until a test
calls SetCapabilities(as) (interface org.freedesktop.DBus.Mock); a reset
brings the three back.
"""

import dbus

from fakeservice import FakeService, MOCK_IFACE, add_mock_method

PATH = '/org/freedesktop/Notifications'
IFACE = 'org.freedesktop.Notifications'


def _notify(obj, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
    if replaces_id:
        return dbus.UInt32(replaces_id)
    obj.tss_last_id += 1
    return dbus.UInt32(obj.tss_last_id)


def _close(obj, notification_id):
    obj.EmitSignal(IFACE, 'NotificationClosed', 'uu', [dbus.UInt32(notification_id), dbus.UInt32(3)])


DEFAULT_CAPABILITIES = ['actions', 'body', 'body-markup']


def _capabilities(obj):
    return dbus.Array(obj.tss_capabilities, signature='s')


def _set_capabilities(obj, capabilities):
    obj.tss_capabilities = [str(c) for c in capabilities]


def _server_information(obj):
    return ('tss-fake-notifications', 'tarvo', '1.0', '1.2')


class Notifications(FakeService):
    NAME = 'org.freedesktop.Notifications'
    BUS = 'session'
    STATE_KEY = 'notifications'

    def create(self):
        self.obj = self.mock_object(PATH, IFACE)
        self.obj.tss_last_id = 0
        self.obj.tss_capabilities = list(DEFAULT_CAPABILITIES)
        add_mock_method(self.obj, IFACE, 'Notify', 'susssasa{sv}i', 'u', _notify)
        add_mock_method(self.obj, IFACE, 'CloseNotification', 'u', '', _close)
        add_mock_method(self.obj, IFACE, 'GetCapabilities', '', 'as', _capabilities)
        add_mock_method(self.obj, IFACE, 'GetServerInformation', '', 'ssss', _server_information)
        add_mock_method(self.obj, MOCK_IFACE, 'SetCapabilities', 'as', '', _set_capabilities)

    def apply(self, state):
        self.obj.tss_last_id = 0
        self.obj.tss_capabilities = list(DEFAULT_CAPABILITIES)
