/*
 * Drives one audio player for the voice messages of a chat. A tap on the message already in the
 * player restarts, pauses or resumes it, as decideTap picks. Any other tap bumps m_playGeneration,
 * marks the message as loading, waits for the voice cache to give a local file, then sets that
 * file as the source and plays it. player() creates the player on first need, and its handlers
 * keep m_isPlaying, m_completed and the played set in step. Every wait and every failure is
 * checked against the generation and isShown, so only the newest request changes state or shows a
 * notice. playState bundles the fields for the bubbles.
 */
#include "screens/chat/voice/voice_player_controller.h"

#include "engine/plugins/audio_playback_plugin.h"
#include "services/media_token_service.h"
#include "utils/debug_log.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "utils/redact.h"
#include "widgets/notice_host.h"
#include "widgets/still_shown.h"

#include <QUrl>

#include <stdexcept>

namespace veyra {

// A finished clip, or one within kRestartMarginMs of its end, restarts. For example, a 10000 ms
// duration at position 9900 restarts, since 9900 ≥ 9850. An unknown or zero duration skips that
// test, so the tap only toggles between pause and resume.
VoicePlayerController::Tap VoicePlayerController::decideTap(
    bool completed, std::optional<qint64> durationMs, qint64 positionMs, bool playing)
{
    if (completed)
        return Tap::restart;
    if (durationMs && *durationMs > 0 && positionMs >= *durationMs - kRestartMarginMs)
        return Tap::restart;
    return playing ? Tap::pause : Tap::resume;
}

VoicePlayerController::VoicePlayerController(QWidget *screen, std::unique_ptr<VoiceCache> cache,
    PlayerFactory createPlayer, const MediaTokenService &addresses)
    : QObject(screen)
    , m_screen(screen)
    , m_cache(std::move(cache))
    , m_createPlayer(std::move(createPlayer))
    , m_addresses(addresses)
{ }

VoicePlayerController::~VoicePlayerController() = default;

bool VoicePlayerController::isShown() const
{
    // False once the screen widget is destroyed (the QPointer clears) or StillShown reports it no
    // longer placed.
    return m_screen && StillShown::isStillPlaced(m_screen);
}

bool VoicePlayerController::isVoicePlaying(const QString &messageId) const
{
    return m_isPlaying && m_playingMessageId == messageId;
}

bool VoicePlayerController::isVoicePlayed(const QString &messageId) const
{
    return m_playedVoiceIds.contains(messageId);
}

bool VoicePlayerController::isVoiceLoading(const QString &messageId) const
{
    return m_voiceLoadingId == messageId;
}

engine::AudioPlayer &VoicePlayerController::player()
{
    if (m_player)
        return *m_player;
    // The player is built at most once, since later calls return early, so the connections below
    // are never doubled. The factory may throw, and every caller catches it.
    m_player = m_createPlayer();
    connect(m_player.get(), &engine::AudioPlayer::stateChanged, this,
        [this](engine::PlaybackState state) {
            // A Playing state after completion is not shown as playing, so a late state report
            // cannot undo the finished look.
            m_isPlaying = state == engine::PlaybackState::Playing && !m_completed;
            Q_EMIT playStateChanged();
        });
    connect(m_player.get(), &engine::AudioPlayer::completed, this, [this] {
        m_completed = true;
        m_isPlaying = false;
        // The message joins the played set for its bubble; the set only grows while the controller
        // lives.
        if (m_playingMessageId)
            m_playedVoiceIds.insert(*m_playingMessageId);
        Q_EMIT playStateChanged();
    });
    connect(
        m_player.get(), &engine::AudioPlayer::errorOccurred, this, [this](const QString &error) {
            // Errors that arrive while no message is in the player are dropped; the current
            // generation is passed so that failed accepts them.
            if (m_playingMessageId)
                failed(m_playGeneration, error);
        });
    return *m_player;
}

QCoro::Task<> VoicePlayerController::_playAudio(MessageModel message)
{
    // A message without a media key cannot play and returns at once.
    const QString key = message.mediaUrl.value_or(QString());
    if (key.isEmpty())
        co_return;
    const QString url = m_addresses.mediaUrl(key);
    const QString id = message.id;
    // A second tap while the same message loads is ignored, so a message is never fetched twice at
    // once.
    if (m_voiceLoadingId == id)
        co_return;

    // The same message with an existing player: the tap acts on what is loaded instead of loading
    // it again.
    if (m_playingMessageId == id && m_player) {
        // Captured before player() so that a throw is reported against this tap's generation.
        const int generation = m_playGeneration;
        try {
            engine::AudioPlayer &loaded = player();
            switch (decideTap(m_completed, loaded.durationMs(), loaded.positionMs(), m_isPlaying)) {
            case Tap::restart:
                // Cleared before the seek so the next Playing state counts as playing again.
                m_completed = false;
                loaded.seek(0);
                loaded.play();
                break;
            case Tap::pause:
                loaded.pause();
                break;
            case Tap::resume:
                loaded.play();
                break;
            }
        } catch (const std::exception &error) {
            failed(generation, exceptionText(error));
        }
        co_return;
    }

    // Bumping the generation makes the result and any error of every earlier wait be ignored.
    const int generation = ++m_playGeneration;
    m_playingMessageId = id;
    m_voiceLoadingId = id;
    m_isPlaying = false;
    Q_EMIT playStateChanged();
    // The coroutine can outlive the controller across the wait; self tells whether the controller
    // still exists.
    QPointer self(this);
    try {
        VoiceCache &cache = *m_cache;
        QCoro::Task<std::optional<QString>> caching = cache._cacheVoice(key, url);
        const std::optional<QString> path = co_await std::move(caching);
        // Stops when the controller is gone, the screen is not shown, or a newer tap has taken
        // over.
        if (!self || !isShown() || generation != m_playGeneration)
            co_return;
        // A missing or empty path becomes an exception so it takes the same failure path as a
        // thrown error.
        if (!path || path->isEmpty())
            throw std::runtime_error("语音缓存不可用");
        engine::AudioPlayer &loaded = player();
        m_completed = false;
        loaded.setSource(QUrl::fromLocalFile(*path));
        // Loading ends once the source is set, and the bubble is updated before playback starts.
        m_voiceLoadingId.reset();
        Q_EMIT playStateChanged();
        loaded.play();
    } catch (const std::exception &error) {
        // failed itself drops stale generations, so only the controller's existence needs checking
        // here.
        if (self)
            failed(generation, exceptionText(error));
    }
}

void VoicePlayerController::failed(int generation, const QString &description)
{
    // Stale requests, and any request while the screen is hidden, fail silently.
    if (generation != m_playGeneration || !isShown())
        return;
    m_isPlaying = false;
    m_playingMessageId.reset();
    m_voiceLoadingId.reset();
    Q_EMIT playStateChanged();
    if (NoticeHost *notices = NoticeHost::of(m_screen))
        notices->showNotice(QStringLiteral("语音播放失败：") + redactUrlQueries(description));
}

void VoicePlayerController::_prefetchRecentVoiceMessages(const QList<MessageModel> &newestFirst)
{
    if (!isShown())
        return;
    // Counts up to kPrefetchCount audio messages that have a key, including ones whose built
    // address is empty and so are not fetched. For example, with audio at list positions 0, 3, 4,
    // 7, 9 and 11, only the first five are taken.
    int taken = 0;
    for (const MessageModel &message : newestFirst) {
        if (taken >= kPrefetchCount)
            break;
        const QString key = message.mediaUrl.value_or(QString());
        if (message.contentType != QStringLiteral("audio") || key.isEmpty())
            continue;
        ++taken;
        const QString url = m_addresses.mediaUrl(key);
        if (!url.isEmpty())
            startDetached(_prefetchVoice(key, url), QStringLiteral("ChatScreen._prefetchVoice"));
    }
}

QCoro::Task<> VoicePlayerController::_prefetchVoice(QString key, QString url)
{
    // Failures go only to the debug log; a prefetch never shows a notice or changes the play
    // state.
    try {
        VoiceCache &cache = *m_cache;
        QCoro::Task<std::optional<QString>> caching = cache._cacheVoice(key, url);
        co_await std::move(caching);
    } catch (const std::exception &error) {
        debugLog(lcMedia(),
            QStringLiteral("[VoiceCache] 预取失败 key=") + redactUrlQueries(key)
                + QStringLiteral(": ") + exceptionText(error));
    }
}

VoicePlayState VoicePlayerController::playState() const
{
    // Absent ids become empty strings in the snapshot.
    return VoicePlayState { m_playingMessageId.value_or(QString()), m_isPlaying, m_playedVoiceIds,
        m_voiceLoadingId.value_or(QString()) };
}

} // namespace veyra
