/*
 * Keeps the operator console's configuration, read from the seed, and remembers the latest insight
 * event ids so that a repeat is turned away.
 */
#include "devserver/console_state.h"

#include "devserver/seed_reading.h"
#include "devserver/store_bounds.h"

namespace veyra::devserver {

void ConsoleState::loadSeed(const Json &seed)
{
    const auto console = seed.find("console");
    // With no "console" key, or a null one, the defaults stay.
    if (console == seed.end() || console->is_null())
        return;
    if (!console->is_object())
        throw std::runtime_error("the seed's \"console\" is not a JSON object");
    if (const auto config = console->find("config"); config != console->end()) {
        if (!config->is_object())
            throw std::runtime_error("the seed's console \"config\" is not a JSON object");
        // A given config replaces the default empty object as a whole.
        m_config = *config;
    }
    if (const auto days = seed::number(*console, "console", "media_retention_days"))
        m_mediaRetentionDays = int(*days);
}

bool ConsoleState::takeInsight(const QString &eventId)
{
    if (m_insightIds.contains(eventId))
        return false;
    // When full, the oldest id leaves before the new one enters. At most kMaxInsightIds are held,
    // so an id old enough to have left is taken again.
    if (m_insightIds.size() >= kMaxInsightIds) {
        m_insightIds.remove(m_insightOrder.front());
        m_insightOrder.pop_front();
    }
    m_insightIds.insert(eventId);
    m_insightOrder.push_back(eventId);
    return true;
}

} // namespace veyra::devserver
