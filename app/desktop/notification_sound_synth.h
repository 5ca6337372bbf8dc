#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace veyra {

// Computes the built-in notification sounds from sine waves, envelopes and silences, as complete
// WAV files: 16-bit signed PCM, one channel, 44,100 samples per second, scaled by the volume.
// The order of every floating-point operation is part of the sound: the samples are exact.
class NotificationSoundSynth
{
public:
    explicit NotificationSoundSynth(double volume = 1.0)
        : volume(volume)
    { }

    // Any text gives a sound; ids outside the recipes give the default ding-dong.
    QByteArray wavBytes(const QString &id) const;

    double volume;

    static constexpr int kSampleRate = 44100;

    using Samples = std::vector<std::int16_t>;

    // Full scale, then scaled by the volume.
    static Samples _rawSamples(const QString &id);
    Samples _samples(const QString &id) const;
    static QByteArray _encodeWav(const Samples &samples);

private:
    static Samples _toneBeep(double frequency, int milliseconds, bool sharp);
    static Samples _toneAscend(const QList<double> &frequencies, int noteMilliseconds);
    static Samples _toneDingDong(const QList<double> &frequencies);
    static Samples _toneChime(const QList<double> &frequencies);
    static Samples _toneBuzz();
    static Samples _toneBell();
    static Samples _toneXylophone();
    static Samples _tonePiano();
    static Samples _toneEcho();
};

} // namespace veyra
