#pragma once

#include "models/message_model.h"
#include "screens/chat/voice/voice_slide.h"
#include "screens/root/system_services.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

class MessageOutbox;
class Clock;
class ClockTimer;
namespace engine {
class AudioRecorder;
}

// The chat a recording goes to, read when it is sent.
struct VoiceTarget
{
    QString chatId;
    std::optional<QString> toUserId;
};

// Hold-to-talk for one chat screen: the pointer of the talk button, the recording with its level
// meter and ticker, the too-short rule, the to-text question, the upload and the audio message.
// At most one recording runs; the first finish (release, cancel, the 60 s limit) wins.
// A recording's file is deleted once its upload succeeded, when it is dropped, and when the
// screen closes while it runs.
class VoiceRecorderController : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSeconds = 60;
    static constexpr int kLevelSlots = 24;

    // `screen` is the page the notices and the dialog belong to; it owns the controller. The
    // recorder, the microphone and the folder of the recordings come from `system`; the voice
    // note goes out through `sender`.
    VoiceRecorderController(QWidget *screen, MessageOutbox &sender, Clock &clock,
        const SystemServices &system, std::function<VoiceTarget()> target);
    ~VoiceRecorderController() override;

    // clamp((dB + 55) / 45, 0, 1).
    static double levelFromDb(double currentDb);

    // The talk button's pointer.
    void onPointerDown(QPointF position);
    void _onVoicePointerMove(QPointF position);
    void onPointerUp();
    void onPointerCancel();

    QCoro::Task<> _startRecording();
    QCoro::Task<> _finishRecording(bool send);
    QCoro::Task<> _finishRecordingToText();
    QCoro::Task<> _sendVoice(QString path, int seconds);
    void _onAmplitude(double currentDb);
    static void _deleteQuietly(const QString &path);
    int _elapsedSeconds() const;

    bool isRecording() const { return m_recording; }
    const QList<double> &levels() const { return m_levels; }
    int recordSeconds() const { return m_recordSeconds; }
    VoiceSlideAction slideAction() const { return m_slideAction; }
    const std::optional<QString> &recordPath() const { return m_recordPath; }

Q_SIGNALS:
    // Something the button or the overlay shows changed.
    void stateChanged();
    // A recording began or ended; no draft is kept meanwhile.
    void recordingChanged(bool recording);
    // The server accepted an audio message.
    void messageSent(const veyra::MessageModel &message);

private:
    struct Stopped
    {
        std::optional<QString> path;
        int seconds = 0;
    };
    // The first steps of every finish: ends the recording state and stops the recorder.
    QCoro::Task<std::optional<Stopped>> stopRecording(bool reportStopFailure);
    void endRecordingState();
    void onTick();
    bool isShown() const;
    void notify(const QString &text) const;

    QPointer<QWidget> m_screen;
    MessageOutbox &m_sender;
    Clock &m_clock;
    SystemServices m_system;
    std::function<VoiceTarget()> m_target;

    std::unique_ptr<engine::AudioRecorder> m_recorder;
    bool m_starting = false;
    bool m_recording = false;
    bool m_holdActive = false;
    std::optional<QPointF> m_holdStart;
    VoiceSlideAction m_slideAction = VoiceSlideAction::none;
    std::optional<QDateTime> m_recordStartedAt;
    std::optional<QString> m_recordPath;
    int m_recordSeconds = 0;
    QList<double> m_levels;
    QMetaObject::Connection m_amplitudeSub;
    std::unique_ptr<ClockTimer> m_recordTicker;
};

} // namespace veyra
