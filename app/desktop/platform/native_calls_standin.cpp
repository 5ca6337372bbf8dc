#include "desktop/platform/native_calls_standin.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QWindow>
#include <QtEndian>

#include <cstdlib>
#include <memory>

namespace veyra {

namespace {

constexpr std::uint32_t kSoundAsync = 0x1;
constexpr std::int32_t kShowRestore = 9;

// The PCM content of a WAV file, or none when the file is not one we can play.
struct PcmSound
{
    QAudioFormat format;
    QByteArray samples;
};

std::optional<PcmSound> readPcmWav(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return std::nullopt;
    std::optional<QAudioFormat> format;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        if (size > quint32(bytes.size() - body))
            return std::nullopt;
        if (id == "fmt " && size >= 16) {
            const char *f = bytes.constData() + body;
            const quint16 encoding = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            const quint32 rate = qFromLittleEndian<quint32>(f + 4);
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (encoding != 1 || channels == 0 || rate == 0 || (bits != 8 && bits != 16))
                return std::nullopt;
            QAudioFormat pcm;
            pcm.setSampleRate(int(rate));
            pcm.setChannelCount(channels);
            pcm.setSampleFormat(bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
            format = pcm;
        } else if (id == "data" && format) {
            return PcmSound { *format, bytes.mid(body, size) };
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

// One sound at a time, as PlaySound does: a new one ends the one playing.
class SoundPlayer
{
public:
    bool play(const PcmSound &sound)
    {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(sound.format))
            return false;
        stop();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(sound.samples);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, sound.format);
        m_sink->start(m_buffer.get());
        return m_sink->error() == QAudio::NoError;
    }

private:
    void stop()
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_buffer.reset();
    }

    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
};

SoundPlayer &soundPlayer()
{
    static SoundPlayer player;
    return player;
}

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

} // namespace

bool bindStandInNativeFunctions(native::Functions &functions, std::string &)
{
    functions.playSoundW = [](const char16_t *sound, std::intptr_t, std::uint32_t flags) {
        if (!sound || !(flags & kSoundAsync))
            return 0;
        const auto pcm = readPcmWav(QString::fromUtf16(sound));
        return pcm && soundPlayer().play(*pcm) ? 1 : 0;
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
    functions.localAlloc = [](std::uint32_t, std::size_t bytes) { return std::malloc(bytes); };
    functions.localFree = [](void *memory) -> void * {
        std::free(memory);
        return nullptr;
    };
    functions.showWindow = [](native::Window handle, std::int32_t command) {
        QWindow *window = toWindow(handle);
        if (!window)
            return 0;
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
    return true;
}

} // namespace veyra
