#pragma once

namespace veyra {

// A page, or a part of one, that can fetch again what it could not load, once the reason may have
// gone: the lock gate asks every page of the stack and every part of them when this device is
// unlocked, so a page opened while the server refused it fills without the user pressing its
// retry.
class ReloadablePage
{
public:
    virtual ~ReloadablePage() = default;
    // Does nothing when nothing failed.
    virtual void reloadFailed() = 0;
};

} // namespace veyra
