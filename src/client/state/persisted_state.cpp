/*
 * Converts the persisted part of AppState to its stored JSON entry and back. Writing runs from
 * persistedSubset into encodeStoredEntry. Reading starts in loadStoredEntry, which parses the
 * text, sends the state of another version through migrateStoredState, and lets mergeStoredState
 * lay the result over a default state. The list and map templates handle the shared containers,
 * while the record types convert their own fields. Field names are spelled out separately in
 * persistedSubset, persistedSlicesEqual and mergeStoredState, so a new persisted field has to be
 * added to all three.
 */
#include "state/persisted_state.h"

#include <QJsonDocument>

namespace vemra::client {

namespace {

// The list pointer is dereferenced unchecked here and in writeMap, so an empty slice must be an
// empty list and not a null pointer.
template <class T, class Write> QJsonArray writeList(const List<T>& list, Write write)
{
    QJsonArray out;
    for (const T& item : *list)
        out.append(write(item));
    return out;
}

template <class T, class Write> QJsonObject writeMap(const Map<T>& map, Write write)
{
    QJsonObject out;
    for (auto it = map->begin(); it != map->end(); ++it)
        out.insert(it.key(), write(it.value()));
    return out;
}

// An element that `read` answers with nullopt is dropped and the rest are kept in order, so the
// result can be shorter than the array. A value that is not an array goes through toArray() as an
// empty one.
template <class T, class Read> List<T> readList(const QJsonValue& value, Read read)
{
    const QJsonArray array = value.toArray();
    if (array.isEmpty())
        return emptyList<T>();
    std::vector<T> out;
    out.reserve(array.size());
    for (const QJsonValue& item : array) {
        if (auto parsed = read(item))
            out.push_back(std::move(*parsed));
    }
    return out.empty() ? emptyList<T>() : makeList(std::move(out));
}

// Same rule as readList: a rejected value takes its key with it, and the other keys survive.
template <class T, class Read> Map<T> readMap(const QJsonValue& value, Read read)
{
    const QJsonObject object = value.toObject();
    if (object.isEmpty())
        return emptyMap<T>();
    QMap<QString, T> out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (auto parsed = read(it.value()))
            out.insert(it.key(), std::move(*parsed));
    }
    return out.isEmpty() ? emptyMap<T>() : makeMap(std::move(out));
}

// Makes an element reader for records held by value. The object check matters because toObject()
// on another type yields an empty object, which fromStored would turn into a record full of
// defaults.
template <class Record> auto objectReader()
{
    return [](const QJsonValue& v) -> std::optional<Record> {
        if (!v.isObject())
            return std::nullopt;
        return Record::fromStored(v.toObject());
    };
}

// Like objectReader, but each record gets an allocation of its own. Loading the same text twice
// therefore gives records with different addresses, which code comparing by pointer sees as
// different.
template <class Record> auto sharedReader()
{
    return [](const QJsonValue& v) -> std::optional<Shared<Record>> {
        if (!v.isObject())
            return std::nullopt;
        return std::make_shared<const Record>(Record::fromStored(v.toObject()));
    };
}

QJsonArray writePinnedList(const List<PinnedMessageRecord>& list)
{
    return writeList(list, [](const PinnedMessageRecord& p) { return p.toStored(); });
}

// Takes the inner map by plain reference because roomReads nests a QMap directly inside the shared
// outer map.
QJsonObject writeReads(const QMap<QString, qint64>& reads)
{
    QJsonObject out;
    for (auto it = reads.begin(); it != reads.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace

// The image rule is not visible here: it sits in the toStored methods of the records.
// PersistedWriter walks the keys of this object too, and recognises "messages", "servers",
// "pinnedMessages" and "recentDms" by name, so renaming one of these means renaming it there.
QJsonObject persistedSubset(const AppState& s)
{
    return QJsonObject {
        { QLatin1String("closeBehavior"), s.closeBehavior },
        { QLatin1String("autostart"), s.autostart },
        { QLatin1String("audioSettings"), s.audioSettings.toStored() },
        { QLatin1String("micMuted"), s.micMuted },
        { QLatin1String("soundEnabled"), s.soundEnabled },
        { QLatin1String("showCallButton"), s.showCallButton },
        { QLatin1String("mutedRooms"), writeMap(s.mutedRooms, [](bool b) { return QJsonValue(b); }) },
        { QLatin1String("servers"), writeList(s.servers, [](const ServerPtr& r) { return r->toStored(); }) },
        { QLatin1String("messages"), writeList(s.messages, [](const MessagePtr& m) { return m->toStored(); }) },
        { QLatin1String("lastRead"), writeMap(s.lastRead, [](qint64 t) { return QJsonValue(t); }) },
        { QLatin1String("roomReads"), writeMap(s.roomReads, writeReads) },
        { QLatin1String("recentDms"), writeMap(s.recentDms, [](const RecentDmEntry& e) { return e.toStored(); }) },
        { QLatin1String("pinnedMessages"), writeMap(s.pinnedMessages, writePinnedList) },
        { QLatin1String("myStatus"), s.myStatus },
        { QLatin1String("myActivity"), s.myActivity },
        { QLatin1String("myCustomStatus"), s.myCustomStatus },
        { QLatin1String("language"), s.language },
        { QLatin1String("userVolumes"), writeMap(s.userVolumes, [](double v) { return QJsonValue(v); }) },
        { QLatin1String("serverFolders"),
            writeList(s.serverFolders, [](const ServerFolder& f) { return f.toStored(); }) },
        { QLatin1String("knownRoomIds"), writeList(s.knownRoomIds, [](const QString& id) { return QJsonValue(id); }) },
        { QLatin1String("lastRoomByServer"),
            writeMap(s.lastRoomByServer, [](const QString& v) { return QJsonValue(v); }) },
        { QLatin1String("drafts"), writeMap(s.drafts, [](const QString& v) { return QJsonValue(v); }) },
        { QLatin1String("hotkeys"), s.hotkeys.toStored() },
    };
}

// QJsonObject prints "state" before "version". PersistedWriter::encode writes this same frame by
// hand, so another top-level member has to be added in both places to keep the two texts equal.
QByteArray encodeStoredEntry(const AppState& state)
{
    const QJsonObject entry {
        { QLatin1String("state"), persistedSubset(state) },
        { QLatin1String("version"), storedStateVersion },
    };
    return QJsonDocument(entry).toJson(QJsonDocument::Compact);
}

// True when all fields that persistedSubset writes match. Shared slices compare by pointer, so a
// list rebuilt with equal content in a new allocation counts as a change; this keeps the check
// cheap however many messages are held.
bool persistedSlicesEqual(const AppState& a, const AppState& b)
{
    return a.closeBehavior == b.closeBehavior && a.autostart == b.autostart && a.audioSettings == b.audioSettings
        && a.micMuted == b.micMuted && a.soundEnabled == b.soundEnabled && a.showCallButton == b.showCallButton
        && a.mutedRooms == b.mutedRooms && a.servers == b.servers && a.messages == b.messages
        && a.lastRead == b.lastRead && a.roomReads == b.roomReads && a.recentDms == b.recentDms
        && a.pinnedMessages == b.pinnedMessages && a.myStatus == b.myStatus && a.myActivity == b.myActivity
        && a.myCustomStatus == b.myCustomStatus && a.language == b.language && a.userVolumes == b.userVolumes
        && a.serverFolders == b.serverFolders && a.knownRoomIds == b.knownRoomIds
        && a.lastRoomByServer == b.lastRoomByServer && a.drafts == b.drafts && a.hotkeys == b.hotkeys;
}

namespace {

// The image rule applied to a stored message (or pinned message) object, keeping every
// other member as it is.
QJsonObject stripMessageImages(QJsonObject m)
{
    // insert() writes the member even when it was missing, so a message without an avatar gains
    // one here.
    m.insert(QLatin1String("avatar"), storedImage(m.value(QLatin1String("avatar"))));
    m.insert(QLatin1String("avatarFrame"), storedImage(m.value(QLatin1String("avatarFrame"))));
    const QJsonValue reactions = m.value(QLatin1String("reactions"));
    if (reactions.isObject()) {
        // toObject() and toArray() hand out copies, so each level changed below has to be put back
        // into its parent: user into users, users into entry, entry into stripped, and stripped
        // into the message. Leaving out one of these steps loses the change.
        QJsonObject stripped = reactions.toObject();
        for (auto it = stripped.begin(); it != stripped.end(); ++it) {
            QJsonObject entry = it.value().toObject();
            // An entry that is not an object became an empty one above, so it is skipped here too
            // and stays as it was stored.
            if (!entry.contains(QLatin1String("users")))
                continue;
            QJsonArray users = entry.value(QLatin1String("users")).toArray();
            for (qsizetype i = 0; i < users.size(); ++i) {
                QJsonObject user = users.at(i).toObject();
                user.insert(QLatin1String("avatar"), storedImage(user.value(QLatin1String("avatar"))));
                users.replace(i, user);
            }
            entry.insert(QLatin1String("users"), users);
            it.value() = entry;
        }
        m.insert(QLatin1String("reactions"), stripped);
    }
    return m;
}

// Elements that are not objects pass through unchanged; the readers in mergeStoredState drop them
// later.
QJsonArray stripMessageList(const QJsonArray& list)
{
    QJsonArray out;
    for (const QJsonValue& item : list)
        out.append(item.isObject() ? QJsonValue(stripMessageImages(item.toObject())) : item);
    return out;
}

} // namespace

// Works on raw JSON, before any record is built, and applies the image rule to messages, servers
// and pinned messages. A slice of an unexpected type is left alone. Running it on its own result
// changes nothing more.
QJsonValue migrateStoredState(const QJsonValue& value)
{
    // Handing the value back untouched is enough, since loadStoredEntry tests for an object again
    // before it merges.
    if (!value.isObject())
        return value;
    QJsonObject state = value.toObject();
    if (state.value(QLatin1String("messages")).isArray())
        state.insert(QLatin1String("messages"), stripMessageList(state.value(QLatin1String("messages")).toArray()));
    if (state.value(QLatin1String("servers")).isArray()) {
        QJsonArray servers;
        for (const QJsonValue& item : state.value(QLatin1String("servers")).toArray()) {
            if (!item.isObject()) {
                servers.append(item);
                continue;
            }
            QJsonObject server = item.toObject();
            server.insert(QLatin1String("icon"), storedImage(server.value(QLatin1String("icon"))));
            // The banner is blanked whatever it holds, matching ServerRecord::toStored, which
            // writes an empty banner.
            server.insert(QLatin1String("banner"), QString());
            servers.append(server);
        }
        state.insert(QLatin1String("servers"), servers);
    }
    if (state.value(QLatin1String("pinnedMessages")).isObject()) {
        QJsonObject pinned = state.value(QLatin1String("pinnedMessages")).toObject();
        for (auto it = pinned.begin(); it != pinned.end(); ++it) {
            // Assigning through it.value() changes `pinned` in place, but `pinned` is itself a
            // copy and has to be inserted into the state afterwards.
            if (it.value().isArray())
                it.value() = stripMessageList(it.value().toArray());
        }
        state.insert(QLatin1String("pinnedMessages"), pinned);
    }
    return state;
}

// A field whose stored value has the wrong JSON type keeps the value in `base`: merging it as it
// is would leave the field holding something no reader of the field expects.
AppState mergeStoredState(AppState s, const QJsonObject& stored)
{
    const auto field = [&](const char* name) { return stored.value(QLatin1String(name)); };
    const auto has = [&](const char* name) { return stored.contains(QLatin1String(name)); };
    // Stricter than json::text: a number is not turned into text here, so a stored "language" of 5
    // keeps the value already in `s`.
    const auto text = [&](const char* name, QString& target) {
        if (field(name).isString())
            target = field(name).toString();
    };
    // A missing field keeps the value in `s`. A present one goes through json::flag, so 0 and null
    // both switch the setting off and 1 switches it on.
    const auto boolean = [&](const char* name, bool& target) {
        if (has(name) && !field(name).isUndefined())
            target = json::flag(field(name));
    };

    text("closeBehavior", s.closeBehavior);
    boolean("autostart", s.autostart);
    // The settings object is replaced as a whole. A member missing inside it takes the
    // AudioSettings default, not the value `s` held before.
    if (field("audioSettings").isObject())
        s.audioSettings = AudioSettings::fromStored(field("audioSettings").toObject());
    boolean("micMuted", s.micMuted);
    boolean("soundEnabled", s.soundEnabled);
    boolean("showCallButton", s.showCallButton);
    // json::flag has an answer for each JSON type, so this reader rejects nothing and each stored
    // room keeps its key.
    if (has("mutedRooms"))
        s.mutedRooms
            = readMap<bool>(field("mutedRooms"), [](const QJsonValue& v) { return std::optional(json::flag(v)); });
    if (has("servers"))
        s.servers = readList<ServerPtr>(field("servers"), sharedReader<ServerRecord>());
    if (has("messages"))
        s.messages = readList<MessagePtr>(field("messages"), sharedReader<MessageRecord>());
    if (has("lastRead"))
        s.lastRead = readMap<qint64>(field("lastRead"), [](const QJsonValue& v) -> std::optional<qint64> {
            // The type is tested first because json::integer answers its fallback for anything but
            // a number, which would record a made-up time instead of dropping the key.
            if (!v.isDouble())
                return std::nullopt;
            return json::integer(v);
        });
    // The outer reader rejects nothing: a room whose value holds no usable times keeps its key
    // with an empty map. Inside a room, entries that are not numbers are dropped one by one.
    if (has("roomReads"))
        s.roomReads = readMap<QMap<QString, qint64>>(field("roomReads"), [](const QJsonValue& v) {
            QMap<QString, qint64> reads;
            const QJsonObject users = v.toObject();
            for (auto it = users.begin(); it != users.end(); ++it) {
                if (it.value().isDouble())
                    reads.insert(it.key(), json::integer(it.value()));
            }
            return std::optional(reads);
        });
    if (has("recentDms"))
        s.recentDms = readMap<RecentDmEntry>(field("recentDms"), objectReader<RecentDmEntry>());
    // A channel keeps its key even when none of its pins can be read; it then maps to an empty
    // list.
    if (has("pinnedMessages"))
        s.pinnedMessages = readMap<List<PinnedMessageRecord>>(field("pinnedMessages"), [](const QJsonValue& v) {
            return std::optional(readList<PinnedMessageRecord>(v, objectReader<PinnedMessageRecord>()));
        });
    text("myStatus", s.myStatus);
    text("myActivity", s.myActivity);
    text("myCustomStatus", s.myCustomStatus);
    text("language", s.language);
    if (has("userVolumes"))
        s.userVolumes = readMap<double>(field("userVolumes"), [](const QJsonValue& v) -> std::optional<double> {
            if (!v.isDouble())
                return std::nullopt;
            return v.toDouble();
        });
    if (has("serverFolders"))
        s.serverFolders = readList<ServerFolder>(field("serverFolders"), objectReader<ServerFolder>());
    if (has("knownRoomIds"))
        s.knownRoomIds = readList<QString>(field("knownRoomIds"), [](const QJsonValue& v) -> std::optional<QString> {
            if (!v.isString())
                return std::nullopt;
            return v.toString();
        });
    // Reads one element, not a whole map; readMap calls it for each value of the two slices below.
    const auto textMap = [](const QJsonValue& v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    };
    if (has("lastRoomByServer"))
        s.lastRoomByServer = readMap<QString>(field("lastRoomByServer"), textMap);
    if (has("drafts"))
        s.drafts = readMap<QString>(field("drafts"), textMap);
    if (field("hotkeys").isObject())
        s.hotkeys = Hotkeys::fromStored(field("hotkeys").toObject());
    return s;
}

// Each early return gives the default state with writeBack false, so unreadable text does not ask
// the caller to write the entry again.
LoadedState loadStoredEntry(const std::optional<QString>& entry)
{
    LoadedState result;
    if (!entry)
        return result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(entry->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonObject root = document.object();
    const QJsonValue version = root.value(QLatin1String("version"));
    QJsonValue state = root.value(QLatin1String("state"));
    // Any other number counts, lower or higher: with a current version of 1, both 0 and 2 are
    // migrated and ask for a write. An entry whose version is missing or not a number is merged as
    // it stands.
    if (version.isDouble() && version.toDouble() != storedStateVersion) {
        state = migrateStoredState(state);
        result.writeBack = true;
    }
    // mergeStoredState takes its base by value, so the defaults are moved in and the merged state
    // is assigned back over the moved-from member.
    if (state.isObject())
        result.state = mergeStoredState(std::move(result.state), state.toObject());
    return result;
}

} // namespace vemra::client
