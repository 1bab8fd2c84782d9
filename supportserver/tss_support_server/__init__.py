# SPDX-License-Identifier: GPL-3.0-or-later
"""Reference support server: the HTTP, IM and WebSocket interface the
support client talks to, with sample data and switchable faults for tests."""

__version__ = "1.0.0"
