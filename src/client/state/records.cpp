/*
 * Builds the client's records from JSON and writes the persisted ones back. The json helpers read
 * one value each and answer a fallback instead of failing, so incomplete or oddly typed objects
 * still give a record. Service objects come in through fromWire, stored ones through fromStored,
 * and toStored writes what fromStored reads while blanking embedded images. Channels, messages and
 * pins use different key spellings on the wire and in storage, so the two readers cannot stand in
 * for each other. MessagePatch covers partial updates: it notes which fields arrived and lays only
 * those over a held message.
 */
#include "state/records.h"

#include <algorithm>
#include <cmath>

namespace vemra::client {

namespace json {

QString text(const QJsonValue& value, const QString& fallback)
{
    if (value.isString())
        return value.toString();
    // Ids and similar texts sometimes arrive as numbers; keep them as their decimal text.
    if (value.isDouble()) {
        // Whole numbers below 9.0e15, a range where a double still holds integers exactly, print
        // through qint64: 1234567 gives "1234567". QString::number on the double keeps six
        // significant digits and would give "1.23457e+06", which matches no id. A fraction such as
        // 1.5 takes that second path. The finite test has to come before the cast.
        const double n = value.toDouble();
        if (std::isfinite(n) && n == std::floor(n) && std::abs(n) < 9.0e15)
            return QString::number(static_cast<qint64>(n));
        return QString::number(n);
    }
    return fallback;
}

// The limit counts UTF-16 units, not visible characters, and must be at least 1 because the unit
// at maxLength - 1 is inspected.
QString boundedText(const QJsonValue& value, qsizetype maxLength)
{
    QString t = text(value);
    // When the last unit kept is the first half of a surrogate pair, it is dropped too, so that no
    // half character remains. With a limit of 4, "abc" followed by an emoji has 5 units; unit 3 is
    // a high surrogate, so the text is cut to "abc".
    if (t.size() > maxLength)
        t.truncate(t.at(maxLength - 1).isHighSurrogate() ? maxLength - 1 : maxLength);
    return t;
}

// Follows the truth rules of JavaScript rather than accepting only booleans. The fallback serves
// undefined alone; a null is an answer and means false.
bool flag(const QJsonValue& value, bool fallback)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble() != 0 && !std::isnan(value.toDouble());
    case QJsonValue::String:
        // Any text with content is true, including "false" and "0".
        return !value.toString().isEmpty();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return true;
    case QJsonValue::Null:
        return false;
    // Undefined is what QJsonObject::value answers for a missing member, so this is the path on
    // which a caller's default takes effect.
    case QJsonValue::Undefined:
        break;
    }
    return fallback;
}

// Accepts JSON numbers only: the text "5" gives the fallback and is not parsed.
qint64 integer(const QJsonValue& value, qint64 fallback)
{
    if (value.isDouble()) {
        const double n = value.toDouble();
        // The bound lies just under 2^63, about 9.22e18, because casting a double outside the
        // range of qint64 is undefined. The cast cuts the fraction towards zero, so 12.9 becomes
        // 12 and -12.9 becomes -12.
        if (std::isfinite(n) && std::abs(n) < 9.2e18)
            return static_cast<qint64>(n);
    }
    return fallback;
}

// Unlike integer, this keeps the fraction and sets no limit on the size, only that the number is
// finite.
double number(const QJsonValue& value, double fallback)
{
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    return fallback;
}

// Numbers are taken as text, so 7 becomes "7". Booleans, nulls and nested values are skipped,
// which means an index in the result need not match the index in the array. A value that is not an
// array gives an empty list.
QStringList textList(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (item.isString() || item.isDouble())
            out.append(text(item));
    }
    return out;
}

QJsonArray toArray(const QStringList& list)
{
    QJsonArray out;
    for (const QString& item : list)
        out.append(item);
    return out;
}

} // namespace json

// A data: address carries the whole picture inside the text, so keeping it would swell each write
// of the entry. Addresses of other kinds are returned unchanged. The prefix test is
// case-sensitive.
QString storedImage(const QJsonValue& value)
{
    const QString address = json::text(value);
    if (address.startsWith(QLatin1String("data:")))
        return {};
    return address;
}

