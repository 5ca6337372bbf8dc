#include "desktop/platform/native_calls_standin.h"

#include "desktop/platform/pcm_sound.h"
#include "engine/lazy_library.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <QtEndian>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>

namespace veyra {

namespace {

// Only the asynchronous flag of the sound flags is looked at; a request without it plays nothing
// and answers 0.
constexpr std::uint32_t kSoundAsync = 0x1;
constexpr std::int32_t kShowRestore = 9;

// The PCM content of a WAV file, or none when the file is not one we can play.
std::optional<PcmSound> readPcmWav(const QString &path)
{
    // Walks the RIFF chunks after the 12-byte header; the format chunk must come before the data
    // chunk, because a data chunk seen first is skipped like any other chunk.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<PcmSound> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        // A declared size running past the end of the file rejects the whole file instead of
        // reading a truncated body.
        if (size > quint32(bytes.size() - body))
            return std::nullopt;
        // Only uncompressed PCM (format tag 1) with 8 or 16 bits per sample is accepted; the bits
        // sit at offset 14 of the chunk body.
        if (id == "fmt " && size >= 16) {
            const char *f = bytes.constData() + body;
            const quint16 encoding = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (encoding != 1 || channels == 0 || rate == 0 || (bits != 8 && bits != 16))
                return std::nullopt;
            // A later format chunk replaces an earlier one.
            format = PcmSound { int(rate), channels, bits, {} };
        } else if (id == "data" && format) {
            format->samples = bytes.mid(body, size);
            return format;
        }
        // Chunk bodies are padded to an even length, so an odd size skips one more byte: a 7-byte
        // chunk at 12 moves on to 12 + 8 + 7 + 1 = 28.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// Handles are only compared, never dereferenced, so a stale or foreign handle simply gives null;
// without a QGuiApplication no window is known.
QWindow *toWindow(native::Window handle)
{
    if (handle == 0 || !qGuiApp)
        return nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (reinterpret_cast<native::Window>(window) == handle)
            return window;
    }
    return nullptr;
}

std::uint32_t ownProcessId()
{
    return std::uint32_t(QCoreApplication::applicationPid());
}

void bindTable(native::Functions &functions, std::shared_ptr<engine::LazyLibrary> soundLibrary)
{
    functions.playSoundW
        = [soundLibrary](const char16_t *sound, std::intptr_t, std::uint32_t flags) {
              if (!sound || !(flags & kSoundAsync))
                  return 0;
              const auto pcm = readPcmWav(QString::fromUtf16(sound));
              if (!pcm)
                  return 0;
              // Resolved on every play, so the library is first loaded only once a readable WAV
              // reaches this point.
              const auto play = soundLibrary->resolveAs<PlayPcmSoundFunction>(kPlayPcmSoundSymbol);
              if (!play)
                  throw std::runtime_error("sound playback is not available: "
                      + soundLibrary->errorString().toStdString());
              // A format that no output device takes answers 0 rather than throwing.
              return play(*pcm) ? 1 : 0;
          };
    functions.flashWindowEx = [](native::FlashInfo *info) {
        QWindow *window = info ? toWindow(info->hwnd) : nullptr;
        if (!window)
            return 0;
        // Until the window is activated: the urgency hint stays up as long as it is not in front.
        window->alert(0);
        return 1;
    };
    functions.enumWindows = [](native::EnumWindowsProc proc, std::intptr_t parameter) {
        if (!qGuiApp)
            return 1;
        // Only this process's own windows can be seen here; they come first either way.
        const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
        for (QWindow *window : windows) {
            // The answer is 1 whether or not the callback stopped the walk early.
            if (proc(reinterpret_cast<native::Window>(window), parameter) == 0)
                break;
        }
        return 1;
    };
    functions.getWindowThreadProcessId = [](native::Window window, std::uint32_t *processId) {
        if (!toWindow(window))
            return std::uint32_t(0);
        *processId = ownProcessId();
        return std::uint32_t(1);
    };
    functions.isWindowVisible = [](native::Window handle) {
        QWindow *window = toWindow(handle);
        return window && window->isVisible() ? 1 : 0;
    };
    functions.getCurrentProcessId = [] { return ownProcessId(); };
    functions.getConsoleWindow = [] { return native::Window(0); };
    // The flags are ignored; memory comes from malloc and must go back through localFree, which
    // answers null as LocalFree does on success.
    functions.localAlloc = [](std::uint32_t, std::size_t bytes) { return std::malloc(bytes); };
    functions.localFree = [](void *memory) -> void * {
        std::free(memory);
        return nullptr;
    };
    functions.showWindow = [](native::Window handle, std::int32_t command) {
        QWindow *window = toWindow(handle);
        if (!window)
            return 0;
        // As with ShowWindow, the answer is whether the window was visible before, not whether the
        // command worked; only the restore command changes anything.
        const int wasVisible = window->isVisible() ? 1 : 0;
        if (command == kShowRestore) {
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
            window->setVisible(true);
        }
        return wasVisible;
    };
    functions.setForegroundWindow = [](native::Window handle) {
        QWindow *window = toWindow(handle);
        if (!window)
            return 0;
        window->raise();
        window->requestActivate();
        return 1;
    };
    // Window systems here let any program come to the front.
    functions.allowSetForegroundWindow = [](std::uint32_t) { return 1; };
}

} // namespace

QString defaultSoundLibraryPath()
{
    return engine::LazyLibrary::inDataFolder(QStringLiteral("sound.so"));
}

native::Binder standInNativeBinder(const QString &soundLibraryPath)
{
    // Loaded when the first sound plays, once for every table this binder fills.
    auto library = std::make_shared<engine::LazyLibrary>(soundLibraryPath);
    return [library](native::Functions &functions, std::string &) {
        bindTable(functions, library);
        return true;
    };
}

bool bindStandInNativeFunctions(native::Functions &functions, std::string &error)
{
    // Built once per process, so every table bound through this function shares one library object
    // at the default path.
    static const native::Binder binder = standInNativeBinder(defaultSoundLibraryPath());
    return binder(functions, error);
}

} // namespace veyra
