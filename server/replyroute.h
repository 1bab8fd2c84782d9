// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// What one HTTP reply of the support server that arrived without a network
// error means, decided from the last segment of its path ("agents",
// "createticker", "turn_agent"...) and its body alone.  No signal, no store,
// no log: DSocketClient acts on the answer.
namespace ReplyRoute {

inline constexpr int kSuccessCode = 1000;

// Where a reply with the success code goes.
enum class Target {
    None,          // not routed (see Outcome::kind)
    UploadFile,    // uploadFileRet: the body as it came
    DeviceTree,    // the store's device tree: payload is the whitespace-simplified "value"
    Customers,     // customerInfo and the store's customers: payload is the indented "value" array
    AgentInfo,     // initCustomerInfo: payload is the whitespace-simplified "value" object
    ServiceUrl,    // initSupportWebUrl: text is the "value" string
    CreateUser,    // the open-API token: text is "data"."openapitoken"
    RobotSession,  // robotSessionData: payload is the whitespace-simplified "assign_info"
};

struct Outcome
{
    enum Kind {
        Image,        // the body is a picture (the avatar)
        EmptyBody,    // nothing came back
        BadJson,      // the body is no JSON text
        CodeError,    // JSON whose "code" is not the success code
        Routed,       // success code, path known: see target
        UnknownPath,  // success code, no route for this path (the two answered
                      // whatever the code, "turn_agent" and "createticker", land here)
    };

    Kind kind = EmptyBody;
    // The consultation form may be used again (a failure it would otherwise
    // wait for).
    bool unlockConsultation = false;
    QImage image;
    int code = 0;

    // "turn_agent", whatever the code: success or failure with the message.
    bool turnToAgent = false;
    bool turnToAgentOk = false;
    QByteArray turnToAgentData; // the indented reply object on success
    QString turnToAgentMessage; // "message" on failure

    // "createticker", whatever the code: the id as the server sent it (0
    // unless the code is the success code).
    bool ticket = false;
    qlonglong ticketId = 0;

    Target target = Target::None;
    QByteArray payload;
    QString text;
};

// name: the last path segment, decoded.
Outcome route(const QString &name, const QByteArray &body);

} // namespace ReplyRoute
