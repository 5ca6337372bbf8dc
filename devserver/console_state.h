#pragma once

#include "devserver/exchange.h"

#include <QSet>
#include <QString>

#include <deque>

namespace veyra::devserver {

// What the operator console reads beyond accounts, chats and reports: the server's configuration
// and the insight events received.
class ConsoleState
{
public:
    // The seed's "console": an object with "config" (an object shown as it is) and
    // "media_retention_days". Throws std::runtime_error when it is malformed.
    void loadSeed(const Json &seed);

    const Json &config() const { return m_config; }
    int mediaRetentionDays() const { return m_mediaRetentionDays; }

    // Remembers an insight event id; false when it is among the latest kMaxInsightIds received.
    bool takeInsight(const QString &eventId);
    qsizetype insightIdsHeld() const { return m_insightIds.size(); }

private:
    Json m_config = Json::object();
    int m_mediaRetentionDays = 30;
    QSet<QString> m_insightIds;
    std::deque<QString> m_insightOrder; // oldest first
};

} // namespace veyra::devserver
