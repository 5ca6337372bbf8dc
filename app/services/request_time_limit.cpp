#include "services/request_time_limit.h"

#include "l10n.h"
#include "utils/clock.h"

#include <QNetworkReply>

namespace veyra {

namespace {

// Silence is counted in these steps: what moves in between marks the step as heard, and the
// handlers of the reply's signals touch nothing but that mark.
constexpr std::chrono::seconds kStep { 1 };

} // namespace

RequestTimeLimit *RequestTimeLimit::watch(
    QNetworkReply *reply, RequestTimeLimits limits, Clock &clock)
{
    return new RequestTimeLimit(reply, limits, clock);
}

RequestTimeLimit::RequestTimeLimit(QNetworkReply *reply, RequestTimeLimits limits, Clock &clock)
    : QObject(reply)
    , m_reply(reply)
    , m_limits(limits)
{
    // Each step of the exchange counts as heard, from the connection on: a request queued
    // behind others for a connection to the host counts its wait as silence.
    const auto heard = [this] { m_heard = true; };
    connect(reply, &QNetworkReply::socketStartedConnecting, this, heard);
    connect(reply, &QNetworkReply::encrypted, this, heard);
    connect(reply, &QNetworkReply::requestSent, this, heard);
    connect(reply, &QNetworkReply::metaDataChanged, this, heard);
    connect(reply, &QNetworkReply::readyRead, this, heard);
    connect(reply, &QNetworkReply::downloadProgress, this, heard);
    connect(reply, &QNetworkReply::uploadProgress, this, heard);
    connect(reply, &QNetworkReply::finished, this, &RequestTimeLimit::stop);
    m_ticks = clock.repeating(kStep, [this] { tick(); });
    if (m_limits.whole) {
        const QString why = wholeText(*m_limits.whole);
        m_whole = clock.singleShot(*m_limits.whole, [this, why] { end(why); });
    }
}

RequestTimeLimit::~RequestTimeLimit() = default;

QString RequestTimeLimit::silenceText(std::chrono::seconds limit)
{
    return L10n::tr(QStringLiteral("request_no_response")).arg(limit.count());
}

QString RequestTimeLimit::wholeText(std::chrono::seconds limit)
{
    return L10n::tr(QStringLiteral("request_not_finished")).arg(limit.count());
}

void RequestTimeLimit::tick()
{
    if (std::exchange(m_heard, false)) {
        m_silentFor = {};
        return;
    }
    m_silentFor += kStep;
    if (m_silentFor >= m_limits.silence)
        end(silenceText(m_limits.silence));
}

void RequestTimeLimit::end(QString why)
{
    // Stopping ends the timer whose callback runs this: `why` is a copy.
    stop();
    if (!m_reply || m_reply->isFinished())
        return;
    m_ranOut = why;
    m_reply->abort();
}

void RequestTimeLimit::stop()
{
    m_ticks.reset();
    m_whole.reset();
}

} // namespace veyra
