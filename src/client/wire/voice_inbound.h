#pragma once

// Typed forms of the messages the service sends on the voice room's own gateway connection.
// The voice session acts on them; they are parsed here with the same fallbacks as the main
// connection's messages. "Identified" and "ChatDenied" share the main connection's forms.

#include "wire/gateway_inbound.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace vemra::client::wire::voice_inbound {

struct VoiceToken {
    static constexpr QLatin1String type { "VoiceToken" };
    QString url;
    QString token;
    // Only a message with both lets the client join the media room.
    bool usable() const { return !url.isEmpty() && !token.isEmpty(); }
    static VoiceToken fromJson(const QJsonObject& o);
};

struct RoomUser {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
};
struct RoomUsers {
    static constexpr QLatin1String type { "RoomUsers" };
    std::vector<RoomUser> users; // entries without an id are left out
    static RoomUsers fromJson(const QJsonObject& o);
};
struct UserJoined {
    static constexpr QLatin1String type { "UserJoined" };
    RoomUser user; // from user_id, name, avatar, avatar_frame
    static UserJoined fromJson(const QJsonObject& o);
};
struct UserLeft {
    static constexpr QLatin1String type { "UserLeft" };
    QString userId;
    static UserLeft fromJson(const QJsonObject& o);
};
struct Offer {
    static constexpr QLatin1String type { "Offer" };
    QString sender;
    QString sdp;
    static Offer fromJson(const QJsonObject& o);
};
struct Answer {
    static constexpr QLatin1String type { "Answer" };
    QString sender;
    QString sdp;
    static Answer fromJson(const QJsonObject& o);
};
struct IceCandidate {
    static constexpr QLatin1String type { "IceCandidate" };
    QString sender;
    // The candidate travels as JSON text; nothing when it is absent or not an object's text.
    std::optional<QJsonObject> candidate;
    static IceCandidate fromJson(const QJsonObject& o);
};
struct VoiceDenied {
    static constexpr QLatin1String type { "VoiceDenied" };
    QString message; // empty: not given
    static VoiceDenied fromJson(const QJsonObject& o);
};

// The toast text of a refusal on the voice connection ("ChatDenied" or "VoiceDenied").
QString refusalText(const QString& message);

} // namespace vemra::client::wire::voice_inbound
