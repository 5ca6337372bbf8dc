/*
 * Keeps virtual time for tests. Each startTimer() adds a shared Entry holding a due time and a
 * start sequence, and returns a FakeTimer that holds only a weak reference to it. Stopping or
 * destroying that timer just marks the entry inactive. advance() repeatedly takes the earliest
 * active entry, moves the clock to its due time, reschedules or deactivates it, and runs its
 * callback. After that it leaves the clock at the target.
 */
#include "support/fake_clock.h"

#include <algorithm>

namespace veyra::test {

struct FakeClock::Entry
{
    QDateTime due;
    quint64 sequence;
    std::chrono::milliseconds interval;
    bool repeating;
    std::function<void()> callback;
    bool active = true;
};

namespace {

class FakeTimer final : public ClockTimer
{
public:
    explicit FakeTimer(std::weak_ptr<FakeClock::Entry> entry)
        : m_entry(std::move(entry))
    { }
    ~FakeTimer() override { stop(); }

    void stop() override
    {
        if (auto entry = m_entry.lock())
            entry->active = false;
    }
    bool isActive() const override
    {
        const auto entry = m_entry.lock();
        return entry && entry->active;
    }

private:
    std::weak_ptr<FakeClock::Entry> m_entry;
};

} // namespace

FakeClock::FakeClock(QDateTime start)
    : m_now(std::move(start))
{ }

std::unique_ptr<ClockTimer> FakeClock::startTimer(
    std::chrono::milliseconds interval, bool repeating, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>(Entry {
        m_now.addMSecs(interval.count()), m_sequence++, interval, repeating, std::move(callback) });
    m_entries.push_back(entry);
    return std::make_unique<FakeTimer>(entry);
}

void FakeClock::advance(std::chrono::milliseconds by)
{
    const QDateTime target = m_now.addMSecs(by.count());
    for (;;) {
        // Inactive entries are dropped first, so a callback that stops another timer keeps it from
        // firing in this same advance.
        std::erase_if(m_entries, [](const auto &entry) { return !entry->active; });
        const auto next = std::min_element(
            m_entries.begin(), m_entries.end(), [](const auto &a, const auto &b) {
                // Equal due times fire in sequence order; a repeating timer gets a fresh sequence
                // when rescheduled, so it comes after timers already waiting at that time.
                return a->due != b->due ? a->due < b->due : a->sequence < b->sequence;
            });
        if (next == m_entries.end() || (*next)->due > target)
            break;
        // Held locally so the entry outlives a callback that starts timers and grows m_entries.
        const std::shared_ptr<Entry> entry = *next;
        m_now = entry->due;
        if (entry->repeating) {
            // Floored at 1 ms so a zero-interval repeating timer cannot fire forever at one
            // instant: from 09:30:00.000 it next fires at 09:30:00.001.
            entry->due = entry->due.addMSecs(std::max<qint64>(entry->interval.count(), 1));
            entry->sequence = m_sequence++;
        } else {
            entry->active = false;
        }
        const auto callback = entry->callback;
        callback();
    }
    m_now = target;
}

int FakeClock::activeTimers() const
{
    return int(std::count_if(
        m_entries.begin(), m_entries.end(), [](const auto &entry) { return entry->active; }));
}

} // namespace veyra::test