namespace {

// Members, friends and friend requests carry their display name under "nickname" on the wire,
// while messages use "name" and do not come through here.
QString wireName(const QJsonObject& o)
{
    return json::text(o.value(QLatin1String("nickname")));
}

// Writes an absent value as an explicit null, which readOptionalText turns back into nullopt. An
// empty text stays a text, so the two states remain distinct in storage.
QJsonValue optionalText(const std::optional<QString>& value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Takes strings only. json::text would turn a number into a value and could not report that there
// was none.
std::optional<QString> readOptionalText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

} // namespace

CurrentUser CurrentUser::fromWire(const QJsonObject& u)
{
    CurrentUser r;
    r.id = json::text(u.value(QLatin1String("id")));
    // Two steps are needed: the fallback covers a missing nickname, while the test below covers
    // one that was sent but is empty.
    r.name = json::text(u.value(QLatin1String("nickname")), QStringLiteral("Unknown"));
    if (r.name.isEmpty())
        r.name = QStringLiteral("Unknown");
    r.avatar = json::text(u.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(u.value(QLatin1String("avatarFrame")));
    r.banner = json::text(u.value(QLatin1String("banner")));
    r.callsDisabled = json::flag(u.value(QLatin1String("callsDisabled")));
    // Passing the field itself as fallback keeps the default the struct gave it when the member is
    // missing. The other readers here use the same idiom.
    r.friendRequestsPolicy = json::text(u.value(QLatin1String("friendRequestsPolicy")), r.friendRequestsPolicy);
    r.callPolicy = json::text(u.value(QLatin1String("callPolicy")), r.callPolicy);
    return r;
}

// The role fields have snake_case names on the wire ("write_role") and camelCase names in storage
// ("writeRole"); the remaining keys are the same in both forms.
ChannelRecord ChannelRecord::fromWire(const QJsonObject& c)
{
    ChannelRecord r;
    r.id = json::text(c.value(QLatin1String("id")));
    r.name = json::text(c.value(QLatin1String("name")));
    r.type = json::text(c.value(QLatin1String("type")));
    r.writeRole = json::text(c.value(QLatin1String("write_role")));
    r.speakRole = json::text(c.value(QLatin1String("speak_role")));
    r.slowmode = static_cast<int>(json::integer(c.value(QLatin1String("slowmode"))));
    r.description = json::text(c.value(QLatin1String("description")));
    r.createPostsRole = json::text(c.value(QLatin1String("create_posts_role")), r.createPostsRole);
    r.allowedRoles = json::text(c.value(QLatin1String("allowed_roles")));
    return r;
}

// The keys must stay equal to those in toStored below. A key that differs raises no error: the
// field just comes back as its fallback after a restart.
ChannelRecord ChannelRecord::fromStored(const QJsonObject& c)
{
    ChannelRecord r;
    r.id = json::text(c.value(QLatin1String("id")));
    r.name = json::text(c.value(QLatin1String("name")));
    r.type = json::text(c.value(QLatin1String("type")));
    r.writeRole = json::text(c.value(QLatin1String("writeRole")));
    r.speakRole = json::text(c.value(QLatin1String("speakRole")));
    r.slowmode = static_cast<int>(json::integer(c.value(QLatin1String("slowmode"))));
    r.description = json::text(c.value(QLatin1String("description")));
    r.createPostsRole = json::text(c.value(QLatin1String("createPostsRole")), r.createPostsRole);
    r.allowedRoles = json::text(c.value(QLatin1String("allowedRoles")));
    return r;
}

QJsonObject ChannelRecord::toStored() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("name"), name },
        { QLatin1String("type"), type },
        { QLatin1String("writeRole"), writeRole },
        { QLatin1String("speakRole"), speakRole },
        { QLatin1String("slowmode"), slowmode },
        { QLatin1String("description"), description },
        { QLatin1String("createPostsRole"), createPostsRole },
        { QLatin1String("allowedRoles"), allowedRoles },
    };
}

namespace {

// Shared by both ServerRecord readers, which pass the channel reader for their own form. Array
// elements that are not objects are left out. toStored and findChannel dereference `channels`
// unchecked, so a server without channels still needs a list.
template <class Build> List<ChannelRecord> readChannels(const QJsonValue& value, Build build)
{
    const QJsonArray array = value.toArray();
    if (array.isEmpty())
        return emptyList<ChannelRecord>();
    std::vector<ChannelRecord> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (item.isObject())
            out.push_back(build(item.toObject()));
    }
    return makeList(std::move(out));
}

} // namespace

