/*
 * Turns JSON objects from the gateway into typed structs, one parser per message. The `field`
 * functions decide what counts as missing, and the file-local wrappers add an empty, zero or
 * shortened default on top of them. A parser reports no error: missing data reaches the caller as
 * an empty text, a zero or an empty optional, and list parsers drop entries that have no user id.
 * Many structs are filled by position, so the order of the reads must follow the order of the
 * struct's members.
 */
#include "wire/gateway_inbound.h"

#include "state/records.h"

#include <QJsonArray>

namespace vemra::client::wire::inbound {

namespace field {

// An empty text counts as missing, so the fallback also replaces a key that was sent as "". Use
// `optionalText` where the two must stay apart.
QString text(const QJsonObject& object, QLatin1String key, const QString& fallback)
{
    const QString value = json::text(object.value(key));
    return value.isEmpty() ? fallback : value;
}

std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    // Only the kind is checked, not the content: "" passes and gives a present but empty text,
    // while null, booleans, arrays, objects and an absent key give nothing.
    if (!value.isString() && !value.isDouble())
        return std::nullopt;
    return json::text(value);
}

// A number sent as text, such as "15", is not a JSON number and gives nothing, although `text`
// accepts numbers in the other direction.
std::optional<qint64> optionalInteger(const QJsonObject& object, QLatin1String key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    return json::integer(value);
}

} // namespace field

namespace {

QString str(const QJsonObject& o, QLatin1String key, const QString& fallback = {})
{
    return field::text(o, key, fallback);
}

// Message texts and names, cut to what the service itself would ever send.
QString messageText(const QJsonObject& o, QLatin1String key)
{
    return json::boundedText(o.value(key), kMaxMessageTextLength);
}

QString shownName(const QJsonObject& o, QLatin1String key)
{
    return json::boundedText(o.value(key), kMaxShownNameLength);
}

// Merges "not sent" with a real 0. Parsers that must tell them apart, such as the one for
// `last_seen`, call `field::optionalInteger` themselves.
qint64 integer(const QJsonObject& o, QLatin1String key)
{
    return field::optionalInteger(o, key).value_or(0);
}

// One placeholder for a person without a name, shared by typing notices and incoming calls so both
// show the same wording.
QString someone()
{
    return QStringLiteral("Кто-то");
}

} // namespace

ChatMessage ChatMessage::fromJson(const QJsonObject& o)
{
    ChatMessage m;
    m.userId = str(o, QLatin1String("user_id"));
    m.timestamp = integer(o, QLatin1String("timestamp"));
    // The user id and timestamp must already be read here, since the fallback is built from them.
    // Without an `id`, timestamp 1700 and user "u5" give "1700-u5"; with neither of them sent it
    // is "0-".
    m.id = str(o, QLatin1String("id"), QString::number(m.timestamp) + QLatin1Char('-') + m.userId);
    m.name = shownName(o, QLatin1String("name"));
    m.avatar = str(o, QLatin1String("avatar"));
    m.avatarFrame = str(o, QLatin1String("avatar_frame"));
    m.badge = str(o, QLatin1String("badge"));
    m.text = messageText(o, QLatin1String("text"));
    m.channelId = str(o, QLatin1String("channel_id"));
    m.replyTo = str(o, QLatin1String("reply_to"));
    return m;
}

MessageEdited MessageEdited::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message_id")), messageText(o, QLatin1String("new_text")) };
}

MessageDeleted MessageDeleted::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message_id")), str(o, QLatin1String("channel_id")) };
}

ReactionAdded ReactionAdded::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message_id")), str(o, QLatin1String("emoji")), str(o, QLatin1String("user_id")),
        str(o, QLatin1String("name")), str(o, QLatin1String("avatar")) };
}

ReactionRemoved ReactionRemoved::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message_id")), str(o, QLatin1String("emoji")), str(o, QLatin1String("user_id")) };
}

