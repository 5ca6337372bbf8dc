#pragma once

#include <linux/capability.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <unistd.h>

namespace veyra::test {

// While it lives, the calling thread is held to file modes even when it runs as root: the
// capabilities that let root read, write and search past them are out of its effective set, as
// they are for any other account. Nothing changes for a thread that never had them. Threads keep
// capabilities of their own, so other threads, and programs started meanwhile, are not affected.
class HeldToFileModes
{
public:
    HeldToFileModes()
    {
        if (!capabilities(SYS_capget, m_saved))
            throw std::runtime_error("cannot read this thread's capabilities");
        Sets held = m_saved;
        for (__user_cap_data_struct &set : held.data)
            set.effective &= ~kOverrides;
        if (!capabilities(SYS_capset, held))
            throw std::runtime_error("cannot set this thread's capabilities");
    }
    ~HeldToFileModes() { capabilities(SYS_capset, m_saved); }
    HeldToFileModes(const HeldToFileModes &) = delete;
    HeldToFileModes &operator=(const HeldToFileModes &) = delete;

private:
    // Both below 32, so both in the first of the two words.
    static constexpr __u32 kOverrides = (1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH);

    struct Sets
    {
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3];
    };

    static bool capabilities(long call, Sets &sets)
    {
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        return ::syscall(call, &header, sets.data) == 0;
    }

    Sets m_saved {};
};

} // namespace veyra::test
