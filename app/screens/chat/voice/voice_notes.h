#pragma once

#include "screens/chat/voice/voice_player_controller.h"
#include "screens/chat/voice/voice_recorder_controller.h"

#include <QObject>

namespace veyra {

class ChatScreen;
struct ScreenContext;
class Composer;
class VoiceRecordOverlay;

// The voice notes of one chat screen: the recording overlay over the messages, the talk
// button's recording look, the recorder and the player. The screen owns it.
class VoiceNotes : public QObject
{
    Q_OBJECT

public:
    // The composer's talk button records; the overlay floats above the composer. The recorder,
    // the player and the voice cache are the context's.
    VoiceNotes(ChatScreen *screen, Composer *composer, const ScreenContext &context);

    VoiceRecordOverlay *overlay() const { return m_overlay; }
    VoiceRecorderController &recorder() const { return *m_recorder; }
    VoicePlayerController &player() const { return *m_player; }

    // A tap on the voice body of a message.
    void play(const MessageModel &message);
    // What the overlay and the talk button show while a recording runs, and when it is over.
    void showRecordingState(const QList<double> &levels, int seconds, VoiceSlideAction action);
    void hideRecordingState();

    // The overlay floats this far above the screen's bottom edge, centred.
    static constexpr int kOverlayBottom = 96;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRecording();
    void placeOverlay();

    ChatScreen *m_screen;
    Composer *m_composer;
    VoiceRecordOverlay *m_overlay;
    VoiceRecorderController *m_recorder;
    VoicePlayerController *m_player;
};

} // namespace veyra
