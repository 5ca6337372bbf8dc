/*
 * Exposes native sound and window calls as static functions that answer with a bool and leave a
 * status text in one process-wide State. Every public call first runs _load, which binds the
 * function table once and remembers a failure as well as a success. Strings handed to PlaySound
 * are allocated through the table and cached for good, while scratch memory for a pid or a
 * FLASHWINFO is freed by LocalMemory. The main window is found by enumerating windows through a
 * static callback that reads and writes State, with the console window as a fallback.
 */
#include "desktop/windows_native.h"

#include "utils/exception_text.h"

#include <QHash>

#include <exception>

#ifdef Q_OS_WIN
#include "desktop/platform/native_calls_win.h"
#else
#include "desktop/platform/native_calls_standin.h"
#endif

namespace veyra {

namespace {

constexpr std::uint32_t kPlayFlags = 0x20003; // SND_FILENAME | SND_ASYNC | SND_NODEFAULT
constexpr std::uint32_t kFlashAllUntilForeground = 0x0F; // FLASHW_ALL | FLASHW_TIMERNOFG
constexpr std::int32_t kShowRestore = 9;
constexpr std::uint32_t kAnyProcess = 0xFFFFFFFF; // ASFW_ANY

// The binder is chosen at compile time and stays State's default until useBinder hands in another.
native::Binder systemBinder()
{
#ifdef Q_OS_WIN
    return win32::bindNativeFunctions;
#else
    return bindStandInNativeFunctions;
#endif
}

// When loaded and loadFailed are both false, binding has not been tried yet. targetPid and
// foundWindow carry the enumeration's input and result, because the callback is given no context.
struct State
{
    native::Binder binder = systemBinder();
    bool loaded = false;
    bool loadFailed = false;
    native::Functions functions;
    QString lastStatus;
    QString windowSource;
    // Kept for the life of the process: a buffer handed to the system may still be read by it.
    QHash<QString, char16_t *> wideStrings;
    std::uint32_t targetPid = 0;
    native::Window foundWindow = 0;
};

// Never destroyed: the buffers handed to the system stay valid until the process has ended.
State &state()
{
    static State *const s = new State;
    return *s;
}

// Native memory that goes back on every path out of the scope.
class LocalMemory
{
public:
    explicit LocalMemory(std::size_t bytes)
        : m_memory(state().functions.localAlloc(0, bytes))
    { }
    ~LocalMemory()
    {
        if (!m_memory)
            return;
        // A destructor is implicitly noexcept, so an exception leaving it would end the program.
        try {
            state().functions.localFree(m_memory);
        } catch (...) {
            // Nothing more can be done for memory the system refuses to take back.
        }
    }
    LocalMemory(const LocalMemory &) = delete;
    LocalMemory &operator=(const LocalMemory &) = delete;

    void *get() const { return m_memory; }

private:
    void *m_memory;
};

const QString kNoWindow = QStringLiteral("未找到本进程的可见窗口");

} // namespace

QString WindowsNative::lastStatus()
{
    return state().lastStatus;
}

QString WindowsNative::windowSource()
{
    return state().windowSource;
}

void WindowsNative::useBinder(native::Binder binder)
{
    // The string buffers made so far belong to the table that made them and are not freed here:
    // that table may already be gone.
    State &s = state();
    // A fresh State clears the table, both load flags, the string cache and both texts, so the
    // next call binds again with the new binder.
    s = State();
    s.binder = std::move(binder);
}

bool WindowsNative::_load()
{
    State &s = state();
    // A failure sticks: later calls answer false without asking the binder again, until useBinder
    // resets the state.
    if (s.loaded)
        return true;
    if (s.loadFailed)
        return false;
    std::string error;
    bool bound = false;
    // A binder reports failure either by returning false with a text or by throwing; both end in
    // the branch below.
    try {
        bound = s.binder(s.functions, error);
    } catch (const std::exception &e) {
        error = e.what();
    }
    if (!bound) {
        // A partly filled table is cleared so that no half-bound function is called later.
        s.functions = native::Functions();
        s.loadFailed = true;
        s.lastStatus = QStringLiteral("DLL 加载失败: ") + QString::fromStdString(error);
        return false;
    }
    s.loaded = true;
    return true;
}

const char16_t *WindowsNative::_wideString(const QString &text)
{
    State &s = state();
    // Strings are cached per text: playing the same path twice allocates once and passes the same
    // pointer.
    if (const auto found = s.wideStrings.constFind(text); found != s.wideStrings.cend())
        return found.value();
    const std::size_t units = std::size_t(text.size());
    // QString size counts UTF-16 units: "a.wav" has 5, giving 12 bytes, 10 for the text and 2 for
    // the terminator.
    auto *buffer = static_cast<char16_t *>(s.functions.localAlloc(0, 2 * units + 2));
    // A failed allocation is not cached, so the next call with the same text tries again.
    if (!buffer)
        return nullptr;
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), units, buffer);
    buffer[units] = u'\0';
    s.wideStrings.insert(text, buffer);
    return buffer;
}

