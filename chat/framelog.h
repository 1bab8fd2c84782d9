// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// Chat frames and requests as they may appear in a log line. The journal is
// what a ticket's log upload sends, so the customer's token and what was said
// never appear in clear: those members (at any depth) read "<secret N>", and
// their values follow, as one JSON array written through encryptForLog,
// after " secrets "; types, ids and the rest stay readable for diagnosis.
// Text that is not a JSON object is encrypted whole. Both parts are capped,
// so a huge frame costs a bounded line.
namespace FrameLog {

QByteArray forLog(const QByteArray &json);

} // namespace FrameLog
