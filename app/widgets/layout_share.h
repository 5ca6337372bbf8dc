#pragma once

#include <chrono>

namespace veyra {

// How long one turn of the event loop may spend laying out the pieces of long texts. A view that
// lays a text out piece by piece asks before each piece; once the turn has spent its share, the
// view shows what it has and leaves the rest to the turns that follow, so no frame waits on more
// than the share and one piece, whatever a text holds.
class LayoutShare
{
public:
    static constexpr std::chrono::milliseconds kShare { 16 };

    // Whether the turn has time left for another piece; the first question of a turn starts its
    // clock.
    static bool left();
};

} // namespace veyra
