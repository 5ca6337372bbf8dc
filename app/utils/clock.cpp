/*
 * Backs the Clock and RandomSource interfaces with QTimer, QDateTime and the global
 * QRandomGenerator, and each system instance is a function-local static made on first use.
 * Clock::sleep suspends a coroutine on an awaiter that starts a single-shot timer and resumes the
 * coroutine from that timer's callback.
 */
#include "utils/clock.h"

#include <QRandomGenerator>
#include <QTimer>

namespace veyra {

namespace {

class QtClockTimer final : public ClockTimer
{
public:
    // The timer starts at construction, and the QTimer member stops when it is destroyed, so
    // dropping the handle ends further callbacks.
    QtClockTimer(std::chrono::milliseconds interval, bool repeating, std::function<void()> callback)
    {
        m_timer.setSingleShot(!repeating);
        m_timer.setInterval(interval);
        QObject::connect(
            &m_timer, &QTimer::timeout, [callback = std::move(callback)] { callback(); });
        m_timer.start();
    }

    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }

    std::unique_ptr<ClockTimer> startTimer(
        std::chrono::milliseconds interval, bool repeating, std::function<void()> callback) override
    {
        return std::make_unique<QtClockTimer>(interval, repeating, std::move(callback));
    }
};

class SystemRandom final : public RandomSource
{
public:
    double nextDouble() override { return QRandomGenerator::global()->generateDouble(); }
};

struct SleepAwaiter
{
    Clock &clock;
    std::chrono::milliseconds delay;
    std::unique_ptr<ClockTimer> timer;

    // This always suspends. The timer started in await_suspend is held by the awaiter inside the
    // coroutine frame, so destroying a waiting task also destroys, and so stops, its timer.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        timer = clock.singleShot(delay, [handle] { handle.resume(); });
    }
    void await_resume() const noexcept { }
};

} // namespace

QCoro::Task<> Clock::sleep(std::chrono::milliseconds delay)
{
    // A named awaiter: g++ 12 destroys a braced temporary inside co_await twice.
    SleepAwaiter awaiter { *this, delay, nullptr };
    co_await std::move(awaiter);
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}

RandomSource &RandomSource::system()
{
    static SystemRandom random;
    return random;
}

} // namespace veyra
