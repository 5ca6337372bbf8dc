/*
 * Turns the talk button's raw pointer events into a voice-note recording and what happens to it. A
 * press starts _startRecording detached, moves update m_slideAction through decideVoiceSlide, and
 * a release or cancel starts one of the finish coroutines. Each finish begins with stopRecording,
 * whose m_recording check lets only the first finish continue. While recording, amplitude signals
 * shift into the m_levels window and a 200 ms ticker updates the seconds and forces a send at
 * kMaxSeconds, with changes announced through stateChanged. Every coroutine holds a QPointer to
 * itself and re-checks it, and isShown, after each await.
 */
#include "screens/chat/voice/voice_recorder_controller.h"

#include "engine/plugins/audio_recording_plugin.h"
#include "services/message_outbox.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/json.h"
#include "widgets/confirm_dialog.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace veyra {

VoiceRecorderController::VoiceRecorderController(QWidget *screen, MessageOutbox &sender,
    Clock &clock, const SystemServices &system, std::function<VoiceTarget()> target)
    : QObject(screen)
    , m_screen(screen)
    , m_sender(sender)
    , m_clock(clock)
    , m_system(system)
    , m_target(std::move(target))
    , m_levels(kLevelSlots, 0.0)
{ }

VoiceRecorderController::~VoiceRecorderController()
{
    // The ticker's callback captures this, so it is stopped before the recorder is cancelled.
    m_recordTicker.reset();
    // A recording nobody can send any more is not left behind.
    if (m_recorder && (m_recording || m_recorder->isRecording()))
        m_recorder->cancel();
}

double VoiceRecorderController::levelFromDb(double currentDb)
{
    // -55 dB and below gives 0, -10 dB and above gives 1, and -32.5 dB gives (22.5 / 45) = 0.5.
    return std::clamp((currentDb + 55.0) / 45.0, 0.0, 1.0);
}

bool VoiceRecorderController::isShown() const
{
    // False once the screen widget is destroyed (the QPointer becomes null) or StillShown no
    // longer reports it placed.
    return m_screen && StillShown::isStillPlaced(m_screen);
}

void VoiceRecorderController::notify(const QString &text) const
{
    // Notices for a screen that is gone are dropped without a word.
    if (!isShown())
        return;
    if (NoticeHost *notices = NoticeHost::of(m_screen))
        notices->showNotice(text);
}

int VoiceRecorderController::_elapsedSeconds() const
{
    // 0 until a recording has actually started.
    if (!m_recordStartedAt)
        return 0;
    // Whole seconds, truncated: 999 ms gives 0, which the finishes treat as too short, and 1999 ms
    // gives 1.
    return int(m_recordStartedAt->msecsTo(m_clock.now()) / 1000);
}

// ---- Pointer ----

void VoiceRecorderController::onPointerDown(QPointF position)
{
    m_holdStart = position;
    // Set before the start is launched, so a start still waiting for permission can later see
    // whether the button was released meanwhile.
    m_holdActive = true;
    startDetached(_startRecording(), QStringLiteral("ChatScreen._startRecording"));
}

void VoiceRecorderController::_onVoicePointerMove(QPointF position)
{
    // Moves before the recording has begun, for example while permission is asked, are ignored, so
    // the action stays none.
    if (!m_holdStart || !m_recording)
        return;
    const VoiceSlideAction action = decideVoiceSlide(position - *m_holdStart);
    // stateChanged is emitted only when the action actually changes, not for every move.
    if (action == m_slideAction)
        return;
    m_slideAction = action;
    Q_EMIT stateChanged();
}

void VoiceRecorderController::onPointerUp()
{
    const VoiceSlideAction action = m_slideAction;
    m_holdStart.reset();
    // Clearing this lets a start still in progress discard its recording as soon as it begins.
    m_holdActive = false;
    // A release before recording began finishes nothing here; the start path handles it.
    if (!m_recording)
        return;
    // cancelUp and cancelLeft finish without sending; none sends.
    if (action == VoiceSlideAction::toText)
        startDetached(
            _finishRecordingToText(), QStringLiteral("ChatScreen._finishRecordingToText"));
    else
        startDetached(
            _finishRecording(!isCancel(action)), QStringLiteral("ChatScreen._finishRecording"));
}

void VoiceRecorderController::onPointerCancel()
{
    m_holdStart.reset();
    m_holdActive = false;
    // Always discards. With nothing recording, stopRecording yields nullopt and this does nothing.
    startDetached(_finishRecording(false), QStringLiteral("ChatScreen._finishRecording"));
}

// ---- Recording ----

