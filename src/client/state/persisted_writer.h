#pragma once

// Writes the stored entry the way encodeStoredEntry does, byte for byte, but keeps the JSON text
// of each large record (message, server, a channel's pin list) and of the recent DMs between
// writes. Records are immutable and shared, so a record still held by the state being written
// has the text it had last time; only new records are encoded, and the entry is joined from the
// pieces. Entries hold their record, so an address can never be reused by a different record
// while its text is kept, and every write drops the entries of records the state no longer holds.

#include "state/app_state.h"

#include <QByteArray>
#include <unordered_map>

namespace vemra::client {

class PersistedWriter {
public:
    // The stored entry for `state`, equal to encodeStoredEntry(state).
    QByteArray encode(const AppState& state);

    struct CacheSize {
        std::size_t messages = 0;
        std::size_t servers = 0;
        std::size_t pinLists = 0;
    };
    CacheSize cacheSize() const;

    // A piece of JSON text for one record or slice, tied to the pointer it was made from.
    template <class T> class FragmentCache {
    public:
        template <class Encode> const QByteArray& get(const std::shared_ptr<const T>& item, Encode&& encode);
        // Forgets what the last pass did not ask for.
        void endPass()
        {
            m_current = std::move(m_next);
            m_next.clear();
        }
        std::size_t size() const { return m_current.size(); }

    private:
        struct Entry {
            std::shared_ptr<const T> source;
            QByteArray json;
        };
        std::unordered_map<const T*, Entry> m_current;
        std::unordered_map<const T*, Entry> m_next;
    };

private:
    struct Slice {
        std::shared_ptr<const void> source;
        QByteArray json;
    };
    template <class T, class Encode>
    static const QByteArray& sliceJson(Slice& slice, const std::shared_ptr<const T>& source, Encode&& encode);

    template <class T, class Encode>
    static void appendRecords(QByteArray& out, FragmentCache<T>& cache,
        const std::vector<std::shared_ptr<const T>>& records, Encode&& encode);
    QByteArray pinnedJson(const AppState& state);

    FragmentCache<MessageRecord> m_messageRecords;
    FragmentCache<ServerRecord> m_serverRecords;
    FragmentCache<std::vector<PinnedMessageRecord>> m_pinLists;
    Slice m_pinned;
    Slice m_recentDms;
    QByteArray m_buffer;
};

template <class T>
template <class Encode>
const QByteArray& PersistedWriter::FragmentCache<T>::get(const std::shared_ptr<const T>& item, Encode&& encode)
{
    const T* key = item.get();
    if (auto seen = m_next.find(key); seen != m_next.end())
        return seen->second.json;
    Entry entry;
    if (auto old = m_current.find(key); old != m_current.end()) {
        entry = std::move(old->second);
        m_current.erase(old);
    } else {
        entry = Entry { item, encode(*item) };
    }
    // unordered_map nodes stay put on rehash, so the reference outlives later insertions.
    return m_next.emplace(key, std::move(entry)).first->second.json;
}

} // namespace vemra::client
