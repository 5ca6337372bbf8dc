#pragma once

#include "utils/clock.h"

#include <QString>

#include <optional>

namespace veyra {

// Fixed Chinese labels of message times, in local time on the 24-hour clock. They are not
// translated: they read the same in every interface language. "Now" comes from the clock.

// The divider between messages: "今天 hh:mm", "昨天 hh:mm", then the date with the time. A missing
// or broken time counts as now.
QString chatTimeDivider(const std::optional<QString> &iso, const Clock &clock);

// Whether a divider stands between a message (`current`) and the older one next to it
// (`previous`): always for a missing older time, for a change of day, or for a gap of more than
// five whole minutes.
bool needTimeDivider(const std::optional<QString> &current, const std::optional<QString> &previous,
    const Clock &clock);

// "yyyy-MM-dd hh:mm", for the head of a message's action sheet. A missing or broken time counts
// as now.
QString messageTimeLabel(const std::optional<QString> &iso, const Clock &clock);

// The label of search hits, favorites and merged-forward rows: today and yesterday with the time,
// older days by date alone. Empty for no time; a text that is not a time is shown as it stands.
QString olvaneTimeLabel(const std::optional<QString> &iso, const Clock &clock);

} // namespace veyra