MessagePinned MessagePinned::fromJson(const QJsonObject& o)
{
    // Unlike `ChatMessage`, no id is made up here: without a `message_id` the field stays empty,
    // even when the timestamp and user id are known.
    MessagePinned m;
    m.channelId = str(o, QLatin1String("channel_id"));
    m.messageId = str(o, QLatin1String("message_id"));
    m.userId = str(o, QLatin1String("user_id"));
    m.name = shownName(o, QLatin1String("name"));
    m.avatar = str(o, QLatin1String("avatar"));
    m.avatarFrame = str(o, QLatin1String("avatar_frame"));
    m.text = messageText(o, QLatin1String("text"));
    m.timestamp = integer(o, QLatin1String("timestamp"));
    return m;
}

MessageUnpinned MessageUnpinned::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("channel_id")), str(o, QLatin1String("message_id")) };
}

ChatDenied ChatDenied::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message")) };
}

Typing Typing::fromJson(const QJsonObject& o)
{
    Typing t;
    t.channelId = str(o, QLatin1String("channel_id"));
    t.userId = str(o, QLatin1String("user_id"));
    // The placeholder also stands in for a name sent as "", because `field::text` treats empty as
    // missing.
    t.name = str(o, QLatin1String("name"), someone());
    t.avatar = str(o, QLatin1String("avatar"));
    // Read as an optional instead of through `integer`, so that a missing time can reach the
    // handler as nothing.
    t.at = field::optionalInteger(o, QLatin1String("at"));
    // A zero time is as good as none: the arrival time stands in for it.
    if (t.at && *t.at == 0)
        t.at.reset();
    return t;
}

MessageRead MessageRead::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("channel_id")), str(o, QLatin1String("user_id")),
        integer(o, QLatin1String("timestamp")) };
}

namespace {

// Shared by the snapshot and the single status change so that both apply the same defaults. A
// status sent as "" also becomes "online".
PresenceEntry presenceEntry(const QJsonObject& o)
{
    return { str(o, QLatin1String("user_id")), str(o, QLatin1String("status"), QStringLiteral("online")),
        str(o, QLatin1String("activity")), str(o, QLatin1String("custom_status")) };
}

} // namespace

PresenceSnapshot PresenceSnapshot::fromJson(const QJsonObject& o)
{
    PresenceSnapshot s;
    // A missing or non-array `users` reads as an empty array, so the result is simply empty. An
    // item that is not an object reads as an empty object, has no user id and is dropped by the
    // check below.
    for (const QJsonValue& item : o.value(QLatin1String("users")).toArray()) {
        PresenceEntry entry = presenceEntry(item.toObject());
        if (!entry.userId.isEmpty())
            s.users.push_back(std::move(entry));
    }
    return s;
}

UserStatusChanged UserStatusChanged::fromJson(const QJsonObject& o)
{
    // The user id is not checked here, unlike in the snapshot, so a message without one still
    // reaches the handler with an empty id. `last_seen` stays optional, which keeps 0 distinct
    // from not sent.
    const PresenceEntry entry = presenceEntry(o);
    return { entry.userId, entry.status, entry.activity, entry.customStatus,
        field::optionalInteger(o, QLatin1String("last_seen")) };
}

UserProfileChanged UserProfileChanged::fromJson(const QJsonObject& o)
{
    // All four members are texts, so swapping two of these reads would still compile and silently
    // put values in the wrong fields.
    return { str(o, QLatin1String("user_id")), str(o, QLatin1String("name")), str(o, QLatin1String("avatar")),
        str(o, QLatin1String("avatar_frame")) };
}

UserBadgeChanged UserBadgeChanged::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("user_id")), str(o, QLatin1String("badge")) };
}

UserDeleted UserDeleted::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("user_id")) };
}

FriendsChanged FriendsChanged::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("user_id")) };
}

GlobalVoiceState GlobalVoiceState::fromJson(const QJsonObject& o)
{
    GlobalVoiceState g;
    // Entries keep their order of arrival, and two entries for the same user are both kept. An
    // empty `room_id` does not drop an entry; only an empty user id does.
    for (const QJsonValue& value : o.value(QLatin1String("states")).toArray()) {
        const QJsonObject item = value.toObject();
        VoiceStateItem s { str(item, QLatin1String("user_id")), str(item, QLatin1String("room_id")),
            str(item, QLatin1String("name")), str(item, QLatin1String("avatar")),
            str(item, QLatin1String("avatar_frame")) };
        if (!s.userId.isEmpty())
            g.states.push_back(std::move(s));
    }
    return g;
}

