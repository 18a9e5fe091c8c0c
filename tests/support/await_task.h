#pragma once

// Waiting for a coroutine in a test: the event loop runs until the task ends.

#include <QCoroTask>
#include <QTest>
#include <memory>
#include <optional>

namespace vemra::client::test {

namespace detail {
template <class T> QCoro::Task<void> storeResult(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> result)
{
    *result = co_await std::move(task);
}
inline QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}
} // namespace detail

// The task's result; a task that has not ended after 20 s fails the test and answers a default value.
template <class T> T await(QCoro::Task<T>&& task)
{
    auto result = std::make_shared<std::optional<T>>();
    auto waiter = detail::storeResult(std::move(task), result);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(result->has_value(), 20000); }();
    if (!result->has_value())
        return T {};
    return std::move(**result);
}

// True once the task ended; a task that has not ended after 20 s fails the test.
inline bool awaitDone(QCoro::Task<void>&& task)
{
    auto done = std::make_shared<bool>(false);
    auto waiter = detail::markDone(std::move(task), done);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(*done, 20000); }();
    return *done;
}

} // namespace vemra::client::test