QCoro::Task<> VoiceRecorderController::_startRecording()
{
    // Guards against a second press while the first start is still awaiting permission or
    // starting.
    if (m_recording || m_starting)
        co_return;
    QPointer self(this);
    m_starting = true;
    try {
        QCoro::Task<bool> ask = m_system.askMicrophone();
        const bool granted = co_await std::move(ask);
        // The controller may have been destroyed during the await, so no member is touched after
        // this.
        if (!self)
            co_return;
        if (!granted) {
            // m_starting must be cleared on every exit, including the catch below, or every later
            // press would be ignored.
            m_starting = false;
            notify(QStringLiteral("没有麦克风权限，请在系统设置里允许后重试"));
            co_return;
        }
        // The recorder is created once and reused for later recordings; its errors are only
        // reported.
        if (!m_recorder) {
            m_recorder = m_system.createRecorder();
            connect(m_recorder.get(), &engine::AudioRecorder::errorOccurred, this,
                [](const QString &error) {
                    reportError(QStringLiteral("ChatScreen._recorder"), error);
                });
        }
        if (!m_recorder->hasInputDevice())
            throw std::runtime_error("没有找到可用的麦克风");
        const std::optional<QString> folder = m_system.temporaryFolder();
        if (!folder || folder->isEmpty())
            throw std::runtime_error("没有可写入录音的临时文件夹");
        // For example <folder>/veyra_voice_<epoch milliseconds>.m4a.
        const QString path = *folder + QStringLiteral("/veyra_voice_")
            + QString::number(m_clock.now().toMSecsSinceEpoch()) + QStringLiteral(".m4a");
        m_recorder->start(path, engine::RecordingConfig { 128000, 44100, 2 });

        // Taken after start() returns, so elapsed time counts from when the recorder is running.
        m_recordStartedAt = m_clock.now();
        m_recordSeconds = 0;
        // Clears the bars left over from a previous recording.
        std::fill(m_levels.begin(), m_levels.end(), 0.0);
        m_slideAction = VoiceSlideAction::none;
        // The recorder is reused, so the old connection is dropped first; otherwise each amplitude
        // would reach _onAmplitude twice.
        disconnect(m_amplitudeSub);
        m_amplitudeSub = connect(m_recorder.get(), &engine::AudioRecorder::amplitudeChanged, this,
            &VoiceRecorderController::_onAmplitude);
        m_recordTicker = m_clock.repeating(std::chrono::milliseconds(200), [this] { onTick(); });
        m_starting = false;
        // Recording state and path are set only while the screen is shown; the signals drive the
        // button and the overlay.
        if (isShown()) {
            m_recording = true;
            m_recordPath = path;
            Q_EMIT recordingChanged(true);
            Q_EMIT stateChanged();
        }
        // Released while starting: finish at once without sending.
        if (!m_holdActive)
            startDetached(_finishRecording(false), QStringLiteral("ChatScreen._finishRecording"));
    } catch (const std::exception &error) {
        // Reached for a missing microphone, a missing folder, or a failing start().
        if (!self)
            co_return;
        m_starting = false;
        if (isShown()) {
            m_recording = false;
            Q_EMIT recordingChanged(false);
            Q_EMIT stateChanged();
            notify(QStringLiteral("录音启动失败: ") + exceptionText(error));
        }
    }
}

void VoiceRecorderController::_onAmplitude(double currentDb)
{
    if (!isShown() || !m_recording)
        return;
    // A fixed window of kLevelSlots values: the oldest drops out as the newest comes in, so the
    // length stays as constructed.
    m_levels.removeFirst();
    m_levels.append(levelFromDb(currentDb));
    Q_EMIT stateChanged();
}

void VoiceRecorderController::onTick()
{
    if (!isShown() || !m_recording)
        return;
    m_recordSeconds = _elapsedSeconds();
    Q_EMIT stateChanged();
    // At 60 s the recording is sent; a release arriving at the same time finds m_recording already
    // false and does nothing.
    if (m_recordSeconds >= kMaxSeconds)
        startDetached(_finishRecording(true), QStringLiteral("ChatScreen._finishRecording"));
}

// Runs synchronously before stopRecording's first await, so a second finish is refused at once and
// no more ticks or amplitudes arrive.
void VoiceRecorderController::endRecordingState()
{
    m_recording = false;
    m_slideAction = VoiceSlideAction::none;
    Q_EMIT recordingChanged(false);
    Q_EMIT stateChanged();
    m_recordTicker.reset();
    disconnect(m_amplitudeSub);
}

QCoro::Task<std::optional<VoiceRecorderController::Stopped>> VoiceRecorderController::stopRecording(
    bool reportStopFailure)
{
    // The later of two competing finishes gets nullopt here.
    if (!m_recording)
        co_return std::nullopt;
    endRecordingState();
    QPointer self(this);
    // Copied before the await and used when stop() yields no path or throws.
    const std::optional<QString> recorded = m_recordPath;
    std::optional<QString> stopped;
    try {
        QCoro::Task<std::optional<QString>> stop = m_recorder->stop();
        stopped = co_await std::move(stop);
    } catch (...) {
        // Only the to-text finish reports a failed stop; the others continue with the recorded
        // path.
        if (reportStopFailure)
            reportError(
                QStringLiteral("ChatScreen._finishRecordingToText.stop"), std::current_exception());
    }
    Stopped result;
    // The recorder's own path wins over the one chosen at start.
    result.path = stopped ? stopped : recorded;
    if (!self) {
        // The screen closed meanwhile: nobody can send this recording any more.
        if (result.path)
            _deleteQuietly(*result.path);
        co_return std::nullopt;
    }
    // For example, started 4.7 s ago gives 4; without a start time it counts as 1.
    result.seconds = m_recordStartedAt ? _elapsedSeconds() : 1;
    // Cleared so the next recording starts fresh.
    m_recordStartedAt.reset();
    m_recordPath.reset();
    co_return result;
}

