#pragma once

// Typed forms of the messages the service pushes on the main gateway connection.
//
// Each struct names its wire `type` and has one parser, `fromJson`, that never fails: a field
// that is absent, null, empty or of the wrong kind takes the fallback the client relies on
// (texts default to empty unless noted). Ids and texts that arrive as numbers are taken as their
// decimal text. Whether a message is acted on at all (a missing `channel_id`, `post_id`, ...) is
// the handler's decision, so the parsers keep "absent" visible where it matters.

#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace vemra::client::wire::inbound {

// Reading helpers shared by the parsers of both connections.
namespace field {
// A text, or `fallback` when the value is absent, null, empty or not a text/number.
QString text(const QJsonObject& object, QLatin1String key, const QString& fallback = {});
// A text when the key holds one (an empty text included), nothing when absent, null or of another kind.
std::optional<QString> optionalText(const QJsonObject& object, QLatin1String key);
// A whole number, or nothing when absent or not a number.
std::optional<qint64> optionalInteger(const QJsonObject& object, QLatin1String key);
} // namespace field

// --- Session and synchronisation ---
struct Identified {
    static constexpr QLatin1String type { "Identified" };
    static Identified fromJson(const QJsonObject&) { return {}; }
};
struct ResyncDone {
    static constexpr QLatin1String type { "ResyncDone" };
    static ResyncDone fromJson(const QJsonObject&) { return {}; }
};
struct ResyncTooOld {
    static constexpr QLatin1String type { "ResyncTooOld" };
    static ResyncTooOld fromJson(const QJsonObject&) { return {}; }
};
struct Pong {
    static constexpr QLatin1String type { "Pong" };
    static Pong fromJson(const QJsonObject&) { return {}; }
};
struct AccountDeleted {
    static constexpr QLatin1String type { "AccountDeleted" };
    static AccountDeleted fromJson(const QJsonObject&) { return {}; }
};

// --- Messages, reactions, pins, typing, reads ---
struct ChatMessage {
    static constexpr QLatin1String type { "ChatMessage" };
    QString id; // falls back to "<timestamp>-<user_id>"
    QString userId;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    QString text;
    qint64 timestamp = 0;
    QString channelId;
    QString replyTo;
    static ChatMessage fromJson(const QJsonObject& o);
};
struct MessageEdited {
    static constexpr QLatin1String type { "MessageEdited" };
    QString messageId;
    QString newText;
    static MessageEdited fromJson(const QJsonObject& o);
};
struct MessageDeleted {
    static constexpr QLatin1String type { "MessageDeleted" };
    QString messageId;
    QString channelId; // empty: not given
    static MessageDeleted fromJson(const QJsonObject& o);
};
struct ReactionAdded {
    static constexpr QLatin1String type { "ReactionAdded" };
    QString messageId;
    QString emoji;
    QString userId;
    QString name;
    QString avatar;
    static ReactionAdded fromJson(const QJsonObject& o);
};
struct ReactionRemoved {
    static constexpr QLatin1String type { "ReactionRemoved" };
    QString messageId;
    QString emoji;
    QString userId;
    static ReactionRemoved fromJson(const QJsonObject& o);
};
struct MessagePinned {
    static constexpr QLatin1String type { "MessagePinned" };
    QString channelId;
    QString messageId;
    QString userId;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString text;
    qint64 timestamp = 0;
    static MessagePinned fromJson(const QJsonObject& o);
};
struct MessageUnpinned {
    static constexpr QLatin1String type { "MessageUnpinned" };
    QString channelId;
    QString messageId;
    static MessageUnpinned fromJson(const QJsonObject& o);
};
// Also arrives on the voice connection.
struct ChatDenied {
    static constexpr QLatin1String type { "ChatDenied" };
    QString message; // empty: not given
    static ChatDenied fromJson(const QJsonObject& o);
};
struct Typing {
    static constexpr QLatin1String type { "Typing" };
    QString channelId;
    QString userId;
    QString name; // "Кто-то" when not given
    QString avatar;
    std::optional<qint64> at; // nothing: the handler uses the arrival time
    static Typing fromJson(const QJsonObject& o);
};
struct MessageRead {
    static constexpr QLatin1String type { "MessageRead" };
    QString channelId;
    QString userId;
    qint64 timestamp = 0;
    static MessageRead fromJson(const QJsonObject& o);
};

