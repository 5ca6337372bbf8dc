#pragma once

#include "engine/plugins/audio_recording_plugin.h"

#include <QAudioInput>
#include <QMediaCaptureSession>
#include <QMediaRecorder>
#include <QTimer>

#include <memory>

class QAudioSource;
class QIODevice;

namespace veyra::host {

// Records with Qt Multimedia. The recorder reports no input level, so a second reader of the same
// device measures the peak of each tenth of a second.
class QtAudioRecorder final : public engine::AudioRecorder
{
    Q_OBJECT

public:
    QtAudioRecorder();
    ~QtAudioRecorder() override;

    bool hasInputDevice() const override;
    void start(const QString &filePath, engine::RecordingConfig config) override;
    QCoro::Task<std::optional<QString>> stop() override;
    void cancel() override;
    bool isRecording() const override;

private:
    void startLevelMeter();
    void stopLevelMeter();
    void readLevel();

    QMediaCaptureSession m_session;
    QAudioInput m_input;
    QMediaRecorder m_recorder;
    QString m_filePath;
    std::unique_ptr<QAudioSource> m_levelSource;
    QIODevice *m_levelDevice = nullptr;
    QTimer m_levelTimer;
    int m_peak = 0;
};

} // namespace veyra::host
