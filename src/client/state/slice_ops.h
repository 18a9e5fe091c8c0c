#pragma once

// Copy-on-write helpers for immutable slices. Each returns the very same pointer when the
// operation changes nothing, so callers keep identity for free.

#include "state/records.h"

#include <algorithm>

namespace vemra::client::slice {

template <class T, class Pred> List<T> removeIf(const List<T>& list, Pred drop)
{
    if (std::none_of(list->begin(), list->end(), drop))
        return list;
    std::vector<T> kept;
    kept.reserve(list->size());
    for (const T& item : *list) {
        if (!drop(item))
            kept.push_back(item);
    }
    return kept.empty() ? emptyList<T>() : makeList(std::move(kept));
}

// `drop` takes the key and the value.
template <class T, class Pred> Map<T> removeKeysIf(const Map<T>& map, Pred drop)
{
    bool any = false;
    for (auto it = map->begin(); it != map->end() && !any; ++it)
        any = drop(it.key(), it.value());
    if (!any)
        return map;
    QMap<QString, T> kept;
    for (auto it = map->begin(); it != map->end(); ++it) {
        if (!drop(it.key(), it.value()))
            kept.insert(it.key(), it.value());
    }
    return kept.isEmpty() ? emptyMap<T>() : makeMap(std::move(kept));
}

template <class T> Map<T> remove(const Map<T>& map, const QString& key)
{
    if (!map->contains(key))
        return map;
    QMap<QString, T> copy = *map;
    copy.remove(key);
    return copy.isEmpty() ? emptyMap<T>() : makeMap(std::move(copy));
}

template <class T> Map<T> insert(const Map<T>& map, const QString& key, T value)
{
    const auto it = map->constFind(key);
    if (it != map->constEnd() && *it == value)
        return map;
    QMap<QString, T> copy = *map;
    copy.insert(key, std::move(value));
    return makeMap(std::move(copy));
}

template <class T> List<T> append(const List<T>& list, T value)
{
    std::vector<T> copy = *list;
    copy.push_back(std::move(value));
    return makeList(std::move(copy));
}

// Sets a shared optional record, keeping the old pointer when the value is the same.
template <class T> Shared<T> assign(const Shared<T>& current, std::optional<T> value)
{
    if (!value)
        return nullptr;
    if (current && *current == *value)
        return current;
    return std::make_shared<const T>(std::move(*value));
}

} // namespace vemra::client::slice
