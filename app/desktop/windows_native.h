#pragma once

#include "desktop/platform/native_functions.h"

#include <QString>

namespace veyra {

// The application's one gateway to the native window and sound calls: playing a WAV file,
// flashing, finding, restoring and focusing the main window, and letting another process take the
// foreground. The functions are bound by name at the first call; a failed binding is never
// retried and turns every call into a false answer. Every call leaves its outcome in lastStatus.
// Synchronous, UI thread only.
class WindowsNative
{
public:
    WindowsNative() = delete;

    static bool playSoundFile(const QString &path);
    static bool requestUserAttention();
    static bool focusMainWindow();
    static bool allowAnyForeground();

    // Outcome of the latest call; null before the first.
    static QString lastStatus();
    // How the latest main-window lookup found its window: "EnumWindows", "GetConsoleWindow" or
    // "无"; null before the first lookup.
    static QString windowSource();

    // Returns to the unbound state with another source of the functions (tests hand in failing
    // binders and recording tables). The default binds the system's functions.
    static void useBinder(native::Binder binder);

private:
    static bool _load();
    static const char16_t *_wideString(const QString &text);
    static native::Window _mainWindowHandle();
    static std::int32_t _enumWindowsProc(native::Window window, std::intptr_t parameter);
};

} // namespace veyra
