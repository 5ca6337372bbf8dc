#pragma once

namespace veyra {

// The program's windows beside its main window that the user acts in: popup menus and lists, and
// file dialogs. While held (the device is locked) none of them may stay open or open, since they
// would lie above whatever covers the main window: each is closed as it would be by the user
// (menus answer no choice, dialogs are cancelled).
class SideWindows
{
public:
    // Closes every open one, and from now on each that opens, until release().
    static void hold();
    static void release();
    static bool isHeld();
};

} // namespace veyra
