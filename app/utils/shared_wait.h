#pragma once

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace veyra {

// Work under way that any number of coroutines wait for together: each resumes, in the order it
// came, inside finish(). Held by shared pointer (a type that carries more derives from it), so the
// waiters and whoever finishes the work may each outlive the object that started it.
//
//     SharedWait::Awaiter awaiter { flight }; // named: g++ 12 mishandles braced temporaries
//     co_await awaiter;
class SharedWait
{
public:
    bool isDone() const { return m_done; }

    void finish()
    {
        m_done = true;
        for (std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
            waiter.resume();
    }

    struct Awaiter
    {
        std::shared_ptr<SharedWait> wait;

        bool await_ready() const noexcept { return wait->m_done; }
        void await_suspend(std::coroutine_handle<> waiter) { wait->m_waiters.push_back(waiter); }
        void await_resume() const noexcept { }
    };

private:
    bool m_done = false;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace veyra
