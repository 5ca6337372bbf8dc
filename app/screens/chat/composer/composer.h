#pragma once

#include "chat_appearance/chat_appearance.h"
#include "screens/chat/composer/plus_panel.h"
#include "screens/chat/voice/voice_slide.h"
#include "widgets/multi_line_field.h"

#include <QPoint>
#include <QWidget>

class QAbstractButton;

namespace veyra {

class EmojiPicker;

// The bar at the bottom of a chat: the voice toggle, the message field (or the hold-to-talk
// button in voice mode), the emoji toggle and the send button or the plus toggle, with the emoji
// or plus panel under them. It keeps what only the bar needs (which panel is open, voice mode,
// whether a send runs); what is sent and the draft are the chat screen's.
class Composer : public QWidget
{
    Q_OBJECT

public:
    enum class Panel
    {
        None,
        Emoji,
        Plus,
    };

    static constexpr int kMaxWidth = 720;
    static constexpr int kButton = 44;
    static constexpr int kTalkHeight = 42;
    static constexpr int kIcon = 24;
    static constexpr int kSendCircle = 38;
    static constexpr int kMinLines = 1;
    static constexpr int kMaxLines = 5;

    explicit Composer(QWidget *parent = nullptr);

    VeyPlainTextEdit *field() const { return m_field; }
    EmojiPicker *emojiPicker() const { return m_emoji; }
    PlusPanel *plusPanel() const { return m_plus; }
    // The button that replaces the field in voice mode; its press, moves and release come as
    // the talk signals.
    QAbstractButton *talkButton() const;

    Panel panel() const { return m_panel; }
    void setPanel(Panel panel);
    void togglePanel(Panel panel);
    bool isVoiceMode() const { return m_voiceMode; }
    void toggleVoiceMode();
    // What the talk button shows: idle, or recording with what a release would do.
    void setTalkState(bool recording, VoiceSlideAction action);
    bool isSending() const { return m_sending; }
    void setSending(bool sending);
    // Whether the input holds more than white space: the send button shows instead of plus.
    bool hasText() const;

    // Replaces the text and puts the caret at `caret`, without taking it for an edit of the
    // user's: nobody listening to the field hears of it.
    void setText(const QString &text, int caret);
    // Puts the emoji in at the selection's base, or at the end without a valid selection; a
    // selected range stays. The caret goes right after the emoji.
    void insertEmoji(const QString &emoji);

    void setColors(const ChatSurfaceColors &colors);

Q_SIGNALS:
    // The send button was pressed while no send runs.
    void sendRequested();
    // The user changed the text (not the composer inserting an emoji).
    void edited();
    void plusChosen(veyra::PlusAction action);
    void voiceModeChanged(bool voiceMode);
    // The talk button: pressed, the pointer moved by an offset since the press (x to the right,
    // y downward), released at an offset.
    void talkPressed();
    void talkMoved(QPoint offset);
    void talkReleased(QPoint offset);
    void talkCancelled();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class IconButton;
    class SendButton;
    class TalkButton;

    void updateRow();
    void fitFieldHeight();

    ChatSurfaceColors m_colors;
    QWidget *m_inner;
    IconButton *m_voiceToggle;
    VeyPlainTextEdit *m_field;
    TalkButton *m_talk;
    IconButton *m_emojiToggle;
    SendButton *m_send;
    IconButton *m_plusToggle;
    EmojiPicker *m_emoji;
    PlusPanel *m_plus;
    Panel m_panel = Panel::None;
    bool m_voiceMode = false;
    bool m_sending = false;
    bool m_ownChange = false;
};

} // namespace veyra
