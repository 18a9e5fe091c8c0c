#pragma once

// The plain records the client store holds. Each record maps from the service's wire object
// (`fromWire`, with the fallbacks the client relies on when a field is missing) and, where the
// record survives restarts, to and from its stored form (`toStored` / `fromStored`, keyed by the
// record's own camelCase field names).
//
// Records are immutable once built and shared: collections hold them through
// std::shared_ptr<const …>, so an unchanged record keeps its identity from one state to the next.

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vemra::client {

template <class T> using Shared = std::shared_ptr<const T>;
template <class T> using List = Shared<std::vector<T>>;
template <class T> using Map = Shared<QMap<QString, T>>;

// One shared empty instance per element type: a slice that is empty stays the same object, so
// watchers of an empty slice never see a change.
template <class T> const List<T>& emptyList()
{
    static const List<T> empty = std::make_shared<const std::vector<T>>();
    return empty;
}
template <class T> const Map<T>& emptyMap()
{
    static const Map<T> empty = std::make_shared<const QMap<QString, T>>();
    return empty;
}
template <class T> List<T> makeList(std::vector<T> items)
{
    return std::make_shared<const std::vector<T>>(std::move(items));
}
template <class T> Map<T> makeMap(QMap<QString, T> items)
{
    return std::make_shared<const QMap<QString, T>>(std::move(items));
}

// Lenient readers for JSON values, mirroring how loosely-typed wire objects are used.
namespace json {
QString text(const QJsonValue& value, const QString& fallback = {});
// Truthiness: true, a non-zero number or a non-empty text.
bool flag(const QJsonValue& value, bool fallback = false);
qint64 integer(const QJsonValue& value, qint64 fallback = 0);
double number(const QJsonValue& value, double fallback = 0);
QStringList textList(const QJsonValue& value);
QJsonArray toArray(const QStringList& list);
// text() cut to at most `maxLength` UTF-16 units (never inside a surrogate pair).
QString boundedText(const QJsonValue& value, qsizetype maxLength);
} // namespace json

// The longest message text the service accepts, and so the longest one the client holds, whether it
// arrives from a node or is read back from storage: a larger one is cut (it could only come from a
// faulty or hostile node, and laying it out would freeze the window).
inline constexpr qsizetype kMaxMessageTextLength = 4000;
// The same guard for the names shown beside a message.
inline constexpr qsizetype kMaxShownNameLength = 100;

// The image rule of the stored copy: data: addresses and missing values become empty text.
QString storedImage(const QJsonValue& value);

struct CurrentUser {
    QString id;
    QString name = QStringLiteral("Unknown");
    QString avatar;
    QString avatarFrame;
    QString banner;
    bool callsDisabled = false;
    QString friendRequestsPolicy = QStringLiteral("everyone");
    QString callPolicy = QStringLiteral("everyone");
    QString badge; // set only by the badge-change action, never from the user object

    static CurrentUser fromWire(const QJsonObject& user);
    bool operator==(const CurrentUser&) const = default;
};

struct ChannelRecord {
    QString id;
    QString name;
    QString type; // "text", "voice" or "forum"
    QString writeRole;
    QString speakRole;
    int slowmode = 0;
    QString description;
    QString createPostsRole = QStringLiteral("member");
    QString allowedRoles;

    static ChannelRecord fromWire(const QJsonObject& channel);
    static ChannelRecord fromStored(const QJsonObject& stored);
    QJsonObject toStored() const;
    bool operator==(const ChannelRecord&) const = default;
};

struct ServerRecord {
    QString id;
    QString name;
    QString icon;
    QString banner;
    QString badge;
    QString ownerId;
    QString myRole = QStringLiteral("member");
    QStringList myPermissions;
    QString description;
    bool isPublic = false;
    QString wallpaper;
    List<ChannelRecord> channels = emptyList<ChannelRecord>();

    static ServerRecord fromWire(const QJsonObject& server);
    static ServerRecord fromStored(const QJsonObject& stored);
    // The stored copy: icon through the image rule, banner always empty.
    QJsonObject toStored() const;
    const ChannelRecord* findChannel(const QString& channelId) const;
    // Compares channel lists by content, so a refreshed copy of an unchanged server is equal.
    bool operator==(const ServerRecord& other) const;
};
using ServerPtr = Shared<ServerRecord>;

struct MemberRole {
    QString id;
    QString name;
    QString color;
    bool operator==(const MemberRole&) const = default;
};

struct MemberRecord {
    QString id;
    QString name;
    QString serverNick;
    QString nickColor;
    QString roleColor;
    std::vector<MemberRole> roles;
    QString avatar;
    QString avatarFrame;
    QString badge;
    QString role; // "owner", "moderator" or "member"
    qint64 joinedAt = 0;
    QString joinMethod;
    bool online = false;
    QString status = QStringLiteral("online");
    QString activity;
    QString customStatus;
    qint64 timeoutUntil = 0;

    static MemberRecord fromWire(const QJsonObject& member);
    bool operator==(const MemberRecord&) const = default;
};

struct RoleRecord {
    QString id;
    QString name;
    QString color;
    int position = 99; // lower ranks higher; 99 when the service gave none
    QStringList permissions;

    static RoleRecord fromWire(const QJsonObject& role);
    bool operator==(const RoleRecord&) const = default;
};

struct FriendProfile {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    bool online = false;
    QString status;
    QString activity;
    QString customStatus;
    qint64 lastSeen = 0;

    static FriendProfile fromWire(const QJsonObject& friendObject);
    bool operator==(const FriendProfile&) const = default;
};

struct FriendRequestEntry {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;

    static FriendRequestEntry fromWire(const QJsonObject& request);
    bool operator==(const FriendRequestEntry&) const = default;
};

struct UserStatusEntry {
    QString status = QStringLiteral("online");
    QString activity;
    QString customStatus;
    qint64 lastSeen = 0;
    qint64 ts = 0; // local time the entry was written
    bool operator==(const UserStatusEntry&) const = default;
};

struct VoiceStateEntry {
    QString roomId;
    QString name;
    QString avatar;
    QString frame;
    QString badge;
    bool operator==(const VoiceStateEntry&) const = default;
};

struct VoiceUser {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    bool operator==(const VoiceUser&) const = default;
};

struct VoiceConnection {
    QString serverId; // empty for a one-to-one call
    QString roomId;
    bool operator==(const VoiceConnection&) const = default;
};

struct CallPeer {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    bool operator==(const CallPeer&) const = default;
};

struct IncomingCallRecord {
    QString channelId; // wire and store name: channel_id (a DM room id)
    CallPeer caller;
    bool operator==(const IncomingCallRecord&) const = default;
};

struct OutgoingCallRecord {
    QString channelId;
    bool operator==(const OutgoingCallRecord&) const = default;
};

struct ToastRecord {
    double id = 0; // local time in ms plus a random fraction below 1
    QString text;
    QString type = QStringLiteral("info"); // "info", "success" or "error"
    bool operator==(const ToastRecord&) const = default;
};

struct ServerFolder {
    QString id;
    QString name;
    bool collapsed = false;
    QStringList serverIds;

    static ServerFolder fromStored(const QJsonObject& stored);
    QJsonObject toStored() const;
    bool operator==(const ServerFolder&) const = default;
};

struct ReactionUser {
    QString id;
    QString name;
    QString avatar;
    bool operator==(const ReactionUser&) const = default;
};

struct ReactionEntry {
    QString emoji;
    int count = 0;
    bool me = false;
    std::vector<ReactionUser> users; // oldest first

    static ReactionEntry fromJson(const QJsonObject& entry);
    // withImages false applies the image rule to every listed user's avatar.
    QJsonObject toJson(bool withImages = true) const;
    bool operator==(const ReactionEntry&) const = default;
};
using Reactions = QMap<QString, ReactionEntry>;

struct MessageRecord {
    QString id;
    QString userId;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    QString text;
    qint64 timestamp = 0;
    bool isSelf = false;
    QString channelId;
    QString replyTo;
    std::optional<Reactions> reactions; // absent until a history page or a reaction brings them
    // The text was changed after sending: an edit announced live, or a page's `edited_at`.
    bool edited = false;

    // `roomId` is the room a history page was asked for; without it the wire's channel_id, then
    // room_id (a send answer) name the room.
    static MessageRecord fromWire(const QJsonObject& message, const QString& currentUserId, const QString& roomId = {});
    static MessageRecord fromStored(const QJsonObject& stored);
    QJsonObject toStored() const; // with the image rule
    bool operator==(const MessageRecord&) const = default;
};
using MessagePtr = Shared<MessageRecord>;

// A message as a history page carries it, with the fields it carried: merged over a held copy,
// only those replace the held values (a page without avatars, say, keeps the held avatars).
struct MessagePatch {
    enum Field : quint16 {
        UserId = 1 << 0,
        Name = 1 << 1,
        Avatar = 1 << 2,
        AvatarFrame = 1 << 3,
        Badge = 1 << 4,
        Text = 1 << 5,
        Timestamp = 1 << 6,
        ReplyTo = 1 << 7,
        Edited = 1 << 8,
        All = 0x1ff,
    };
    MessageRecord record; // reactions: present when the page carried them
    quint16 present = All;

    static MessagePatch fromWire(const QJsonObject& message, const QString& currentUserId, const QString& roomId);
    // The held record with this patch's fields laid over it (id and room stay the held ones).
    MessageRecord overlaidOn(const MessageRecord& held) const;
};

struct PinnedMessageRecord {
    QString id;
    QString userId;
    QString name;
    QString avatar;
    QString avatarFrame;
    std::optional<QString> badge; // only when it came with the service's pinned list
    QString text;
    qint64 timestamp = 0;
    QString channelId;
    qint64 pinnedAt = 0;

    static PinnedMessageRecord fromWire(const QJsonObject& pinned);
    static PinnedMessageRecord fromStored(const QJsonObject& stored);
    QJsonObject toStored() const; // with the image rule
    bool operator==(const PinnedMessageRecord&) const = default;
};

struct RecentDmEntry {
    QString id;
    QString name;
    QString avatar;
    QString avatarFrame;
    QString badge;
    qint64 lastTs = 0;

    static RecentDmEntry fromStored(const QJsonObject& stored);
    QJsonObject toStored() const; // with the image rule
    bool operator==(const RecentDmEntry&) const = default;
};

struct TypingEntry {
    QString name = QStringLiteral("Кто-то");
    QString avatar;
    qint64 at = 0;
    bool operator==(const TypingEntry&) const = default;
};

struct ForumTagRecord {
    QString id;
    QString name;
    QString emoji;
    QString color;

    static ForumTagRecord fromWire(const QJsonObject& tag);
    bool operator==(const ForumTagRecord&) const = default;
};

struct ForumPostRecord {
    QString id;
    QString channelId;
    QString serverId;
    QString authorId;
    QString authorName;
    QString authorAvatar;
    QString authorAvatarFrame;
    QString authorBadge;
    QString title;
    QString preview;
    qint64 createdAt = 0;
    qint64 lastActivityAt = 0;
    int replyCount = 0;
    int viewCount = 0;
    bool pinned = false;
    bool closed = false;
    std::vector<ForumTagRecord> tags;
    bool following = false;

    static ForumPostRecord fromWire(const QJsonObject& post);
    bool operator==(const ForumPostRecord&) const = default;
};
using ForumPostPtr = Shared<ForumPostRecord>;

struct AudioSettings {
    bool echoCancellation = true;
    bool autoGainControl = true;
    int micVolume = 100;
    int voiceThreshold = 12;
    std::optional<QString> inputDeviceId;
    std::optional<QString> outputDeviceId;
    bool pttEnabled = false;
    QString pttKey = QStringLiteral("KeyV");

    static constexpr int kMicVolumeMax = 200;
    static constexpr int kThresholdMin = 1;
    static constexpr int kThresholdMax = 60;

    static AudioSettings fromStored(const QJsonObject& stored);
    QJsonObject toStored() const;
    // The record with the volume and threshold held to their ranges and an empty device id read
    // as none; every road into the store goes through here.
    AudioSettings clamped() const;
    bool operator==(const AudioSettings&) const = default;
};

struct Hotkeys {
    QString toggleMic;
    QString toggleDeafen;
    QString toggleScreenShare;
    QString leaveVoice;

    static Hotkeys fromStored(const QJsonObject& stored);
    QJsonObject toStored() const;
    bool operator==(const Hotkeys&) const = default;
};

// Sends one gateway message; answers whether it was written.
using SendWsMessage = std::function<bool(const QJsonObject&)>;

} // namespace vemra::client
