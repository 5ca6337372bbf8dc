#pragma once

#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace veyra {

class Clock;
class ClockTimer;

// Paces the read marks of a chat that stays open while messages arrive: one mark at once, no
// more than one such mark per 1,200 ms, and a trailing mark 1,300 ms after the last request, so
// the server learns the chat was read up to the end of a burst without a request per message.
class ReadMarkThrottle
{
public:
    static constexpr std::chrono::milliseconds kImmediateGap { 1200 };
    static constexpr std::chrono::milliseconds kTrailingDelay { 1300 };

    ReadMarkThrottle(Clock &clock, std::function<void(const QString &chatId)> mark);
    ~ReadMarkThrottle();
    ReadMarkThrottle(const ReadMarkThrottle &) = delete;
    ReadMarkThrottle &operator=(const ReadMarkThrottle &) = delete;

    // The trailing mark goes to the chat given here, even when the screen has moved on since.
    void request(const QString &chatId);
    // Drops the trailing mark.
    void cancel();
    bool hasTrailing() const;

private:
    Clock &m_clock;
    std::function<void(const QString &)> m_mark;
    std::optional<QDateTime> m_lastImmediate;
    std::unique_ptr<ClockTimer> m_trailing;
};

} // namespace veyra