VoiceStateUpdate VoiceStateUpdate::fromJson(const QJsonObject& o)
{
    // Only the frame is read as an optional: a key left out gives nothing, while "" arrives as a
    // present, empty frame. The name and avatar do not keep that difference.
    return { str(o, QLatin1String("user_id")), str(o, QLatin1String("room_id")), str(o, QLatin1String("name")),
        str(o, QLatin1String("avatar")), field::optionalText(o, QLatin1String("avatar_frame")) };
}

VoiceMove VoiceMove::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("room_id")), str(o, QLatin1String("server_id")),
        str(o, QLatin1String("by"), QStringLiteral("Модератор")) };
}

IncomingCall IncomingCall::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("channel_id")), str(o, QLatin1String("caller_id")),
        str(o, QLatin1String("caller_name"), someone()), str(o, QLatin1String("caller_avatar")),
        str(o, QLatin1String("caller_avatar_frame")) };
}

// The body lives in this source file, so other files can link only against the instantiations
// listed below.
template <const char* Name> CallRoomMessage<Name> CallRoomMessage<Name>::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("channel_id")) };
}

template <const char* Name> CallRefusal<Name> CallRefusal<Name>::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("message")) };
}

// A new alias of `CallRoomMessage` or `CallRefusal` needs its own line here, or its `fromJson`
// will be undefined at link time. `CallSignal` needs none because its parser is defined in the
// header.
template struct CallRoomMessage<names::callRinging>;
template struct CallRoomMessage<names::callAccepted>;
template struct CallRoomMessage<names::callStarted>;
template struct CallRefusal<names::callBusy>;
template struct CallRefusal<names::callFailed>;

ServersChanged ServersChanged::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("server_id")) };
}

ServerBadgeChanged ServerBadgeChanged::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("server_id")), str(o, QLatin1String("badge")) };
}

RolesChanged RolesChanged::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("server_id")) };
}

MemberAppearanceChanged MemberAppearanceChanged::fromJson(const QJsonObject& o)
{
    // With {"nick": ""} the result has a present, empty nick and no color, so a handler can tell a
    // cleared value from one the message does not mention.
    return { str(o, QLatin1String("server_id")), str(o, QLatin1String("user_id")),
        field::optionalText(o, QLatin1String("color")), field::optionalText(o, QLatin1String("nick")) };
}

ServerKicked ServerKicked::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("server_id")), str(o, QLatin1String("server_name")) };
}

ServerBanned ServerBanned::fromJson(const QJsonObject& o)
{
    // Without a numeric `expires_at` this is 0, the value the struct defines as permanent.
    return { str(o, QLatin1String("server_id")), str(o, QLatin1String("server_name")),
        integer(o, QLatin1String("expires_at")) };
}

ServerTimedOut ServerTimedOut::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("server_id")), str(o, QLatin1String("server_name")),
        integer(o, QLatin1String("until")) };
}

ServerInvite ServerInvite::fromJson(const QJsonObject& o)
{
    // The server's name sits one level down, as in {"from_name": "A", "server": {"name": "B"}}. If
    // `server` is missing or not an object, the lookup runs on an empty object and gives an empty
    // name.
    return { str(o, QLatin1String("from_name")),
        str(o.value(QLatin1String("server")).toObject(), QLatin1String("name")) };
}

ServerInviteAccepted ServerInviteAccepted::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("to_name")) };
}

ServerInviteDeclined ServerInviteDeclined::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("to_name")) };
}

ForumPostCreated ForumPostCreated::fromJson(const QJsonObject& o)
{
    const QJsonValue post = o.value(QLatin1String("post"));
    // The check is needed because `toObject` turns a missing value into an empty object, which
    // would look like a post. An empty object that was really sent still counts as one.
    if (!post.isObject())
        return {};
    return { post.toObject() };
}

ForumPostUpdated ForumPostUpdated::fromJson(const QJsonObject& o)
{
    // Here a missing patch and an empty one give the same empty object, so no kind check is made.
    return { str(o, QLatin1String("post_id")), o.value(QLatin1String("patch")).toObject() };
}

ForumPostDeleted ForumPostDeleted::fromJson(const QJsonObject& o)
{
    return { str(o, QLatin1String("post_id")) };
}

} // namespace vemra::client::wire::inbound
