#include "widgets/debouncer.h"

#include "utils/clock.h"

#include <utility>

namespace veyra {

Debouncer::Debouncer(Clock &clock, std::chrono::milliseconds delay)
    : m_clock(clock)
    , m_delay(delay)
{ }

Debouncer::~Debouncer() = default;

void Debouncer::call(std::function<void()> action)
{
    m_action = std::move(action);
    m_timer = m_clock.singleShot(m_delay, [this] { run(); });
}

void Debouncer::flush()
{
    m_timer.reset();
    run();
}

void Debouncer::run()
{
    // Taken out first: the action may call again. The spent timer stays until the next call,
    // since this may run inside its callback.
    if (std::function<void()> action = std::exchange(m_action, {}))
        action();
}

void Debouncer::cancel()
{
    m_timer.reset();
    m_action = {};
}

} // namespace veyra