ServerRecord ServerRecord::fromWire(const QJsonObject& s)
{
    ServerRecord r;
    r.id = json::text(s.value(QLatin1String("id")));
    r.name = json::text(s.value(QLatin1String("name")));
    r.icon = json::text(s.value(QLatin1String("icon")));
    r.banner = json::text(s.value(QLatin1String("banner")));
    r.badge = json::text(s.value(QLatin1String("badge")));
    r.ownerId = json::text(s.value(QLatin1String("ownerId")));
    r.myRole = json::text(s.value(QLatin1String("myRole")), r.myRole);
    r.myPermissions = json::textList(s.value(QLatin1String("myPermissions")));
    r.description = json::text(s.value(QLatin1String("description")));
    r.isPublic = json::flag(s.value(QLatin1String("isPublic")));
    r.wallpaper = json::text(s.value(QLatin1String("wallpaper")));
    r.channels = readChannels(s.value(QLatin1String("channels")), &ChannelRecord::fromWire);
    return r;
}

// Reads the same keys as fromWire; the difference is the channel reader, since the channel keys
// are spelled differently in storage. A new server field therefore has to be added to both readers
// and to toStored.
ServerRecord ServerRecord::fromStored(const QJsonObject& s)
{
    ServerRecord r;
    r.id = json::text(s.value(QLatin1String("id")));
    r.name = json::text(s.value(QLatin1String("name")));
    r.icon = json::text(s.value(QLatin1String("icon")));
    r.banner = json::text(s.value(QLatin1String("banner")));
    r.badge = json::text(s.value(QLatin1String("badge")));
    r.ownerId = json::text(s.value(QLatin1String("ownerId")));
    r.myRole = json::text(s.value(QLatin1String("myRole")), r.myRole);
    r.myPermissions = json::textList(s.value(QLatin1String("myPermissions")));
    r.description = json::text(s.value(QLatin1String("description")));
    r.isPublic = json::flag(s.value(QLatin1String("isPublic")));
    r.wallpaper = json::text(s.value(QLatin1String("wallpaper")));
    r.channels = readChannels(s.value(QLatin1String("channels")), &ChannelRecord::fromStored);
    return r;
}

// Not a full copy of the live record: the banner is written empty and an embedded icon is blanked,
// so a server read back from storage can lack images the live one had.
QJsonObject ServerRecord::toStored() const
{
    QJsonArray storedChannels;
    for (const ChannelRecord& c : *channels)
        storedChannels.append(c.toStored());
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("name"), name },
        { QLatin1String("icon"), storedImage(icon) },
        { QLatin1String("banner"), QString() },
        { QLatin1String("badge"), badge },
        { QLatin1String("ownerId"), ownerId },
        { QLatin1String("myRole"), myRole },
        { QLatin1String("myPermissions"), json::toArray(myPermissions) },
        { QLatin1String("description"), description },
        { QLatin1String("isPublic"), isPublic },
        { QLatin1String("wallpaper"), wallpaper },
        { QLatin1String("channels"), storedChannels },
    };
}

// The pointer leads into the shared channel list and stays good only while something holds that
// list. Keep the record, or a copy of its `channels`, for as long as the pointer is used. The
// first match wins, and an unknown id gives nullptr.
const ChannelRecord* ServerRecord::findChannel(const QString& channelId) const
{
    for (const ChannelRecord& c : *channels) {
        if (c.id == channelId)
            return &c;
    }
    return nullptr;
}

bool ServerRecord::operator==(const ServerRecord& o) const
{
    // The channel lists are compared by pointer first, so two records sharing one list skip the
    // walk. Only separate lists are compared channel by channel, which makes equal content count
    // as equal even after a fresh read.
    return id == o.id && name == o.name && icon == o.icon && banner == o.banner && badge == o.badge
        && ownerId == o.ownerId && myRole == o.myRole && myPermissions == o.myPermissions
        && description == o.description && isPublic == o.isPublic && wallpaper == o.wallpaper
        && (channels == o.channels || *channels == *o.channels);
}

