#pragma once

#include "models/message_model.h"
#include "screens/chat/voice/voice_play_state.h"
#include "services/voice_cache.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace veyra {

class MediaTokenService;

namespace engine {
class AudioPlayer;
}

// Plays the voice messages of one chat screen with one player: a tap loads the message through
// the voice cache and plays it, a tap on the loaded message pauses, resumes or restarts it. Only
// the newest request may change what is shown after a wait, and only its failure is shown.
class VoicePlayerController : public QObject
{
    Q_OBJECT

public:
    // Made at the first tap; throws with a text the user can read when nothing can play here.
    using PlayerFactory = std::function<std::unique_ptr<engine::AudioPlayer>()>;

    static constexpr qint64 kRestartMarginMs = 150;
    static constexpr int kPrefetchCount = 5;

    // What a tap on the message already in the player does.
    enum class Tap
    {
        restart,
        pause,
        resume,
    };
    // `durationMs` is none (or 0) while the player does not know it yet.
    static Tap decideTap(
        bool completed, std::optional<qint64> durationMs, qint64 positionMs, bool playing);

    // `screen` owns the controller; notices go to its window. Voice messages are fetched from
    // the addresses `addresses` builds.
    VoicePlayerController(QWidget *screen, std::unique_ptr<VoiceCache> cache,
        PlayerFactory createPlayer, const MediaTokenService &addresses);
    ~VoicePlayerController() override;

    QCoro::Task<> _playAudio(MessageModel message);
    // The five newest voice messages of a first page (newest first) are fetched ahead.
    void _prefetchRecentVoiceMessages(const QList<MessageModel> &newestFirst);
    QCoro::Task<> _prefetchVoice(QString key, QString url);

    bool isVoicePlaying(const QString &messageId) const;
    bool isVoicePlayed(const QString &messageId) const;
    bool isVoiceLoading(const QString &messageId) const;
    // What the voice bubbles show.
    VoicePlayState playState() const;

    const std::optional<QString> &playingMessageId() const { return m_playingMessageId; }
    const std::optional<QString> &voiceLoadingId() const { return m_voiceLoadingId; }
    bool isPlaying() const { return m_isPlaying; }
    int playGeneration() const { return m_playGeneration; }
    VoiceCache &cache() const { return *m_cache; }

Q_SIGNALS:
    // What a voice bubble shows changed.
    void playStateChanged();

private:
    engine::AudioPlayer &player();
    void failed(int generation, const QString &description);
    bool isShown() const;

    QPointer<QWidget> m_screen;
    std::unique_ptr<VoiceCache> m_cache;
    PlayerFactory m_createPlayer;
    const MediaTokenService &m_addresses;
    std::unique_ptr<engine::AudioPlayer> m_player;
    std::optional<QString> m_playingMessageId;
    int m_playGeneration = 0;
    std::optional<QString> m_voiceLoadingId;
    bool m_isPlaying = false;
    bool m_completed = false;
    QSet<QString> m_playedVoiceIds;
};

} // namespace veyra
