#pragma once

#include <QByteArray>

// A WAV file's PCM content, and what the sound library exports to play one: Qt Multimedia and its
// sound server client live in that library, loaded when the first sound plays, so they stay out
// of the program's start.
namespace veyra {

struct PcmSound
{
    int sampleRate = 0;
    int channels = 0;
    // 8 (unsigned) or 16 (signed, little-endian).
    int bitsPerSample = 0;
    QByteArray samples;
};

// Starts playing the sound without waiting for it, ending the one that plays; false when no
// output device takes its format.
using PlayPcmSoundFunction = bool (*)(const PcmSound &sound);

inline constexpr char kPlayPcmSoundSymbol[] = "veyraPlayPcmSound";

} // namespace veyra