MemberRecord MemberRecord::fromWire(const QJsonObject& m)
{
    MemberRecord r;
    r.id = json::text(m.value(QLatin1String("id")));
    r.name = wireName(m);
    r.serverNick = json::text(m.value(QLatin1String("serverNick")));
    r.nickColor = json::text(m.value(QLatin1String("nickColor")));
    r.roleColor = json::text(m.value(QLatin1String("roleColor")));
    for (const QJsonValue& item : m.value(QLatin1String("roles")).toArray()) {
        const QJsonObject role = item.toObject();
        r.roles.push_back({ json::text(role.value(QLatin1String("id"))), json::text(role.value(QLatin1String("name"))),
            json::text(role.value(QLatin1String("color"))) });
    }
    r.avatar = json::text(m.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(m.value(QLatin1String("avatarFrame")));
    r.badge = json::text(m.value(QLatin1String("badge")));
    r.role = json::text(m.value(QLatin1String("role")));
    r.joinedAt = json::integer(m.value(QLatin1String("joinedAt")));
    r.joinMethod = json::text(m.value(QLatin1String("joinMethod")));
    r.online = json::flag(m.value(QLatin1String("online")));
    // A member sent without a status keeps the default status of the struct.
    r.status = json::text(m.value(QLatin1String("status")), r.status);
    r.activity = json::text(m.value(QLatin1String("activity")));
    r.customStatus = json::text(m.value(QLatin1String("customStatus")));
    r.timeoutUntil = json::integer(m.value(QLatin1String("timeoutUntil")));
    return r;
}

// The fallback position applies to a null or a text as well, since json::integer accepts numbers
// only.
RoleRecord RoleRecord::fromWire(const QJsonObject& o)
{
    RoleRecord r;
    r.id = json::text(o.value(QLatin1String("id")));
    r.name = json::text(o.value(QLatin1String("name")));
    r.color = json::text(o.value(QLatin1String("color")));
    // A role the service sent without a position ranks below every positioned one.
    r.position = static_cast<int>(json::integer(o.value(QLatin1String("position")), 99));
    r.permissions = json::textList(o.value(QLatin1String("permissions")));
    return r;
}

FriendProfile FriendProfile::fromWire(const QJsonObject& f)
{
    FriendProfile r;
    r.id = json::text(f.value(QLatin1String("id")));
    r.name = wireName(f);
    r.avatar = json::text(f.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(f.value(QLatin1String("avatarFrame")));
    r.badge = json::text(f.value(QLatin1String("badge")));
    r.online = json::flag(f.value(QLatin1String("online")));
    r.status = json::text(f.value(QLatin1String("status")));
    r.activity = json::text(f.value(QLatin1String("activity")));
    r.customStatus = json::text(f.value(QLatin1String("customStatus")));
    r.lastSeen = json::integer(f.value(QLatin1String("lastSeen")));
    return r;
}

FriendRequestEntry FriendRequestEntry::fromWire(const QJsonObject& f)
{
    FriendRequestEntry r;
    r.id = json::text(f.value(QLatin1String("id")));
    r.name = wireName(f);
    r.avatar = json::text(f.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(f.value(QLatin1String("avatarFrame")));
    r.badge = json::text(f.value(QLatin1String("badge")));
    return r;
}

// The order of serverIds is kept through storage, as textList and toArray both work front to back.
ServerFolder ServerFolder::fromStored(const QJsonObject& f)
{
    ServerFolder r;
    r.id = json::text(f.value(QLatin1String("id")));
    r.name = json::text(f.value(QLatin1String("name")));
    r.collapsed = json::flag(f.value(QLatin1String("collapsed")));
    r.serverIds = json::textList(f.value(QLatin1String("serverIds")));
    return r;
}

QJsonObject ServerFolder::toStored() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("name"), name },
        { QLatin1String("collapsed"), collapsed },
        { QLatin1String("serverIds"), json::toArray(serverIds) },
    };
}

// Serves both wire and stored messages, whose reaction keys are the same. `count` is taken as sent
// and not computed from `users`, so code must not assume that the two agree.
ReactionEntry ReactionEntry::fromJson(const QJsonObject& e)
{
    ReactionEntry r;
    r.emoji = json::text(e.value(QLatin1String("emoji")));
    r.count = static_cast<int>(json::integer(e.value(QLatin1String("count"))));
    r.me = json::flag(e.value(QLatin1String("me")));
    for (const QJsonValue& item : e.value(QLatin1String("users")).toArray()) {
        const QJsonObject u = item.toObject();
        r.users.push_back({ json::text(u.value(QLatin1String("id"))), json::text(u.value(QLatin1String("name"))),
            json::text(u.value(QLatin1String("avatar"))) });
    }
    return r;
}

