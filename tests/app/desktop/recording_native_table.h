/*
 * Gives WindowsNative a table of native functions that play against a scripted desktop and record
 * each call. Tests set the desktop fields and the answers, then hand binder() to the code under
 * test. Each function reads those fields and appends to the record vectors. Every lambda captures
 * this, so the table must outlive any functions filled from it. Memory handed out through
 * localAlloc and not freed is released in the destructor.
 */
#pragma once

#include "desktop/platform/native_functions.h"

#include <QString>

#include <cstdlib>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace veyra::test {

// A native-call table that plays a small desktop of windows and records every call. It owns the
// memory it hands out, so buffers WindowsNative keeps for the process go with the table.
class RecordingNativeTable
{
public:
    struct FakeWindow
    {
        native::Window handle;
        bool visible;
        std::uint32_t pid;
    };

    ~RecordingNativeTable()
    {
        // Frees only what is still live, so blocks already given back through localFree are not
        // freed twice.
        for (void *memory : live)
            std::free(memory);
    }

    // The desktop.
    std::uint32_t ownPid = 4242;
    // Enumeration order and the window, pid and visibility lookups all come from this list.
    std::vector<FakeWindow> windows;
    native::Window console = 0;

    // Answers and failures.
    std::int32_t playAnswer = 1;
    std::int32_t flashAnswer = 1;
    std::int32_t foregroundAnswer = 1;
    std::int32_t allowAnswer = 1;
    bool playThrows = false;
    bool flashThrows = false;
    bool enumThrows = false;
    bool foregroundThrows = false;
    bool allowThrows = false;
    // Allocations of this size fail.
    std::size_t refusedAllocation = 0;

    // What was called.
    std::vector<std::pair<QString, std::uint32_t>> played;
    // The raw pointers as passed, so a test can tell which buffer a call used.
    std::vector<const char16_t *> playedBuffers;
    std::vector<native::FlashInfo> flashes;
    std::vector<std::pair<native::Window, std::int32_t>> shown;
    std::vector<native::Window> focused;
    std::vector<std::uint32_t> allowed;
    int allocations = 0;
    // Blocks allocated and not yet freed.
    std::set<void *> live;

    native::Binder binder()
    {
        // Always succeeds and never touches the error text.
        return [this](native::Functions &f, std::string &) {
            fill(f);
            return true;
        };
    }

private:
    const FakeWindow *find(native::Window handle) const
    {
        // First match wins when handles repeat.
        for (const FakeWindow &w : windows) {
            if (w.handle == handle)
                return &w;
        }
        return nullptr;
    }

    void fill(native::Functions &f)
    {
        // Throws before recording, so a failed play leaves no trace in played.
        f.playSoundW = [this](const char16_t *sound, std::intptr_t, std::uint32_t flags) {
            if (playThrows)
                throw std::runtime_error("device lost");
            played.emplace_back(QString::fromUtf16(sound), flags);
            playedBuffers.push_back(sound);
            return playAnswer;
        };
        // Records the flash before it may throw, so a failed flash still shows in flashes.
        f.flashWindowEx = [this](native::FlashInfo *info) {
            flashes.push_back(*info);
            if (flashThrows)
                throw std::runtime_error("flash broke");
            return flashAnswer;
        };
        // Stops early when the callback returns 0, and reports success either way.
        f.enumWindows = [this](native::EnumWindowsProc proc, std::intptr_t parameter) {
            if (enumThrows)
                throw std::runtime_error("enumeration broke");
            for (const FakeWindow &w : windows) {
                if (proc(w.handle, parameter) == 0)
                    break;
            }
            return 1;
        };
        // An unknown window leaves *pid untouched, and every window reports the same thread id.
        f.getWindowThreadProcessId = [this](native::Window window, std::uint32_t *pid) {
            if (const FakeWindow *w = find(window))
                *pid = w->pid;
            return std::uint32_t(7);
        };
        // Unknown windows count as hidden.
        f.isWindowVisible = [this](native::Window window) {
            const FakeWindow *w = find(window);
            return w && w->visible ? 1 : 0;
        };
        f.getCurrentProcessId = [this] { return ownPid; };
        f.getConsoleWindow = [this] { return console; };
        f.localAlloc = [this](std::uint32_t, std::size_t bytes) -> void * {
            // With the default refusedAllocation of 0, only zero-byte requests fail; refused ones
            // are not counted.
            if (bytes == refusedAllocation)
                return nullptr;
            void *memory = std::malloc(bytes);
            live.insert(memory);
            ++allocations;
            return memory;
        };
        // Answers null like a successful free.
        f.localFree = [this](void *memory) -> void * {
            live.erase(memory);
            std::free(memory);
            return nullptr;
        };
        // Every command is recorded and succeeds.
        f.showWindow = [this](native::Window window, std::int32_t command) {
            shown.emplace_back(window, command);
            return 1;
        };
        // Throws before recording, so a failed call is missing from focused.
        f.setForegroundWindow = [this](native::Window window) {
            if (foregroundThrows)
                throw std::runtime_error("no foreground");
            focused.push_back(window);
            return foregroundAnswer;
        };
        // Throws before recording, like setForegroundWindow.
        f.allowSetForegroundWindow = [this](std::uint32_t pid) {
            if (allowThrows)
                throw std::runtime_error("refused");
            allowed.push_back(pid);
            return allowAnswer;
        };
    }
};

} // namespace veyra::test
