// The sound library (data/sound.so): PCM playback through Qt Multimedia, loaded by the native
// calls stand-in when the first sound plays.

#include "desktop/platform/pcm_sound.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <memory>
#include <type_traits>

namespace {

// One sound at a time, as PlaySound does: a new one ends the one playing.
class SoundPlayer
{
public:
    bool play(const veyra::PcmSound &sound)
    {
        QAudioFormat format;
        format.setSampleRate(sound.sampleRate);
        format.setChannelCount(sound.channels);
        format.setSampleFormat(
            sound.bitsPerSample == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull() || !device.isFormatSupported(format))
            return false;
        stop();
        m_buffer = std::make_unique<QBuffer>();
        m_buffer->setData(sound.samples);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = std::make_unique<QAudioSink>(device, format);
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

} // namespace

extern "C" Q_DECL_EXPORT bool veyraPlayPcmSound(const veyra::PcmSound &sound)
{
    static_assert(std::is_same_v<decltype(&veyraPlayPcmSound), veyra::PlayPcmSoundFunction>);
    static SoundPlayer player;
    return player.play(sound);
}
