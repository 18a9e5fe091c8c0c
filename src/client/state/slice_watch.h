#pragma once

// Lets a view model follow one slice of the store: `onChange(now)` runs after a store change only
// when the selected slice differs from before (identity for shared slices, value for scalars).

#include "state/app_store.h"

#include <utility>

namespace vemra::client {

template <class Selector, class OnChange>
QMetaObject::Connection watchSlice(AppStore* store, QObject* context, Selector select, OnChange onChange)
{
    return QObject::connect(store, &AppStore::changed, context,
        [select = std::move(select), onChange = std::move(onChange)](const AppState& old, const AppState& now) {
            auto before = select(old);
            auto after = select(now);
            if (!(before == after))
                onChange(after);
        });
}

} // namespace vemra::client
