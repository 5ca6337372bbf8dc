#pragma once

#include "support/wait_limit.h"

#include <chrono>
#include <functional>

namespace veyra::test {

// Runs the event loop until it has nothing left to do: posted events and deferred deletes are
// handled, timers that are due have fired and sockets have been read, over several rounds in a row
// (or, while an animation keeps it busy, over many rounds), with `quiet` (when given) holding all
// along. Tests call it to show that nothing happened, in place of a sleep. Answers false when the
// loop did not come to rest within the time-out.
bool settle(
    const std::function<bool()> &quiet = {}, std::chrono::milliseconds timeout = kWaitLimit);

} // namespace veyra::test
