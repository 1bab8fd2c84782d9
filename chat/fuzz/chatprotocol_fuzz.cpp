// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over what the chat makes of the server's texts: every
// incoming frame, acknowledgement, robot-session, hand-over and upload
// answer goes through the one parser of the chat protocol.
#include "chat/chatprotocol.h"

#include <QByteArray>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const ChatProtocol::Frame frame = ChatProtocol::parseFrame(input);
    for (const ChatProtocol::FrameEvent &event : frame.events)
        (void)event.session.toJson();
    (void)ChatProtocol::parseAcknowledgement(input);
    (void)ChatProtocol::parseRobotSession(input);
    (void)ChatProtocol::parseAgentAssignment(input);
    (void)ChatProtocol::parseUploadResult(input);
    return 0;
}