// MessageRecord::toStored passes false so that embedded avatars stay out of storage; with true
// they are written as they are.
QJsonObject ReactionEntry::toJson(bool withImages) const
{
    QJsonArray storedUsers;
    for (const ReactionUser& u : users) {
        storedUsers.append(QJsonObject {
            { QLatin1String("id"), u.id },
            { QLatin1String("name"), u.name },
            { QLatin1String("avatar"), withImages ? u.avatar : storedImage(u.avatar) },
        });
    }
    return QJsonObject {
        { QLatin1String("emoji"), emoji },
        { QLatin1String("count"), count },
        { QLatin1String("me"), me },
        { QLatin1String("users"), storedUsers },
    };
}

namespace {

// Keeps "no reactions member" apart from "no reactions left": a value that is not an object gives
// nullopt, while an empty object gives an empty map. MessagePatch::overlaidOn depends on this,
// leaving the held reactions alone for the first and clearing them for the second.
std::optional<Reactions> readReactions(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    Reactions out;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject())
            out.insert(it.key(), ReactionEntry::fromJson(it.value().toObject()));
    }
    return out;
}

} // namespace

MessageRecord MessageRecord::fromWire(const QJsonObject& m, const QString& currentUserId, const QString& roomId)
{
    MessageRecord r;
    r.userId = json::text(m.value(QLatin1String("user_id")));
    r.timestamp = json::integer(m.value(QLatin1String("timestamp")));
    r.id = json::text(m.value(QLatin1String("id")));
    // Builds an id for a message that came without one, so userId and timestamp have to be read
    // before this point. User "u7" at timestamp 1500 gives "1500-u7". The same message read again
    // gets the same id, but so do two messages of one user with equal timestamps.
    if (r.id.isEmpty())
        r.id = QString::number(r.timestamp) + QLatin1Char('-') + r.userId;
    r.name = json::boundedText(m.value(QLatin1String("name")), kMaxShownNameLength);
    r.avatar = json::text(m.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(m.value(QLatin1String("avatar_frame")));
    r.badge = json::text(m.value(QLatin1String("badge")));
    r.text = json::boundedText(m.value(QLatin1String("text")), kMaxMessageTextLength);
    // Without the test for an empty current user, a message lacking a user_id would count as one's
    // own while no user is known.
    r.isSelf = !currentUserId.isEmpty() && r.userId == currentUserId;
    // The caller's room comes first, then "channel_id", then "room_id". The last is consulted only
    // when "channel_id" is neither a string nor a number.
    r.channelId = !roomId.isEmpty()
        ? roomId
        : json::text(m.value(QLatin1String("channel_id")), json::text(m.value(QLatin1String("room_id"))));
    r.replyTo = json::text(m.value(QLatin1String("reply_to")));
    r.reactions = readReactions(m.value(QLatin1String("reactions")));
    // The wire sends a time of editing, of which only the fact is kept; 0 means not edited.
    r.edited = json::integer(m.value(QLatin1String("edited_at"))) > 0;
    return r;
}

// A record alone cannot tell a field that was missing from one sent empty, so `present` holds one
// bit for each key that arrived. An update with just "id" and "text" sets the Text bit and nothing
// else. The whole object is still read through MessageRecord::fromWire, so the length limits and
// the isSelf rule apply to patches as well.
MessagePatch MessagePatch::fromWire(const QJsonObject& m, const QString& currentUserId, const QString& roomId)
{
    MessagePatch patch { MessageRecord::fromWire(m, currentUserId, roomId), 0 };
    // The keys are the wire spellings that MessageRecord::fromWire reads. A field added there also
    // needs a row here and a take() in overlaidOn, or updates to it are ignored. The Field values
    // are combined with |, so each must be a bit of its own.
    const std::pair<const char*, Field> fields[] = {
        { "user_id", UserId },
        { "name", Name },
        { "avatar", Avatar },
        { "avatar_frame", AvatarFrame },
        { "badge", Badge },
        { "text", Text },
        { "timestamp", Timestamp },
        { "reply_to", ReplyTo },
        { "edited_at", Edited },
    };
    for (const auto& [key, field] : fields) {
        const QJsonValue value = m.value(QLatin1String(key));
        // Null counts as not sent, so it leaves the held value in place. To clear a text field an
        // update has to send an empty string, which does set the bit.
        if (!value.isUndefined() && !value.isNull())
            patch.present |= field;
    }
    return patch;
}

// Works on a copy, so `held` stays as it is for others that share it. The id is not among the
// fields taken: the message keeps the one it is held under, even if the update's id was built from
// a timestamp.
MessageRecord MessagePatch::overlaidOn(const MessageRecord& held) const
{
    MessageRecord out = held;
    const auto take = [this](Field field, auto& target, const auto& value) {
        if (present & field)
            target = value;
    };
    take(UserId, out.userId, record.userId);
    // isSelf is worked out from user_id, so it follows the same bit. Taken without it, an update
    // lacking user_id would turn one's own message into someone else's.
    take(UserId, out.isSelf, record.isSelf);
    take(Name, out.name, record.name);
    take(Avatar, out.avatar, record.avatar);
    take(AvatarFrame, out.avatarFrame, record.avatarFrame);
    take(Badge, out.badge, record.badge);
    take(Text, out.text, record.text);
    take(Timestamp, out.timestamp, record.timestamp);
    take(ReplyTo, out.replyTo, record.replyTo);
    take(Edited, out.edited, record.edited);
    // Reactions need no bit, because their optional already tells whether they were sent.
    if (record.reactions)
        out.reactions = record.reactions;
    // The channel has no bit and is always taken from the patch, so whoever builds the patch must
    // pass the room or have an object that names its channel.
    out.channelId = record.channelId;
    return out;
}

// The length limits apply again here, so an over-long stored text is cut on loading as well.
// isSelf comes back as it was written and is not worked out again, so it reflects the user known
// when the message was first read.
MessageRecord MessageRecord::fromStored(const QJsonObject& m)
{
    MessageRecord r;
    r.id = json::text(m.value(QLatin1String("id")));
    r.userId = json::text(m.value(QLatin1String("userId")));
    r.name = json::boundedText(m.value(QLatin1String("name")), kMaxShownNameLength);
    r.avatar = json::text(m.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(m.value(QLatin1String("avatarFrame")));
    r.badge = json::text(m.value(QLatin1String("badge")));
    r.text = json::boundedText(m.value(QLatin1String("text")), kMaxMessageTextLength);
    r.timestamp = json::integer(m.value(QLatin1String("timestamp")));
    r.isSelf = json::flag(m.value(QLatin1String("isSelf")));
    r.channelId = json::text(m.value(QLatin1String("channelId")));
    r.replyTo = json::text(m.value(QLatin1String("replyTo")));
    r.reactions = readReactions(m.value(QLatin1String("reactions")));
    r.edited = json::flag(m.value(QLatin1String("edited")));
    return r;
}

QJsonObject MessageRecord::toStored() const
{
    QJsonObject o {
        { QLatin1String("id"), id },
        { QLatin1String("userId"), userId },
        { QLatin1String("name"), name },
        { QLatin1String("avatar"), storedImage(avatar) },
        { QLatin1String("avatarFrame"), storedImage(avatarFrame) },
        { QLatin1String("badge"), badge },
        { QLatin1String("text"), text },
        { QLatin1String("timestamp"), timestamp },
        { QLatin1String("isSelf"), isSelf },
        { QLatin1String("channelId"), channelId },
        { QLatin1String("replyTo"), replyTo },
    };
    // The member is left out when there are no reactions to speak of, so nullopt comes back as
    // nullopt, while an empty map is written as an empty object.
    if (reactions) {
        QJsonObject stored;
        for (auto it = reactions->begin(); it != reactions->end(); ++it)
            stored.insert(it.key(), it.value().toJson(false));
        o.insert(QLatin1String("reactions"), stored);
    }
    // Written only when true, which saves a member on each unedited message; `edited` must then
    // keep reading as false when it is missing.
    if (edited)
        o.insert(QLatin1String("edited"), true);
    return o;
}

PinnedMessageRecord PinnedMessageRecord::fromWire(const QJsonObject& p)
{
    PinnedMessageRecord r;
    r.id = json::text(p.value(QLatin1String("id")));
    r.userId = json::text(p.value(QLatin1String("user_id")));
    r.name = json::boundedText(p.value(QLatin1String("name")), kMaxShownNameLength);
    r.avatar = json::text(p.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(p.value(QLatin1String("avatar_frame")));
    // json::text yields a text in any case, so a pin from the wire has its badge set, possibly to
    // an empty text, and never nullopt.
    r.badge = json::text(p.value(QLatin1String("badge")));
    r.text = json::boundedText(p.value(QLatin1String("text")), kMaxMessageTextLength);
    r.timestamp = json::integer(p.value(QLatin1String("timestamp")));
    r.channelId = json::text(p.value(QLatin1String("channel_id")));
    r.pinnedAt = json::integer(p.value(QLatin1String("pinned_at")));
    return r;
}

PinnedMessageRecord PinnedMessageRecord::fromStored(const QJsonObject& p)
{
    PinnedMessageRecord r;
    r.id = json::text(p.value(QLatin1String("id")));
    r.userId = json::text(p.value(QLatin1String("userId")));
    r.name = json::boundedText(p.value(QLatin1String("name")), kMaxShownNameLength);
    r.avatar = json::text(p.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(p.value(QLatin1String("avatarFrame")));
    // A pin stored without a badge gets nullopt here, and toStored then omits the member again, so
    // the round trip adds nothing.
    r.badge = readOptionalText(p.value(QLatin1String("badge")));
    r.text = json::boundedText(p.value(QLatin1String("text")), kMaxMessageTextLength);
    r.timestamp = json::integer(p.value(QLatin1String("timestamp")));
    r.channelId = json::text(p.value(QLatin1String("channelId")));
    r.pinnedAt = json::integer(p.value(QLatin1String("pinnedAt")));
    return r;
}

// Used by both persistedSubset and PersistedWriter, so their texts for a pin agree without further
// care.
QJsonObject PinnedMessageRecord::toStored() const
{
    QJsonObject o {
        { QLatin1String("id"), id },
        { QLatin1String("userId"), userId },
        { QLatin1String("name"), name },
        { QLatin1String("avatar"), storedImage(avatar) },
        { QLatin1String("avatarFrame"), storedImage(avatarFrame) },
        { QLatin1String("text"), text },
        { QLatin1String("timestamp"), timestamp },
        { QLatin1String("channelId"), channelId },
        { QLatin1String("pinnedAt"), pinnedAt },
    };
    if (badge)
        o.insert(QLatin1String("badge"), *badge);
    return o;
}

RecentDmEntry RecentDmEntry::fromStored(const QJsonObject& e)
{
    RecentDmEntry r;
    r.id = json::text(e.value(QLatin1String("id")));
    r.name = json::text(e.value(QLatin1String("name")));
    r.avatar = json::text(e.value(QLatin1String("avatar")));
    r.avatarFrame = json::text(e.value(QLatin1String("avatarFrame")));
    r.badge = json::text(e.value(QLatin1String("badge")));
    r.lastTs = json::integer(e.value(QLatin1String("lastTs")));
    return r;
}

// The image rule works on the written copy only. An avatar embedded in the live entry stays there,
// but comes back empty after a reload.
QJsonObject RecentDmEntry::toStored() const
{
    return QJsonObject {
        { QLatin1String("id"), id },
        { QLatin1String("name"), name },
        { QLatin1String("avatar"), storedImage(avatar) },
        { QLatin1String("avatarFrame"), storedImage(avatarFrame) },
        { QLatin1String("badge"), badge },
        { QLatin1String("lastTs"), lastTs },
    };
}

ForumTagRecord ForumTagRecord::fromWire(const QJsonObject& t)
{
    ForumTagRecord r;
    r.id = json::text(t.value(QLatin1String("id")));
    r.name = json::text(t.value(QLatin1String("name")));
    r.emoji = json::text(t.value(QLatin1String("emoji")));
    r.color = json::text(t.value(QLatin1String("color")));
    return r;
}

// Forum posts have only a wire reader here, with no stored form to keep in step.
ForumPostRecord ForumPostRecord::fromWire(const QJsonObject& p)
{
    ForumPostRecord r;
    r.id = json::text(p.value(QLatin1String("id")));
    r.channelId = json::text(p.value(QLatin1String("channel_id")));
    r.serverId = json::text(p.value(QLatin1String("server_id")));
    r.authorId = json::text(p.value(QLatin1String("author_id")));
    r.authorName = json::text(p.value(QLatin1String("author_name")));
    r.authorAvatar = json::text(p.value(QLatin1String("author_avatar")));
    r.authorAvatarFrame = json::text(p.value(QLatin1String("author_avatar_frame")));
    r.authorBadge = json::text(p.value(QLatin1String("author_badge")));
    r.title = json::text(p.value(QLatin1String("title")));
    r.preview = json::text(p.value(QLatin1String("preview")));
    r.createdAt = json::integer(p.value(QLatin1String("created_at")));
    r.lastActivityAt = json::integer(p.value(QLatin1String("last_activity_at")));
    r.replyCount = static_cast<int>(json::integer(p.value(QLatin1String("reply_count"))));
    r.viewCount = static_cast<int>(json::integer(p.value(QLatin1String("view_count"))));
    r.pinned = json::flag(p.value(QLatin1String("pinned")));
    r.closed = json::flag(p.value(QLatin1String("closed")));
    for (const QJsonValue& tag : p.value(QLatin1String("tags")).toArray()) {
        // Tags that are not objects are skipped, as ForumTagRecord::fromWire would otherwise make
        // a tag with no content of its own.
        if (tag.isObject())
            r.tags.push_back(ForumTagRecord::fromWire(tag.toObject()));
    }
    r.following = json::flag(p.value(QLatin1String("following")));
    return r;
}

// A stored record that lacks a field takes that field's default: an older entry may predate a
// field, and a missing microphone volume must not mean a silent microphone.
AudioSettings AudioSettings::fromStored(const QJsonObject& a)
{
    // `r` starts with the struct defaults, and each field below passes its own default as the
    // fallback. The device ids are the exception: anything but a string there gives nullopt.
    AudioSettings r;
    r.echoCancellation = json::flag(a.value(QLatin1String("echoCancellation")), r.echoCancellation);
    r.autoGainControl = json::flag(a.value(QLatin1String("autoGainControl")), r.autoGainControl);
    r.micVolume = static_cast<int>(json::integer(a.value(QLatin1String("micVolume")), r.micVolume));
    r.voiceThreshold = static_cast<int>(json::integer(a.value(QLatin1String("voiceThreshold")), r.voiceThreshold));
    r.inputDeviceId = readOptionalText(a.value(QLatin1String("inputDeviceId")));
    r.outputDeviceId = readOptionalText(a.value(QLatin1String("outputDeviceId")));
    r.pttEnabled = json::flag(a.value(QLatin1String("pttEnabled")), r.pttEnabled);
    r.pttKey = json::text(a.value(QLatin1String("pttKey")), r.pttKey);
    // The stored numbers may lie outside the ranges, so they are limited before anyone sees them;
    // toStored does no such check on the way out.
    return r.clamped();
}

// Returns a corrected copy and leaves this object unchanged. Values outside a range move to its
// nearer end: a micVolume of -5 becomes 0, and one above kMicVolumeMax becomes kMicVolumeMax.
AudioSettings AudioSettings::clamped() const
{
    AudioSettings r = *this;
    r.micVolume = std::clamp(r.micVolume, 0, kMicVolumeMax);
    r.voiceThreshold = std::clamp(r.voiceThreshold, kThresholdMin, kThresholdMax);
    // An empty device id is turned into nullopt, so that "no device chosen" has a single form.
    // Otherwise two settings meaning the same would compare as different and be stored
    // differently.
    if (r.inputDeviceId && r.inputDeviceId->isEmpty())
        r.inputDeviceId.reset();
    if (r.outputDeviceId && r.outputDeviceId->isEmpty())
        r.outputDeviceId.reset();
    return r;
}

// An unset device id is written as null rather than left out, so the stored object has the same
// members whatever is chosen.
QJsonObject AudioSettings::toStored() const
{
    return QJsonObject {
        { QLatin1String("echoCancellation"), echoCancellation },
        { QLatin1String("autoGainControl"), autoGainControl },
        { QLatin1String("micVolume"), micVolume },
        { QLatin1String("voiceThreshold"), voiceThreshold },
        { QLatin1String("inputDeviceId"), optionalText(inputDeviceId) },
        { QLatin1String("outputDeviceId"), optionalText(outputDeviceId) },
        { QLatin1String("pttEnabled"), pttEnabled },
        { QLatin1String("pttKey"), pttKey },
    };
}

// Keys here must match toStored. No struct default is passed as a fallback, unlike in
// AudioSettings, so a missing hotkey reads as whatever json::text answers on its own.
Hotkeys Hotkeys::fromStored(const QJsonObject& h)
{
    Hotkeys r;
    r.toggleMic = json::text(h.value(QLatin1String("toggleMic")));
    r.toggleDeafen = json::text(h.value(QLatin1String("toggleDeafen")));
    r.toggleScreenShare = json::text(h.value(QLatin1String("toggleScreenShare")));
    r.leaveVoice = json::text(h.value(QLatin1String("leaveVoice")));
    return r;
}

QJsonObject Hotkeys::toStored() const
{
    return QJsonObject {
        { QLatin1String("toggleMic"), toggleMic },
        { QLatin1String("toggleDeafen"), toggleDeafen },
        { QLatin1String("toggleScreenShare"), toggleScreenShare },
        { QLatin1String("leaveVoice"), leaveVoice },
    };
}

} // namespace vemra::client
