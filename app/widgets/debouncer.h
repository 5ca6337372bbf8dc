#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace veyra {

class Clock;
class ClockTimer;

// Runs an action once the calls have paused for the delay: every call starts the wait again
// and the newest action wins. Destroying the debouncer drops a waiting action.
class Debouncer
{
public:
    Debouncer(Clock &clock, std::chrono::milliseconds delay);
    ~Debouncer();

    void call(std::function<void()> action);
    // Runs a waiting action now.
    void flush();
    void cancel();
    bool isPending() const { return bool(m_action); }

private:
    void run();

    Clock &m_clock;
    std::chrono::milliseconds m_delay;
    std::unique_ptr<ClockTimer> m_timer;
    std::function<void()> m_action;
};

} // namespace veyra
