#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace veyra {

// A value that arrives once, awaited by one coroutine: what a page, dialog or sheet answers when
// it closes. Copies share the one state, so the closing side and the awaiting side may each go
// away first.
template<typename T> class Completion
{
    struct State
    {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };

public:
    Completion()
        : m_state(std::make_shared<State>())
    { }

    bool isCompleted() const { return m_state->value.has_value(); }

    // The first value counts; later ones are ignored. The awaiting coroutine resumes inside this
    // call, so call it once the closing side's own state is consistent.
    void complete(T value) const
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        if (const std::coroutine_handle<> waiter = std::exchange(m_state->waiter, {}))
            waiter.resume();
    }

    // For a destructor: resumes the awaiting coroutine from the event loop, never from inside the
    // object being destroyed.
    void completeLater(T value) const
    {
        if (m_state->value)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [state = m_state, value = std::move(value)]() mutable {
                Completion(state).complete(std::move(value));
            },
            Qt::QueuedConnection);
    }

    class Awaiter
    {
    public:
        explicit Awaiter(std::shared_ptr<State> state)
            : m_state(std::move(state))
        { }
        bool await_ready() const noexcept { return m_state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { m_state->waiter = waiter; }
        // A copy: the state may be awaited again by a later reader.
        T await_resume() const { return *m_state->value; }

    private:
        std::shared_ptr<State> m_state;
    };

    Awaiter operator co_await() const { return Awaiter(m_state); }

private:
    explicit Completion(std::shared_ptr<State> state)
        : m_state(std::move(state))
    { }

    std::shared_ptr<State> m_state;
};

} // namespace veyra
