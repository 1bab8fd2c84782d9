// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/replyroute.h"

#include "server/jsontext.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QVariant>

namespace ReplyRoute {

namespace {

// A picture may be small in bytes yet claim a size whose decoding takes
// gigabytes; avatars are a few hundred pixels wide.
constexpr int kMaxImageSide = 4096;

// The body as a picture, when it is one of a sane size.
bool decodeImage(const QByteArray &body, QImage *image)
{
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return false;
    const QSize size = reader.size();
    if (size.width() > kMaxImageSide || size.height() > kMaxImageSide)
        return false;
    return reader.read(image);
}

} // namespace

Outcome route(const QString &name, const QByteArray &body)
{
    Outcome out;

    // QImage decides: it may be used in any thread.  Tried first, so an
    // avatar is recognised whatever its path; a picture of absurd size is
    // not decoded at all.
    if (decodeImage(body, &out.image)) {
        out.kind = Outcome::Image;
        return out;
    }
    if (body.isEmpty()) {
        out.kind = Outcome::EmptyBody;
        out.unlockConsultation = true;
        return out;
    }

    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body.trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        out.kind = Outcome::BadJson;
        out.unlockConsultation = true;
        return out;
    }
    const QJsonObject object = doc.object();
    out.code = object.value(QStringLiteral("code")).toInt();
    const bool success = out.code == kSuccessCode;

    // These two answer whatever the code: the page waits for either outcome.
    if (name == QLatin1String("turn_agent")) {
        out.turnToAgent = true;
        out.turnToAgentOk = success;
        if (success)
            out.turnToAgentData = JsonText::indented(object);
        else
            out.turnToAgentMessage = object.value(QStringLiteral("message")).toString();
    }
    if (name == QLatin1String("createticker")) {
        out.ticket = true;
        out.ticketId = success ? object.value(QStringLiteral("ticket_id")).toVariant().toLongLong() : 0;
    }
    if (!success) {
        out.kind = Outcome::CodeError;
        return out;
    }

    out.kind = Outcome::Routed;
    const QJsonValue value = object.value(QStringLiteral("value"));
    if (name == QLatin1String("uploadfile")) {
        out.target = Target::UploadFile;
        out.payload = body;
    } else if (name == QLatin1String("getDeviceTree")) {
        out.target = Target::DeviceTree;
        out.payload = JsonText::normalized(value.toObject());
    } else if (name == QLatin1String("agents")) {
        out.target = Target::Customers;
        out.payload = JsonText::indented(value.toArray());
    } else if (name == QLatin1String("agentinfo")) {
        out.target = Target::AgentInfo;
        out.payload = JsonText::normalized(value.toObject());
    } else if (name == QLatin1String("serviceUrl")) {
        out.target = Target::ServiceUrl;
        out.text = value.toString();
    } else if (name == QLatin1String("createuser")) {
        out.target = Target::CreateUser;
        out.text = object.value(QStringLiteral("data")).toObject().value(QStringLiteral("openapitoken")).toString();
    } else if (name == QLatin1String("urobot_session")) {
        out.target = Target::RobotSession;
        out.payload = JsonText::normalized(object.value(QStringLiteral("assign_info")).toObject());
    } else {
        // Also "turn_agent" and "createticker", already answered above.
        out.kind = Outcome::UnknownPath;
    }
    return out;
}

} // namespace ReplyRoute
