#pragma once

#include "screens/chat/voice_player_controller.h"
#include "screens/chat/voice_recorder_controller.h"

#include <QObject>

namespace veyra {

class ChatScreen;
struct ScreenContext;
class VoiceHoldButton;
class VoiceRecordOverlay;

// Anything left empty is the program's own.
struct VoiceNotesServices
{
    VoiceRecorderServices recorder;
    VoicePlayerController::PlayerFactory createPlayer;
    std::optional<VoiceCache::Settings> cache;
};

// The voice notes of one chat screen: the talk button (for the composer to place), the
// recording overlay above the composer, the recorder and the player. The screen owns it.
class VoiceNotes : public QObject
{
    Q_OBJECT

public:
    // `composer` is the widget the overlay floats above.
    VoiceNotes(ChatScreen *screen, QWidget *composer, const ScreenContext &context,
        VoiceNotesServices services);

    VoiceHoldButton *holdToTalkButton() const { return m_button; }
    VoiceRecordOverlay *overlay() const { return m_overlay; }
    VoiceRecorderController &recorder() const { return *m_recorder; }
    VoicePlayerController &player() const { return *m_player; }
    const VoicePlayState &playState() const { return *m_player; }

    // A tap on the voice body of a message.
    void play(const MessageModel &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecording();
    void placeOverlay();

    ChatScreen *m_screen;
    QWidget *m_composer;
    VoiceHoldButton *m_button;
    VoiceRecordOverlay *m_overlay;
    VoiceRecorderController *m_recorder;
    VoicePlayerController *m_player;
};

} // namespace veyra
