// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/browsergate.h"

// Refuses when no input is pending, the clock went back, the input is over a second old, or a link
// opened under a second ago.
bool BrowserGate::allow(qint64 nowMs)
{
    if (m_lastInput < 0 || nowMs < m_lastInput || nowMs - m_lastInput > kInputWindowMs)
        return false;
    if (m_lastOpen >= 0 && nowMs - m_lastOpen < kMinIntervalMs)
        return false;
    m_lastOpen = nowMs;
    m_lastInput = -1;
    return true;
}
