/*
 * Assembles the stored entry from JSON text kept between calls. encode first settles the texts of
 * the pinned messages and recent DMs through sliceJson, then walks the keys of persistedSubset and
 * fills one buffer, putting kept text in place of the four large slices. Messages and servers are
 * looked up record by record in their caches, and pin lists channel by channel. Each call changes
 * the caches and the buffer without a lock, so calls on one writer must not overlap.
 */
#include "state/persisted_writer.h"

#include "state/persisted_state.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vemra::client {

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The compact text of any JSON value, as the writer prints it inside a document.
QByteArray valueJson(const QJsonValue& value)
{
    if (value.isObject())
        return compact(value.toObject());
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only an object or an array, so a scalar is wrapped first: the text "a"
    // prints as ["a"], 5 bytes, and mid(1, 3) leaves "a" with its quotes and escapes.
    const QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2); // drop the '[' and ']'
}

// Keys in the order a QJsonObject holding them prints them, whatever that order is.
QStringList jsonKeyOrder(const QStringList& keys)
{
    // The null values are placeholders, as only the key order is wanted. The keys arrive in QHash
    // order, which is arbitrary and would make the text differ from encodeStoredEntry.
    QJsonObject order;
    for (const QString& key : keys)
        order.insert(key, QJsonValue());
    return order.keys();
}

template <class Pieces> QByteArray joined(char open, const Pieces& pieces, char close)
{
    // Two brackets plus one comma per piece, which is one byte more than needed when there are
    // pieces: three pieces take two commas. No pieces gives just the brackets.
    qsizetype size = 2 + pieces.size();
    for (const auto& piece : pieces)
        size += piece.size();
    QByteArray out;
    out.reserve(size);
    out.append(open);
    bool first = true;
    for (const auto& piece : pieces) {
        if (!first)
            out.append(',');
        first = false;
        out.append(piece);
    }
    out.append(close);
    return out;
}

// An object from member texts already encoded, in QJsonObject's key order.
QByteArray objectJson(const QHash<QString, QByteArray>& members)
{
    std::vector<QByteArray> pieces;
    pieces.reserve(members.size());
    // The key goes through valueJson so that quotes and control characters in it are escaped as
    // QJsonDocument would do.
    for (const QString& key : jsonKeyOrder(members.keys()))
        pieces.push_back(valueJson(QJsonValue(key)) + ':' + members.value(key));
    return joined('{', pieces, '}');
}

} // namespace

// Reuses a whole slice's text as long as the state still points at the same container. Slice keeps
// its source as a void pointer to serve any container type, hence the cast in the comparison.
template <class T, class Encode>
const QByteArray& PersistedWriter::sliceJson(Slice& slice, const std::shared_ptr<const T>& source, Encode&& encode)
{
    if (!slice.source || slice.source.get() != static_cast<const void*>(source.get())) {
        // Encode before storing the source: if encode throws, the old text stays paired with the
        // old source.
        slice.json = encode();
        slice.source = source;
    }
    return slice.json;
}

template <class T, class Encode>
void PersistedWriter::appendRecords(
    QByteArray& out, FragmentCache<T>& cache, const std::vector<std::shared_ptr<const T>>& records, Encode&& encode)
{
    out.append('[');
    bool first = true;
    for (const auto& record : records) {
        if (!first)
            out.append(',');
        first = false;
        out.append(cache.get(record, encode));
    }
    out.append(']');
    // Must follow the last get(): endPass makes the fragments requested in this pass the kept ones
    // and drops the others. Called earlier, it would throw away text still needed.
    cache.endPass();
}

// Runs only when the outer map was replaced. Channels whose list pointer stayed the same still get
// their text from m_pinLists, so changing one channel's pins encodes one list.
QByteArray PersistedWriter::pinnedJson(const AppState& state)
{
    QHash<QString, QByteArray> members;
    for (auto it = state.pinnedMessages->begin(); it != state.pinnedMessages->end(); ++it) {
        members.insert(it.key(), m_pinLists.get(it.value(), [](const std::vector<PinnedMessageRecord>& list) {
            std::vector<QByteArray> pins;
            pins.reserve(list.size());
            for (const PinnedMessageRecord& pin : list)
                pins.push_back(compact(pin.toStored()));
            return joined('[', pins, ']');
        }));
    }
    m_pinLists.endPass();
    return objectJson(members);
}

QByteArray PersistedWriter::encode(const AppState& state)
{
    // Both references point into the Slice members, so nothing may refresh those slices before the
    // text is appended below.
    const QByteArray& pinned = sliceJson(m_pinned, state.pinnedMessages, [&] { return pinnedJson(state); });
    const QByteArray& recentDms = sliceJson(m_recentDms, state.recentDms, [&] {
        QJsonObject dms;
        for (auto it = state.recentDms->begin(); it != state.recentDms->end(); ++it)
            dms.insert(it.key(), it.value().toStored());
        return compact(dms);
    });

    // Every other field is small: take it from the one definition of the subset, with the large
    // slices emptied so that they cost nothing there.
    AppState rest = state;
    // Replacing pointers in the copy leaves `state` untouched. The emptied slices still give their
    // keys to the subset, and the loop needs those keys to place the kept text.
    rest.messages = emptyList<MessagePtr>();
    rest.servers = emptyList<ServerPtr>();
    rest.pinnedMessages = emptyMap<List<PinnedMessageRecord>>();
    rest.recentDms = emptyMap<RecentDmEntry>();
    const QJsonObject subset = persistedSubset(rest);

    // One buffer kept between writes and filled in place: copies of a text this size, each into
    // fresh pages, cost more than encoding the few records that changed.
    QByteArray& out = m_buffer;
    const qsizetype lastSize = out.size();
    // resize(0) keeps the allocation where clear() would free it. The returned array shares this
    // buffer, so if a caller still holds the last result, resizing detaches, and reserve then gets
    // room for the whole text at once.
    out.resize(0);
    out.reserve(lastSize);
    out.append("{\"state\":{");
    bool first = true;
    for (auto it = subset.begin(); it != subset.end(); ++it) {
        if (!first)
            out.append(',');
        first = false;
        const QString key = it.key();
        out.append(valueJson(QJsonValue(key)));
        out.append(':');
        // These branches must name the slices emptied above and read from `state`. A large slice
        // missing here would fall to the last branch and be written as empty.
        if (key == QLatin1String("messages"))
            appendRecords(
                out, m_messageRecords, *state.messages, [](const MessageRecord& r) { return compact(r.toStored()); });
        else if (key == QLatin1String("servers"))
            appendRecords(
                out, m_serverRecords, *state.servers, [](const ServerRecord& r) { return compact(r.toStored()); });
        else if (key == QLatin1String("pinnedMessages"))
            out.append(pinned);
        else if (key == QLatin1String("recentDms"))
            out.append(recentDms);
        else
            out.append(valueJson(it.value()));
    }
    out.append("},\"version\":");
    out.append(QByteArray::number(storedStateVersion));
    out.append('}');
    return out;
}

// Counts what each cache kept from its last finished pass; the pin list cache has a pass only when
// the pinned map changes.
PersistedWriter::CacheSize PersistedWriter::cacheSize() const
{
    return { m_messageRecords.size(), m_serverRecords.size(), m_pinLists.size() };
}

} // namespace vemra::client
