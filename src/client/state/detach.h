#pragma once

// Starts a task nobody waits for: it runs to its end on its own, whatever becomes of the caller.

#include <QCoroTask>

namespace vemra::client {

inline void detach(QCoro::Task<void> task)
{
    [](QCoro::Task<void> t) -> QCoro::Task<void> { co_await std::move(t); }(std::move(task));
}

} // namespace vemra::client
