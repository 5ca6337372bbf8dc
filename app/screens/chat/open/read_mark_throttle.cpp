#include "screens/chat/open/read_mark_throttle.h"

#include "utils/clock.h"

namespace veyra {

ReadMarkThrottle::ReadMarkThrottle(Clock &clock, std::function<void(const QString &)> mark)
    : m_clock(clock)
    , m_mark(std::move(mark))
{ }

ReadMarkThrottle::~ReadMarkThrottle() = default;

void ReadMarkThrottle::request(const QString &chatId)
{
    const QDateTime now = m_clock.now();
    if (!m_lastImmediate || m_lastImmediate->msecsTo(now) >= kImmediateGap.count()) {
        m_lastImmediate = now;
        m_mark(chatId);
    }
    // A spent timer is kept until the next request replaces it: a timer is never destroyed
    // inside its own callback.
    m_trailing = m_clock.singleShot(kTrailingDelay, [this, chatId] { m_mark(chatId); });
}

void ReadMarkThrottle::cancel()
{
    m_trailing.reset();
}

bool ReadMarkThrottle::hasTrailing() const
{
    return m_trailing && m_trailing->isActive();
}

} // namespace veyra
