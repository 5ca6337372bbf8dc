#pragma once

#include "engine/engine_export.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace veyra::engine {

// What a recording is encoded as; the defaults are AAC-LC at 128 kbit/s, 44.1 kHz, stereo.
struct RecordingConfig
{
    int bitRate = 128000;
    int sampleRate = 44100;
    int channels = 2;
};

// One recording at a time into an MPEG-4 audio file.
class VEYRA_ENGINE_EXPORT AudioRecorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether an input device is there to record from.
    virtual bool hasInputDevice() const = 0;
    // Starts recording into the file; throws std::runtime_error when it cannot start.
    virtual void start(const QString &filePath, RecordingConfig config) = 0;
    // Completes when the file is written: its path, or none when nothing was recorded.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Stops and deletes the file.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;

Q_SIGNALS:
    // The input level while recording, in dBFS (0 is full scale, silence about -160), about
    // ten times a second.
    void amplitudeChanged(double currentDb);
    void errorOccurred(const QString &error);
};

class VEYRA_ENGINE_EXPORT AudioRecordingPlugin : public QObject
{
    Q_OBJECT

public:
    static QString pluginName() { return QStringLiteral("audio_recording"); }

    using QObject::QObject;

    virtual std::unique_ptr<AudioRecorder> createRecorder() = 0;
};

} // namespace veyra::engine
