/*
 * Synthesizes each notification sound as mono 16-bit samples at 44100 per second and packs them
 * into an in-memory WAV. wavBytes calls _samples, which takes the id's raw tone from _rawSamples
 * and scales it by the synth's volume; _encodeWav then writes the 44-byte header and the
 * little-endian samples. Every sample passes through toSample, so sums beyond the 16-bit range are
 * clipped rather than wrapped.
 */
#include "desktop/notification_sound_synth.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace veyra {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kRate = 44100.0;

// Nearest integer with halves away from zero, then clamped to 16 bits.
std::int16_t toSample(double value)
{
    // For example 2.5 becomes 3, -2.5 becomes -3, and 40000.2 clips to 32767.
    const double rounded = std::round(value);
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

int sampleCount(double milliseconds)
{
    return static_cast<int>(std::round(milliseconds * kRate / 1000.0));
}

void appendSilence(NotificationSoundSynth::Samples &samples, int count)
{
    samples.insert(samples.end(), count, 0);
}

struct Partial
{
    double ratio;
    double weight;
};

// Σ weight·sin(((2π·f)·ratio)·t) under the envelope, times the amplitude.
template<typename Envelope>
NotificationSoundSynth::Samples partials(int count, double frequency,
    std::initializer_list<Partial> parts, double amplitude, Envelope envelope)
{
    NotificationSoundSynth::Samples samples;
    samples.reserve(count);
    // The frequency becomes angular speed once, and each partial multiplies it by its ratio before
    // t. That grouping fixes the floating-point rounding of every sample.
    const double base = kTwoPi * frequency;
    for (int i = 0; i < count; ++i) {
        const double t = i / kRate;
        double sum = 0.0;
        for (const Partial &p : parts)
            sum += p.weight * std::sin((base * p.ratio) * t);
        samples.push_back(toSample(envelope(t) * sum * amplitude));
    }
    return samples;
}

void writeInt16(QByteArray &bytes, qsizetype at, std::int16_t value)
{
    qToLittleEndian<std::int16_t>(value, bytes.data() + at);
}

void writeInt32(QByteArray &bytes, qsizetype at, std::int32_t value)
{
    qToLittleEndian<std::int32_t>(value, bytes.data() + at);
}

} // namespace