// --- Presence and profiles ---
struct PresenceEntry {
    QString userId;
    QString status; // "online" when not given
    QString activity;
    QString customStatus;
};
struct PresenceSnapshot {
    static constexpr QLatin1String type { "PresenceSnapshot" };
    std::vector<PresenceEntry> users; // entries without a user id are left out
    static PresenceSnapshot fromJson(const QJsonObject& o);
};
struct UserStatusChanged {
    static constexpr QLatin1String type { "UserStatusChanged" };
    QString userId;
    QString status; // "online" when not given
    QString activity;
    QString customStatus;
    std::optional<qint64> lastSeen;
    static UserStatusChanged fromJson(const QJsonObject& o);
};
struct UserProfileChanged {
    static constexpr QLatin1String type { "UserProfileChanged" };
    QString userId;
    QString name;
    QString avatar;
    QString avatarFrame;
    static UserProfileChanged fromJson(const QJsonObject& o);
};
struct UserBadgeChanged {
    static constexpr QLatin1String type { "UserBadgeChanged" };
    QString userId;
    QString badge;
    static UserBadgeChanged fromJson(const QJsonObject& o);
};
struct UserDeleted {
    static constexpr QLatin1String type { "UserDeleted" };
    QString userId;
    static UserDeleted fromJson(const QJsonObject& o);
};
struct FriendsChanged {
    static constexpr QLatin1String type { "FriendsChanged" };
    QString userId;
    static FriendsChanged fromJson(const QJsonObject& o);
};

// --- Voice state ---
struct VoiceStateItem {
    QString userId;
    QString roomId;
    QString name;
    QString avatar;
    QString avatarFrame;
};
struct GlobalVoiceState {
    static constexpr QLatin1String type { "GlobalVoiceState" };
    std::vector<VoiceStateItem> states; // entries without a user id are left out
    static GlobalVoiceState fromJson(const QJsonObject& o);
};
struct VoiceStateUpdate {
    static constexpr QLatin1String type { "VoiceStateUpdate" };
    QString userId;
    QString roomId; // empty: the user left voice
    QString name;
    QString avatar;
    std::optional<QString> avatarFrame; // nothing: the old frame stays
    static VoiceStateUpdate fromJson(const QJsonObject& o);
};
struct VoiceMove {
    static constexpr QLatin1String type { "VoiceMove" };
    QString roomId; // empty: disconnected from voice
    QString serverId; // empty: the active server
    QString by; // "Модератор" when not given
    static VoiceMove fromJson(const QJsonObject& o);
};

