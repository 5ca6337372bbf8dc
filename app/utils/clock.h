#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace veyra {

// A running timer. Destroying the handle stops the timer, so an owner that goes away never
// receives a late callback.
class ClockTimer
{
public:
    virtual ~ClockTimer() = default;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Current time and timers. Everything that waits takes a Clock, so tests can run a 35 s watchdog
// in virtual time.
class Clock
{
public:
    virtual ~Clock() = default;

    // Local time.
    virtual QDateTime now() const = 0;
    virtual std::unique_ptr<ClockTimer> startTimer(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> callback)
        = 0;

    std::unique_ptr<ClockTimer> singleShot(
        std::chrono::milliseconds delay, std::function<void()> callback)
    {
        return startTimer(delay, false, std::move(callback));
    }
    std::unique_ptr<ClockTimer> repeating(
        std::chrono::milliseconds interval, std::function<void()> callback)
    {
        return startTimer(interval, true, std::move(callback));
    }

    // Completes after the delay. A task destroyed while waiting stops its timer.
    QCoro::Task<> sleep(std::chrono::milliseconds delay);

    // The process's real clock (QDateTime and QTimer).
    static Clock &system();
};

// Random numbers for jitter and the like; tests pin the sequence.
class RandomSource
{
public:
    virtual ~RandomSource() = default;
    // Uniform in [0, 1).
    virtual double nextDouble() = 0;

    static RandomSource &system();
};

} // namespace veyra
