#pragma once

// Element-wise rewrites of immutable slices that keep identity: the same list or map comes back
// when no element changed, and unchanged elements are copied as they are.

#include "state/records.h"

#include <optional>

namespace vemra::client::slice {

// `change` answers the new element, or nothing to keep it.
template <class T, class Change> List<T> mapIf(const List<T>& list, Change change)
{
    std::optional<std::vector<T>> copy;
    for (std::size_t i = 0; i < list->size(); ++i) {
        std::optional<T> changed = change((*list)[i]);
        if (!changed)
            continue;
        if (!copy)
            copy.emplace(*list);
        (*copy)[i] = std::move(*changed);
    }
    return copy ? makeList(std::move(*copy)) : list;
}

template <class T, class Change> Map<T> mapValuesIf(const Map<T>& map, Change change)
{
    std::optional<QMap<QString, T>> copy;
    for (auto it = map->begin(); it != map->end(); ++it) {
        std::optional<T> changed = change(it.key(), it.value());
        if (!changed)
            continue;
        if (!copy)
            copy.emplace(*map);
        copy->insert(it.key(), std::move(*changed));
    }
    return copy ? makeMap(std::move(*copy)) : map;
}

} // namespace vemra::client::slice
