#include "devserver/console_state.h"

#include "devserver/seed_reading.h"

namespace veyra::devserver {

Json DevReport::toJson() const
{
    return Json {
        { "id", id.toStdString() },
        { "message_id", messageId.toStdString() },
        { "reporter_id", reporterId.toStdString() },
        { "reason", reason.toStdString() },
        { "resolved", resolved },
    };
}

void ConsoleState::loadSeed(const Json &seed)
{
    const auto console = seed.find("console");
    if (console == seed.end() || console->is_null())
        return;
    if (!console->is_object())
        throw std::runtime_error("the seed's \"console\" is not a JSON object");
    if (const auto config = console->find("config"); config != console->end()) {
        if (!config->is_object())
            throw std::runtime_error("the seed's console \"config\" is not a JSON object");
        m_config = *config;
    }
    if (const auto days = seed::number(*console, "console", "media_retention_days"))
        m_mediaRetentionDays = int(*days);
    constexpr const char *kList = "reports";
    for (const Json &entry : seed::list(*console, kList)) {
        DevReport report { seed::text(entry, kList, "id", true),
            seed::text(entry, kList, "message_id", true),
            seed::text(entry, kList, "reporter_id", true),
            seed::text(entry, kList, "reason", false),
            seed::flag(entry, kList, "resolved", false) };
        if (reportById(report.id))
            throw std::runtime_error("seed report id used twice: " + report.id.toStdString());
        m_reports.push_back(std::move(report));
    }
}

DevReport *ConsoleState::reportById(const QString &id)
{
    for (DevReport &report : m_reports) {
        if (report.id == id)
            return &report;
    }
    return nullptr;
}

bool ConsoleState::takeInsight(const QString &eventId)
{
    if (m_insightIds.contains(eventId))
        return false;
    m_insightIds.insert(eventId);
    return true;
}

} // namespace veyra::devserver
