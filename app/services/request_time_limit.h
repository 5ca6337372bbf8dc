#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkReply;

namespace veyra {

class Clock;
class ClockTimer;

// How long one request to the server may run. Silence is time in which not one byte went either
// way: a transfer that keeps moving never reaches it, however long its file. The whole limit ends
// the request however busy it is, so that an answer trickling a byte at a time cannot hold it.
struct RequestTimeLimits
{
    std::chrono::seconds silence;
    // None where the user watches the transfer's progress and decides (a file's upload).
    std::optional<std::chrono::seconds> whole;
};

// A REST call: its answer is there within seconds; the largest answers (a list of 10,000
// conversations, 16 MiB) arrive within the whole limit at about 140 KB/s.
inline constexpr RequestTimeLimits kCallTimeLimits { std::chrono::seconds(30),
    std::chrono::seconds(120) };
// A file sent with its progress shown, or one chunk of one: the server may check and store what it
// took before it answers, hence more silence than a call.
inline constexpr RequestTimeLimits kUploadTimeLimits { std::chrono::seconds(60), std::nullopt };
// A picture, a video's picture or a video fetched into the media cache: up to the 20 MiB of a
// prefetched video at about 70 KB/s.
inline constexpr RequestTimeLimits kMediaTimeLimits { std::chrono::seconds(30),
    std::chrono::seconds(300) };
// A received file opened from a chat, up to the media cap of 256 MiB: that much arrives within
// the whole limit at about 150 KB/s.
inline constexpr RequestTimeLimits kFileDownloadTimeLimits { std::chrono::seconds(30),
    std::chrono::seconds(1800) };

// Watches one reply and aborts it once it runs past its limits; afterwards it tells whether a
// limit ended the reply, and which. It is the reply's child, so it goes with the reply, and stops
// looking once the reply has finished. Qt's own transfer time-out is no substitute: in Qt 6.4 it
// starts over with every byte either way and ends the reply as an abort does ("Operation
// canceled"), so neither a trickling answer nor the user's reason can be told.
//
// Silence is counted in whole seconds on the clock, never less than the limit and at most a
// second more; the clock must outlive the reply's transfer.
class RequestTimeLimit final : public QObject
{
    Q_OBJECT

public:
    static RequestTimeLimit *watch(QNetworkReply *reply, RequestTimeLimits limits, Clock &clock);
    ~RequestTimeLimit() override;

    // The text for the user of the limit that ended the reply; none while it runs or when it
    // ended otherwise.
    const std::optional<QString> &ranOut() const { return m_ranOut; }

    // "请求超时（30 秒无响应）" and "请求超时（120 秒内未完成）" in the current language.
    static QString silenceText(std::chrono::seconds limit);
    static QString wholeText(std::chrono::seconds limit);

private:
    RequestTimeLimit(QNetworkReply *reply, RequestTimeLimits limits, Clock &clock);

    void tick();
    void end(QString why);
    void stop();

    QPointer<QNetworkReply> m_reply;
    RequestTimeLimits m_limits;
    std::unique_ptr<ClockTimer> m_ticks;
    std::unique_ptr<ClockTimer> m_whole;
    bool m_heard = false;
    std::chrono::seconds m_silentFor { 0 };
    std::optional<QString> m_ranOut;
};

} // namespace veyra
