/*
 * Wires together the voice notes of one chat screen. The constructor builds the recorder, which
 * sends through the store's outbox and asks the screen for the chat and peer ids. It also builds
 * the player, whose voice cache is keyed by the current account id. It routes the composer's
 * talk-button press, move, release and cancel to the recorder, and pushes each player state change
 * to the screen. When the screen reports that a message's media opened, an audio message plays.
 * Recorder state changes redraw the overlay and the talk button, and an event filter keeps the
 * visible overlay placed when the screen resizes.
 */
#include "screens/chat/voice/voice_notes.h"

#include "providers/account_state.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/composer/composer.h"
#include "screens/chat/voice/voice_record_overlay.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/store_access.h"
#include "screens/root/system_services.h"
#include "utils/clock.h"
#include "utils/err.h"

#include <QEvent>

namespace veyra {

VoiceNotes::VoiceNotes(ChatScreen *screen, Composer *composer, const ScreenContext &context)
    : QObject(screen)
    , m_screen(screen)
    , m_composer(composer)
    , m_overlay(new VoiceRecordOverlay(screen))
{
    // Left empty when there is no current user, so the voice cache then gets an empty account id.
    QString accountId;
    if (const auto &user = context.store->account->currentUser())
        accountId = user->id;
    m_recorder = new VoiceRecorderController(
        screen, *context.store->outbox(), *context.program->clock, *context.system, [screen] {
            return VoiceTarget { screen->chat().chatId(), screen->chat().toUserId() };
        });
    m_player = new VoicePlayerController(screen,
        std::make_unique<VoiceCache>(context.system->voiceCache, accountId),
        context.system->createAudioPlayer, *context.media->addresses);

    m_overlay->hide();
    // The composer's talk button reports offsets from where it was pressed.
    connect(composer, &Composer::talkPressed, m_recorder,
        [this] { m_recorder->onPointerDown(QPointF()); });
    connect(composer, &Composer::talkMoved, m_recorder,
        [this](QPoint offset) { m_recorder->_onVoicePointerMove(QPointF(offset)); });
    connect(composer, &Composer::talkReleased, m_recorder, [this](QPoint offset) {
        // The release's offset is first applied as a last move, so onPointerUp works from where
        // the finger let go.
        m_recorder->_onVoicePointerMove(QPointF(offset));
        m_recorder->onPointerUp();
    });
    connect(
        composer, &Composer::talkCancelled, m_recorder, &VoiceRecorderController::onPointerCancel);
    connect(m_player, &VoicePlayerController::playStateChanged, this,
        [this] { m_screen->setVoicePlayState(m_player->playState()); });
    connect(m_recorder, &VoiceRecorderController::stateChanged, this, &VoiceNotes::showRecording);
    connect(screen, &ChatScreen::mediaOpened, this, [this](const QString &messageId) {
        // Looks the message up by id. The loop stops at the first matching id whatever its type,
        // and only an audio message plays.
        for (const MessageModel &message : m_screen->chat().messages()) {
            if (message.id == messageId) {
                if (message.contentType == QStringLiteral("audio"))
                    play(message);
                return;
            }
        }
    });
    // The filter lets placeOverlay follow screen resizes; see eventFilter.
    screen->installEventFilter(this);
}

void VoiceNotes::play(const MessageModel &message)
{
    startDetached(m_player->_playAudio(message), QStringLiteral("ChatScreen._playAudio"));
}

void VoiceNotes::showRecording()
{
    // Runs on each recorder state change: while recording, the overlay shows the recorder's
    // levels, seconds and slide action; otherwise both the overlay and the talk look are cleared.
    const VoiceRecorderController &recorder = *m_recorder;
    if (recorder.isRecording())
        showRecordingState(recorder.levels(), recorder.recordSeconds(), recorder.slideAction());
    else
        hideRecordingState();
}

void VoiceNotes::showRecordingState(
    const QList<double> &levels, int seconds, VoiceSlideAction action)
{
    m_composer->setTalkState(true, action);
    m_overlay->setState(levels, seconds, VoiceRecorderController::kMaxSeconds, action);
    // setState comes first because the overlay's size hint depends on the action it has just
    // stored.
    placeOverlay();
    m_overlay->show();
    // Raised so the overlay stays above its sibling widgets on the screen.
    m_overlay->raise();
}

void VoiceNotes::hideRecordingState()
{
    m_composer->setTalkState(false, VoiceSlideAction::none);
    m_overlay->hide();
}

void VoiceNotes::placeOverlay()
{
    // Centred across the screen with its bottom kOverlayBottom above the screen's bottom edge. For
    // example, a 400×700 screen and a 220×150 hint give x = 90 and y = 700 − 96 − 150 = 454.
    const QSize size = m_overlay->sizeHint();
    m_overlay->setGeometry((m_screen->width() - size.width()) / 2,
        m_screen->height() - kOverlayBottom - size.height(), size.width(), size.height());
}

bool VoiceNotes::eventFilter(QObject *watched, QEvent *event)
{
    // Only the screen's resizes matter, and only while the overlay is visible; a hidden overlay is
    // placed when it is next shown. The event is always passed on.
    if (watched == m_screen && event->type() == QEvent::Resize && m_overlay->isVisible())
        placeOverlay();
    return QObject::eventFilter(watched, event);
}

} // namespace veyra
