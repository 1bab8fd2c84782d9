# SPDX-License-Identifier: GPL-3.0-or-later
"""Base class and helpers of the fake desktop services.

Every fake service is a subclass of FakeService in a module under services/.
It gets its own bus connection, so that its objects are reachable only
through its own well-known name, as with the real daemons, and so that a
test can take one service off the bus (SetServiceRunning) without touching
the others.
"""

import dbus
import dbus.bus
import dbusmock.mockobject
from dbusmock.mockobject import DBusMockObject, MOCK_IFACE

__all__ = ['FakeService', 'MOCK_IFACE', 'add_mock_method', 'mock_object',
           'typed', 'to_dbus']


def to_dbus(value):
    """Best D-Bus type for a plain JSON value (strings, numbers, lists, maps)."""
    if isinstance(value, dbus.types.Dictionary) or isinstance(value, dbus.types.Array):
        return value
    if isinstance(value, bool):
        return dbus.Boolean(value)
    if isinstance(value, int):
        return dbus.Int32(value) if -2**31 <= value < 2**31 else dbus.Int64(value)
    if isinstance(value, float):
        return dbus.Double(value)
    if isinstance(value, str):
        return dbus.String(value)
    if isinstance(value, list):
        if value and all(isinstance(v, str) for v in value):
            return dbus.Array(value, signature='s')
        return dbus.Array([to_dbus(v) for v in value], signature='v')
    if isinstance(value, dict):
        return dbus.Dictionary({str(k): to_dbus(v) for k, v in value.items()}, signature='sv')
    raise TypeError(f'no D-Bus type for {value!r}')


_TYPES = {
    'b': dbus.Boolean, 'y': dbus.Byte, 'n': dbus.Int16, 'q': dbus.UInt16,
    'i': dbus.Int32, 'u': dbus.UInt32, 'x': dbus.Int64, 't': dbus.UInt64,
    'd': dbus.Double, 's': dbus.String, 'o': dbus.ObjectPath,
}


def typed(signature, value):
    """Value converted to the D-Bus basic type named by its signature letter.

    Real daemons publish fixed types (UInt32 for NetworkManager's State,
    UInt64 for sizes); JSON only knows numbers, so each property names its
    type and the JSON value is converted on the way in.
    """
    if signature == 'as':
        return dbus.Array([str(v) for v in value], signature='s')
    if signature == 'a{sv}':
        return to_dbus(dict(value))
    return _TYPES[signature](value)


def mock_object(conn, path, interface, props=None, object_manager=False):
    """A dbusmock object on conn, registered where dbusmock templates look."""
    obj = DBusMockObject(conn, path, interface, props or {}, None, object_manager)
    dbusmock.mockobject.objects[path] = obj
    return obj


def add_mock_method(obj, interface, name, in_sig, out_sig, func):
    """Adds a method implemented by a Python function func(obj, *args).

    dbusmock runs function code with the converted arguments and logs the
    call, so such methods show up in GetCalls like any other mock method.
    dbusmock only calls plain functions (a bound method would be taken for
    code text), hence the wrapper.
    """
    def call(target, *args):
        return func(target, *args)
    obj.AddMethod(interface, name, in_sig, out_sig, call)


class FakeService:
    """One fake daemon: a bus name, its objects and its state.

    Subclasses set NAME (well-known bus name), BUS ('session' or 'system')
    and STATE_KEY (its section of the state JSON), and implement
    create() (build the objects, once) and apply(state) (put the objects into
    the given state quietly, without signals; called at start and by Reset).
    """

    NAME = ''
    BUS = 'session'
    STATE_KEY = ''

    def __init__(self, conn):
        self.conn = conn
        self.owned = False
        self.objects = []

    # --- to implement -------------------------------------------------
    def create(self):
        raise NotImplementedError

    def apply(self, state):
        raise NotImplementedError

    # --- helpers --------------------------------------------------------
    def mock_object(self, path, interface, props=None, object_manager=False):
        obj = mock_object(self.conn, path, interface, props, object_manager)
        self.objects.append(obj)
        return obj

    def clear_calls(self):
        for obj in list(dbusmock.mockobject.objects.values()):
            if obj.bus_name is self.conn:
                obj.ClearCalls()

    def own(self):
        if self.owned:
            return
        reply = self.conn.request_name(self.NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
        if reply not in (dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER,
                         dbus.bus.REQUEST_NAME_REPLY_ALREADY_OWNER):
            raise RuntimeError(f'cannot own {self.NAME} on the {self.BUS} bus (reply {reply})')
        self.owned = True

    def release(self):
        if self.owned:
            self.conn.release_name(self.NAME)
            self.owned = False
