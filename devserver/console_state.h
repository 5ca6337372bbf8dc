#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QSet>
#include <QString>

#include <deque>

namespace veyra::devserver {

// A user's report of a message, waiting for an operator.
struct DevReport
{
    QString id;
    QString messageId;
    QString reporterId;
    QString reason;
    bool resolved = false;

    Json toJson() const;
};

// What the operator console reads beyond accounts and chats: the server's configuration, the
// reports of messages and the insight events received.
class ConsoleState
{
public:
    // The seed's "console": an object with "config" (an object shown as it is),
    // "media_retention_days" and "reports" (objects with "id", "message_id", "reporter_id",
    // "reason" and optionally "resolved"). Throws std::runtime_error when it is malformed.
    void loadSeed(const Json &seed);

    const Json &config() const { return m_config; }
    int mediaRetentionDays() const { return m_mediaRetentionDays; }

    const std::deque<DevReport> &reports() const { return m_reports; }
    DevReport *reportById(const QString &id);

    // Remembers an insight event id; false when it was received before.
    bool takeInsight(const QString &eventId);

private:
    Json m_config = Json::object();
    int m_mediaRetentionDays = 30;
    std::deque<DevReport> m_reports;
    QSet<QString> m_insightIds;
};

} // namespace veyra::devserver
