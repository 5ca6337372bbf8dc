#pragma once

#include "support/wait_limit.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veyra::test {

namespace detail {

template<typename T> struct AwaitState
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<> struct AwaitState<void>
{
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

template<typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop)
        state->loop->quit();
}

} // namespace detail

// Runs the event loop until the task completes and answers its result (or rethrows its failure).
// A task that does not complete within the time-out throws std::runtime_error; it is left running.
template<typename T> T await(QCoro::Task<T> task, std::chrono::milliseconds timeout = kWaitLimit)
{
    auto state = std::make_shared<detail::AwaitState<T>>();
    auto runner = detail::runInto<T>(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        state->loop = &loop;
        QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw std::runtime_error("task did not complete in time");
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// Runs the event loop until the predicate holds, at most for the time-out. Answers the predicate.
template<typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = kWaitLimit)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (predicate())
            loop.quit();
    });
    poll.start(5);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    if (!predicate())
        loop.exec();
    return predicate();
}

} // namespace veyra::test