// Returning 0 stops the enumeration and 1 continues it, so the first visible window owned by this
// process wins.
std::int32_t WindowsNative::_enumWindowsProc(native::Window window, std::intptr_t)
{
    State &s = state();
    if (s.foundWindow != 0)
        return 0;
    if (s.functions.isWindowVisible(window) == 0)
        return 1;
    // LocalMemory frees this memory on each return below.
    LocalMemory out(sizeof(std::uint32_t));
    if (!out.get())
        return 1;
    auto *pid = static_cast<std::uint32_t *>(out.get());
    *pid = 0;
    s.functions.getWindowThreadProcessId(window, pid);
    if (*pid == s.targetPid) {
        s.foundWindow = window;
        return 0;
    }
    return 1;
}

native::Window WindowsNative::_mainWindowHandle()
{
    State &s = state();
    try {
        // Both values are reset for every lookup, so a window found earlier is never reused
        // without a fresh match.
        s.targetPid = s.functions.getCurrentProcessId();
        s.foundWindow = 0;
        s.functions.enumWindows(&WindowsNative::_enumWindowsProc, 0);
        if (s.foundWindow != 0) {
            s.windowSource = QStringLiteral("EnumWindows");
            return s.foundWindow;
        }
        // This fallback applies when no visible window belongs to the process. It gives 0 when
        // there is no console either, and callers report that as kNoWindow.
        const native::Window console = s.functions.getConsoleWindow();
        s.windowSource = console != 0 ? QStringLiteral("GetConsoleWindow") : QStringLiteral("无");
        return console;
    } catch (...) {
        return 0;
    }
}

bool WindowsNative::playSoundFile(const QString &path)
{
    if (!_load())
        return false;
    State &s = state();
    try {
        const char16_t *wide = _wideString(path);
        if (!wide) {
            s.lastStatus = QStringLiteral("字符串分配失败");
            return false;
        }
        // The buffer from _wideString stays allocated after this call returns, because the
        // asynchronous playback may still read it.
        if (s.functions.playSoundW(wide, 0, kPlayFlags) != 0) {
            s.lastStatus = QStringLiteral("PlaySound 已开始播放: ") + path;
            return true;
        }
        s.lastStatus = QStringLiteral("PlaySound 返回 FALSE");
    } catch (...) {
        s.lastStatus = QStringLiteral("PlaySound 异常: ") + exceptionText(std::current_exception());
    }
    return false;
}

bool WindowsNative::requestUserAttention()
{
    if (!_load())
        return false;
    State &s = state();
    const native::Window window = _mainWindowHandle();
    if (window == 0) {
        s.lastStatus = kNoWindow;
        return false;
    }
    try {
        LocalMemory record(sizeof(native::FlashInfo));
        if (!record.get()) {
            s.lastStatus = QStringLiteral("FLASHWINFO 分配失败");
            return false;
        }
        auto *info = static_cast<native::FlashInfo *>(record.get());
        *info = native::FlashInfo {};
        info->cbSize = sizeof(native::FlashInfo);
        info->hwnd = window;
        info->dwFlags = kFlashAllUntilForeground;
        info->uCount = 3;
        info->dwTimeout = 0;
        if (s.functions.flashWindowEx(info) != 0) {
            s.lastStatus = QStringLiteral("任务栏闪烁已触发");
            return true;
        }
        s.lastStatus = QStringLiteral("FlashWindowEx 返回 FALSE");
    } catch (...) {
        s.lastStatus
            = QStringLiteral("FlashWindowEx 异常: ") + exceptionText(std::current_exception());
    }
    return false;
}

bool WindowsNative::focusMainWindow()
{
    if (!_load())
        return false;
    State &s = state();
    const native::Window window = _mainWindowHandle();
    if (window == 0) {
        s.lastStatus = kNoWindow;
        return false;
    }
    try {
        // The result of showWindow is ignored; only setForegroundWindow decides the answer.
        s.functions.showWindow(window, kShowRestore);
        if (s.functions.setForegroundWindow(window) != 0) {
            s.lastStatus = QStringLiteral("已聚焦主窗口");
            return true;
        }
        s.lastStatus = QStringLiteral("SetForegroundWindow 返回 FALSE");
    } catch (...) {
        s.lastStatus = QStringLiteral("SetForegroundWindow 异常: ")
            + exceptionText(std::current_exception());
    }
    return false;
}

bool WindowsNative::allowAnyForeground()
{
    if (!_load())
        return false;
    State &s = state();
    try {
        if (s.functions.allowSetForegroundWindow(kAnyProcess) != 0) {
            s.lastStatus = QStringLiteral("已让渡置前权(ASFW_ANY)");
            return true;
        }
        s.lastStatus = QStringLiteral("AllowSetForegroundWindow 返回 FALSE");
    } catch (...) {
        s.lastStatus = QStringLiteral("AllowSetForegroundWindow 异常: ")
            + exceptionText(std::current_exception());
    }
    return false;
}

} // namespace veyra