NotificationSoundSynth::Samples NotificationSoundSynth::_toneBeep(
    double frequency, int milliseconds, bool sharp)
{
    const int n = sampleCount(milliseconds);
    const double w = frequency * kTwoPi;
    Samples samples;
    samples.reserve(n);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // The sharp envelope starts at full strength and falls fast. The soft one rises linearly
        // to 1 over the first 1/30 s, about 33 ms, under a slow decay.
        const double envelope
            = sharp ? std::exp(-20 * t) : std::min(30 * t, 1.0) * std::exp(-4 * t);
        samples.push_back(toSample(envelope
            * (std::sin(w * t) + 0.2 * std::sin(2 * w * t) + 0.08 * std::sin(3 * w * t)) * 28000));
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneAscend(
    const QList<double> &frequencies, int noteMilliseconds)
{
    const int n = sampleCount(noteMilliseconds);
    const double d = noteMilliseconds / 1000.0;
    const int silence = sampleCount(25); // 1102.5 samples, the half rounded up
    Samples samples;
    for (const double frequency : frequencies) {
        const double w = kTwoPi * frequency;
        for (int i = 0; i < n; ++i) {
            const double t = i / kRate;
            // The half-sine window goes from 0 up to 1 and back over the note, since t stays below
            // d within its n samples; a 70 ms note is 3087 samples.
            samples.push_back(toSample(std::sin(kPi * std::min(t, d) / d) * std::exp(-3 * t)
                * (std::sin(w * t) + 0.3 * std::sin(2 * w * t)) * 26000));
        }
        appendSilence(samples, silence);
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneDingDong(
    const QList<double> &frequencies)
{
    Samples samples;
    for (const double frequency : frequencies) {
        const double w = kTwoPi * frequency;
        for (int i = 0; i < 5292; ++i) {
            const double t = i / kRate;
            samples.push_back(toSample(std::exp(-5 * t)
                * (std::sin(w * t) + 0.25 * std::sin(2 * w * t) + 0.1 * std::sin(3 * w * t))
                * 28000));
        }
        // Each note is 5292 samples (120 ms). The 1764-sample (40 ms) gap is left out after any
        // note whose frequency equals the last one, so for {1000, 1400} only the first note gets
        // it.
        if (frequency != frequencies.last())
            appendSilence(samples, 1764);
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneChime(const QList<double> &frequencies)
{
    Samples samples;
    for (const double frequency : frequencies) {
        const double w = kTwoPi * frequency;
        // Notes last 6615 samples (150 ms) with 1323-sample (30 ms) gaps, and the partials at 2.5,
        // 4.8 and 6.5 times the frequency are not whole multiples.
        for (int i = 0; i < 6615; ++i) {
            const double t = i / kRate;
            samples.push_back(toSample(std::exp(-1.8 * t)
                * (std::sin(w * t) + 0.45 * std::sin(2.5 * w * t) + 0.18 * std::sin(4.8 * w * t)
                    + 0.07 * std::sin(6.5 * w * t))
                * 22000));
        }
        appendSilence(samples, 1323);
    }
    // The list needs at least one frequency. After the notes, the last frequency rings again for
    // 17640 samples (400 ms) at a lower amplitude.
    const double w = kTwoPi * frequencies.last();
    for (int i = 0; i < 17640; ++i) {
        const double t = i / kRate;
        samples.push_back(toSample(std::exp(-3 * t)
            * (std::sin(w * t) + 0.3 * std::sin(2.5 * w * t) + 0.1 * std::sin(4.8 * w * t))
            * 18000));
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneBuzz()
{
    const double w1 = kTwoPi * 220;
    const double w2 = kTwoPi * 440;
    const double w3 = kTwoPi * 660;
    const double vibrato = kTwoPi * 12;
    Samples samples;
    samples.reserve(11025);
    for (int i = 0; i < 11025; ++i) {
        const double t = i / kRate;
        // Scales every partial's phase term by 1 ± 0.06, twelve times a second, across 11025
        // samples (250 ms).
        const double v = 1 + 0.06 * std::sin(vibrato * t);
        samples.push_back(toSample(std::exp(-3 * t)
            * (std::sin((v * w1) * t) + 0.3 * std::sin((v * w2) * t) + 0.1 * std::sin((v * w3) * t))
            * 24000));
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneBell()
{
    // 15435 samples is 350 ms of a 988 Hz tone, with partial ratios that are not whole multiples.
    return partials(15435, 988,
        { { 1, 1 }, { 1.19, 0.65 }, { 2.2, 0.3 }, { 3.3, 0.12 }, { 5.0, 0.05 } }, 23000,
        [](double t) { return std::exp(-2.5 * t); });
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneXylophone()
{
    // The envelope reaches 1 after 5 ms (200·t = 1 at t = 0.005) and then decays; only odd
    // multiples of 880 are mixed.
    return partials(11025, 880, { { 1, 1 }, { 3, 0.6 }, { 5, 0.25 }, { 7, 0.1 } }, 24000,
        [](double t) { return std::exp(-6.5 * t) * std::min(200 * t, 1.0); });
}

NotificationSoundSynth::Samples NotificationSoundSynth::_tonePiano()
{
    return partials(17640, 523,
        { { 1, 1 }, { 2, 0.5 }, { 3, 0.25 }, { 4, 0.12 }, { 5, 0.05 }, { 4.1, 0.03 } }, 24000,
        [](double t) { return std::exp(-3.5 * t); });
}

NotificationSoundSynth::Samples NotificationSoundSynth::_toneEcho()
{
    constexpr int kBase = 5292;
    const double w1 = kTwoPi * 880;
    const double w2 = (kTwoPi * 880) * 2.01;
    Samples base;
    base.reserve(kBase);
    for (int i = 0; i < kBase; ++i) {
        const double t = i / kRate;
        base.push_back(
            toSample(std::exp(-8 * t) * (std::sin(w1 * t) + 0.35 * std::sin(w2 * t)) * 24000));
    }
    // Holds the tone and four repeats, each kBase samples after the one before. The repeat slots
    // start as zeros, so each ends up holding only its scaled copy.
    Samples samples(kBase + 4 * kBase, 0);
    std::copy(base.begin(), base.end(), samples.begin());
    for (int k = 1; k <= 4; ++k) {
        // pow, not repeated products: the fourth factor differs in its last bit.
        const double factor = std::pow(0.35, k);
        for (int j = 0; j < kBase; ++j) {
            std::int16_t &at = samples[k * kBase + j];
            // With factor 0.35^k, a base sample of 10000 becomes 3500, 1225, 429 and 150 in the
            // four repeats.
            at = toSample(at + std::round(base[j] * factor));
        }
    }
    return samples;
}

NotificationSoundSynth::Samples NotificationSoundSynth::_rawSamples(const QString &id)
{
    if (id == QLatin1String("crisp"))
        return _toneBeep(1600, 100, true);
    if (id == QLatin1String("soft"))
        return _toneBeep(800, 280, false);
    if (id == QLatin1String("bright"))
        return _toneAscend({ 1000, 1300, 1600 }, 70);
    if (id == QLatin1String("melodic"))
        return _toneAscend({ 523, 659, 784, 1047 }, 100);
    if (id == QLatin1String("short"))
        return _toneBeep(2000, 50, true);
    if (id == QLatin1String("echo"))
        return _toneEcho();
    if (id == QLatin1String("piano"))
        return _tonePiano();
    if (id == QLatin1String("xylophone"))
        return _toneXylophone();
    if (id == QLatin1String("bell"))
        return _toneBell();
    if (id == QLatin1String("buzz"))
        return _toneBuzz();
    if (id == QLatin1String("chime"))
        return _toneChime({ 523, 659, 784 });
    // Any other id, "default" included, gets the two-note ding-dong.
    return _toneDingDong({ 1000, 1400 });
}

NotificationSoundSynth::Samples NotificationSoundSynth::_samples(const QString &id) const
{
    Samples samples = _rawSamples(id);
    // At 0.999 or more the samples stay unscaled, and at 0 or below they are all zero. Otherwise
    // each is scaled and rounded, so 20000 at 0.5 becomes 10000.
    if (volume >= 0.999)
        return samples;
    if (volume <= 0) {
        std::fill(samples.begin(), samples.end(), 0);
        return samples;
    }
    for (std::int16_t &sample : samples)
        sample = toSample(sample * volume);
    return samples;
}

QByteArray NotificationSoundSynth::_encodeWav(const Samples &samples)
{
    // Two bytes per sample: 4410 samples give 8820 data bytes, an 8864-byte file and 8856 in the
    // RIFF size field.
    const auto dataBytes = static_cast<std::int32_t>(2 * samples.size());
    QByteArray bytes(44 + dataBytes, '\0');
    bytes.replace(0, 4, "RIFF");
    writeInt32(bytes, 4, 36 + dataBytes);
    bytes.replace(8, 4, "WAVE");
    bytes.replace(12, 4, "fmt ");
    // The format chunk is 16 bytes long, with format 1 (PCM), one channel, the sample rate and a
    // byte rate of two bytes per frame. Block alignment is 2 and there are 16 bits per sample.
    writeInt32(bytes, 16, 16);
    writeInt16(bytes, 20, 1);
    writeInt16(bytes, 22, 1);
    writeInt32(bytes, 24, kSampleRate);
    writeInt32(bytes, 28, kSampleRate * 2);
    writeInt16(bytes, 32, 2);
    writeInt16(bytes, 34, 16);
    bytes.replace(36, 4, "data");
    writeInt32(bytes, 40, dataBytes);
    for (size_t i = 0; i < samples.size(); ++i)
        writeInt16(bytes, 44 + 2 * qsizetype(i), samples[i]);
    return bytes;
}

QByteArray NotificationSoundSynth::wavBytes(const QString &id) const
{
    return _encodeWav(_samples(id));
}

} // namespace veyra
