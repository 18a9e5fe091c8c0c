/*
 * Parses messages of the voice connection into typed structs, using the text helper of the main
 * connection's parsers so that missing fields fall back to empty in the same way. Results are
 * filled by position, so the reads must follow the member order.
 */
#include "wire/voice_inbound.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vemra::client::wire::voice_inbound {

using inbound::field::text;

VoiceToken VoiceToken::fromJson(const QJsonObject& o)
{
    return { text(o, QLatin1String("url")), text(o, QLatin1String("token")) };
}

RoomUsers RoomUsers::fromJson(const QJsonObject& o)
{
    RoomUsers r;
    for (const QJsonValue& value : o.value(QLatin1String("users")).toArray()) {
        const QJsonObject u = value.toObject();
        RoomUser user { text(u, QLatin1String("id")), text(u, QLatin1String("name")), text(u, QLatin1String("avatar")),
            text(u, QLatin1String("avatar_frame")) };
        // Drops users without an id, including list items that were not objects.
        if (!user.id.isEmpty())
            r.users.push_back(std::move(user));
    }
    return r;
}

UserJoined UserJoined::fromJson(const QJsonObject& o)
{
    // The inner braces fill a nested user. Its id comes from `user_id` here, but from `id` in the
    // room list.
    return { { text(o, QLatin1String("user_id")), text(o, QLatin1String("name")), text(o, QLatin1String("avatar")),
        text(o, QLatin1String("avatar_frame")) } };
}

UserLeft UserLeft::fromJson(const QJsonObject& o)
{
    return { text(o, QLatin1String("user_id")) };
}

Offer Offer::fromJson(const QJsonObject& o)
{
    return { text(o, QLatin1String("sender")), text(o, QLatin1String("sdp")) };
}

Answer Answer::fromJson(const QJsonObject& o)
{
    return { text(o, QLatin1String("sender")), text(o, QLatin1String("sdp")) };
}

IceCandidate IceCandidate::fromJson(const QJsonObject& o)
{
    IceCandidate c { text(o, QLatin1String("sender")), std::nullopt };
    const QJsonValue raw = o.value(QLatin1String("candidate"));
    if (raw.isString()) {
        // Malformed text gives a null document, and a JSON array is not an object either; in both
        // cases the candidate stays empty and the sender is kept.
        const QJsonDocument doc = QJsonDocument::fromJson(raw.toString().toUtf8());
        if (doc.isObject())
            c.candidate = doc.object();
    } else if (raw.isObject()) {
        // Tolerated: a service that nests the object instead of its text.
        c.candidate = raw.toObject();
    }
    return c;
}

VoiceDenied VoiceDenied::fromJson(const QJsonObject& o)
{
    return { text(o, QLatin1String("message")) };
}

// The service's own wording wins; the built-in text is used only when the message is empty.
QString refusalText(const QString& message)
{
    return message.isEmpty() ? QStringLiteral("У вас нет прав на это действие") : message;
}

} // namespace vemra::client::wire::voice_inbound