// --- One-to-one calls ---
struct IncomingCall {
    static constexpr QLatin1String type { "IncomingCall" };
    QString channelId;
    QString callerId;
    QString callerName; // "Кто-то" when not given
    QString callerAvatar;
    QString callerAvatarFrame;
    static IncomingCall fromJson(const QJsonObject& o);
};
// The call messages that carry only the room.
template <const char* Name> struct CallRoomMessage {
    static constexpr QLatin1String type { Name };
    QString channelId;
    static CallRoomMessage fromJson(const QJsonObject& o);
};
// The call messages that carry nothing.
template <const char* Name> struct CallSignal {
    static constexpr QLatin1String type { Name };
    static CallSignal fromJson(const QJsonObject&) { return {}; }
};
// The call refusals, with the service's optional text.
template <const char* Name> struct CallRefusal {
    static constexpr QLatin1String type { Name };
    QString message; // empty: not given
    static CallRefusal fromJson(const QJsonObject& o);
};
namespace names {
inline constexpr char callRinging[] = "CallRinging";
inline constexpr char callAccepted[] = "CallAccepted";
inline constexpr char callStarted[] = "CallStarted";
inline constexpr char callDeclined[] = "CallDeclined";
inline constexpr char callCanceled[] = "CallCanceled";
inline constexpr char callEnded[] = "CallEnded";
inline constexpr char callBusy[] = "CallBusy";
inline constexpr char callFailed[] = "CallFailed";
} // namespace names
using CallRinging = CallRoomMessage<names::callRinging>;
using CallAccepted = CallRoomMessage<names::callAccepted>;
using CallStarted = CallRoomMessage<names::callStarted>;
using CallDeclined = CallSignal<names::callDeclined>;
using CallCanceled = CallSignal<names::callCanceled>;
using CallEnded = CallSignal<names::callEnded>;
using CallBusy = CallRefusal<names::callBusy>;
using CallFailed = CallRefusal<names::callFailed>;

// --- Servers, roles, membership, invites ---
struct ServersChanged {
    static constexpr QLatin1String type { "ServersChanged" };
    QString serverId; // empty: not given
    static ServersChanged fromJson(const QJsonObject& o);
};
struct ServerBadgeChanged {
    static constexpr QLatin1String type { "ServerBadgeChanged" };
    QString serverId;
    QString badge;
    static ServerBadgeChanged fromJson(const QJsonObject& o);
};
struct RolesChanged {
    static constexpr QLatin1String type { "RolesChanged" };
    QString serverId;
    static RolesChanged fromJson(const QJsonObject& o);
};
struct MemberAppearanceChanged {
    static constexpr QLatin1String type { "MemberAppearanceChanged" };
    QString serverId;
    QString userId;
    std::optional<QString> color; // passed on only when the message has it
    std::optional<QString> nick;
    static MemberAppearanceChanged fromJson(const QJsonObject& o);
};
struct ServerKicked {
    static constexpr QLatin1String type { "ServerKicked" };
    QString serverId;
    QString serverName;
    static ServerKicked fromJson(const QJsonObject& o);
};
struct ServerBanned {
    static constexpr QLatin1String type { "ServerBanned" };
    QString serverId;
    QString serverName;
    qint64 expiresAt = 0; // 0: permanent
    static ServerBanned fromJson(const QJsonObject& o);
};
struct ServerTimedOut {
    static constexpr QLatin1String type { "ServerTimedOut" };
    QString serverId;
    QString serverName;
    qint64 until = 0;
    static ServerTimedOut fromJson(const QJsonObject& o);
};
struct ServerInvite {
    static constexpr QLatin1String type { "ServerInvite" };
    QString fromName;
    QString serverName;
    static ServerInvite fromJson(const QJsonObject& o);
};
struct ServerInviteAccepted {
    static constexpr QLatin1String type { "ServerInviteAccepted" };
    QString toName;
    static ServerInviteAccepted fromJson(const QJsonObject& o);
};
struct ServerInviteDeclined {
    static constexpr QLatin1String type { "ServerInviteDeclined" };
    QString toName;
    static ServerInviteDeclined fromJson(const QJsonObject& o);
};

// --- Forums ---
struct ForumPostCreated {
    static constexpr QLatin1String type { "ForumPostCreated" };
    std::optional<QJsonObject> post; // the wire post; nothing when absent or not an object
    static ForumPostCreated fromJson(const QJsonObject& o);
};
struct ForumPostUpdated {
    static constexpr QLatin1String type { "ForumPostUpdated" };
    QString postId;
    QJsonObject patch; // empty when absent
    static ForumPostUpdated fromJson(const QJsonObject& o);
};
struct ForumPostDeleted {
    static constexpr QLatin1String type { "ForumPostDeleted" };
    QString postId;
    static ForumPostDeleted fromJson(const QJsonObject& o);
};

} // namespace vemra::client::wire::inbound