QCoro::Task<> VoiceRecorderController::_finishRecording(bool send)
{
    QPointer self(this);
    QCoro::Task<std::optional<Stopped>> stopping = stopRecording(false);
    const std::optional<Stopped> stopped = co_await std::move(stopping);
    // Nothing to do when the controller is gone, another finish won, or no file exists.
    if (!self || !stopped || !stopped->path)
        co_return;
    // A 0.8 s recording gives 0 seconds, so it is deleted and the too-short notice is shown.
    if (send && stopped->seconds >= 1) {
        co_await _sendVoice(*stopped->path, stopped->seconds);
        co_return;
    }
    _deleteQuietly(*stopped->path);
    // Cancelled recordings are dropped silently; only an intended send hears it was too short.
    if (send)
        notify(QStringLiteral("说话时间太短"));
}

QCoro::Task<> VoiceRecorderController::_finishRecordingToText()
{
    QPointer self(this);
    QCoro::Task<std::optional<Stopped>> stopping = stopRecording(true);
    const std::optional<Stopped> stopped = co_await std::move(stopping);
    if (!self || !stopped)
        co_return;
    // The screen left while stopping, so the file cannot be offered any more.
    if (!isShown()) {
        if (stopped->path)
            _deleteQuietly(*stopped->path);
        co_return;
    }
    if (!stopped->path) {
        notify(QStringLiteral("录音保存失败，请重试"));
        co_return;
    }
    const QString path = *stopped->path;
    if (stopped->seconds < 1) {
        _deleteQuietly(path);
        notify(QStringLiteral("说话时间太短"));
        co_return;
    }
    // No speech recognition exists, so the dialog explains this and offers to send the voice note
    // or discard it.
    ConfirmOptions options;
    options.title = QStringLiteral("录音转文字");
    options.text = QStringLiteral("Veyra目前没有接入语音识别（ASR）服务，无法把这段录音转成文字。")
        + QStringLiteral("\n\n")
        + QStringLiteral("要真正可用，需要先给服务端接一个 ASR（云端识别接口，或自建 Whisper）。");
    options.cancelText = QStringLiteral("放弃这段录音");
    options.confirmText = QStringLiteral("仍然发送语音");
    QCoro::Task<std::optional<bool>> asking = ConfirmDialog::ask(m_screen, options);
    const std::optional<bool> answer = co_await std::move(asking);
    // Checked again after the dialog, since the screen may have closed while it was open.
    if (!self || !isShown()) {
        _deleteQuietly(path);
        co_return;
    }
    // A dismissed dialog (nullopt) counts as discarding.
    if (answer.value_or(false))
        co_await _sendVoice(path, stopped->seconds);
    else
        _deleteQuietly(path);
}

QCoro::Task<> VoiceRecorderController::_sendVoice(QString path, int seconds)
{
    if (!isShown())
        co_return;
    QPointer self(this);
    // The target is read at send time, not at record time.
    const VoiceTarget target = m_target();
    OutgoingMessage message;
    message.chatId = target.chatId;
    message.contentType = QStringLiteral("audio");
    message.fields.toUserId = target.toUserId;
    message.fields.audioDurationSeconds = seconds;
    message.uploadPath = path;
    QCoro::Task<SendOutcome> sending = m_sender.send(std::move(message));
    const SendOutcome outcome = co_await std::move(sending);
    // The server holds the recording now; the local copy is not needed again.
    if (outcome.uploaded)
        _deleteQuietly(path);
    if (!self)
        co_return;
    // A returned message means the server accepted it; the signal goes out only while the screen
    // is shown.
    if (outcome.message) {
        if (isShown())
            Q_EMIT messageSent(*outcome.message);
        co_return;
    }
    // The fallback text depends on whether the upload got through before the send failed.
    notify(outcome.failureOr(
        outcome.uploaded ? QStringLiteral("发送失败，请重试") : QStringLiteral("语音上传失败")));
}

void VoiceRecorderController::_deleteQuietly(const QString &path)
{
    QFile file(path);
    // A missing file is not an error; only a failed removal is reported.
    if (file.exists() && !file.remove())
        reportError(QStringLiteral("ChatScreen._deleteQuietly"), file.errorString());
}

} // namespace veyra
