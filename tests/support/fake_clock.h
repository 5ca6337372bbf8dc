#pragma once

#include "utils/clock.h"

#include <QDateTime>

#include <memory>
#include <vector>

namespace veyra::test {

// Virtual time: advance() moves the clock and fires every timer that falls due on the way, in
// order of due time (then of start), each at its own due time.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 3, 14), QTime(9, 30)));

    QDateTime now() const override { return m_now; }
    std::unique_ptr<ClockTimer> startTimer(std::chrono::milliseconds interval, bool repeating,
        std::function<void()> callback) override;

    void advance(std::chrono::milliseconds by);
    void setNow(const QDateTime &now) { m_now = now; }
    int activeTimers() const;

    struct Entry;

private:
    QDateTime m_now;
    quint64 m_sequence = 0;
    std::vector<std::shared_ptr<Entry>> m_entries;
};

// Answers the given values in turn, from the start again after the last.
class FixedRandom final : public RandomSource
{
public:
    explicit FixedRandom(std::vector<double> values)
        : m_values(std::move(values))
    { }
    double nextDouble() override
    {
        const double value = m_values.at(m_next);
        m_next = (m_next + 1) % m_values.size();
        return value;
    }

private:
    std::vector<double> m_values;
    size_t m_next = 0;
};

} // namespace veyra::test
