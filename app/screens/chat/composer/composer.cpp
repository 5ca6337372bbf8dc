/*
 * Builds the chat's input bar. A row holds a voice/keyboard toggle, either the text field or a
 * hold-to-talk button, an emoji toggle, and either the send button or a plus toggle; an emoji
 * picker and a plus panel sit under the row. m_voiceMode, m_panel and the field's text form the
 * state, and updateRow derives every button's visibility and highlight from them, so each change
 * to that state is followed by a call to it. fitFieldHeight sizes the field to its wrapped lines
 * whenever the text, the width or the colours change. TalkButton turns one left-button hold into
 * the Composer's talk signals as offsets from the press point, and setTalkState feeds the
 * recording's state back for display.
 */
#include "screens/chat/composer/composer.h"

#include "screens/chat/bubbles/chat_colors.h"
#include "screens/chat/composer/emoji_picker.h"
#include "screens/chat/voice/voice_slide.h"
#include "theme/readable_color.h"
#include "widgets/kit_icons.h"
#include "widgets/multi_line_field.h"
#include "widgets/spinner.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace veyra {

namespace {

// Light end of the send button's gradient, which runs into kChatAccent.
const QColor kAccentLight(0x8F, 0xB3, 0xA0);
// Alpha out of 255 for an active icon button's ground: 36/255 is about 14 percent accent.
constexpr int kActiveAlpha = 36;
constexpr int kRowPadding = 6;
constexpr int kRowSpacing = 4;
constexpr int kFieldRadius = 20;
constexpr int kFieldPaddingX = 12;
constexpr int kFieldPaddingY = 6;
constexpr int kSpinner = 18;
const QColor kCancelRed(0xE6, 0x43, 0x40);
// Alpha out of 255 while recording: 31/255 is about 12 percent accent mixed into the field colour.
constexpr int kTalkTintAlpha = 31;
// Pen width of the recording border. paintEvent insets the shape by half of it so the stroke stays
// inside the button.
constexpr double kTalkBorder = 1.5;

} // namespace

// A round 44 × 44 button with one icon; faintly green behind a green icon while active.
class Composer::IconButton : public QAbstractButton
{
public:
    IconButton(KitIcon icon, const QString &name)
        : m_icon(icon)
    {
        setObjectName(name);
        setFixedSize(kButton, kButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    void setKitIcon(KitIcon icon)
    {
        m_icon = icon;
        update();
    }
    void setActive(bool active)
    {
        m_active = active;
        update();
    }
    bool isActive() const { return m_active; }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The ground is drawn only while active, as a circle filling the whole widget.
        if (m_active) {
            QColor ground = kChatAccent;
            ground.setAlpha(kActiveAlpha);
            painter.setPen(Qt::NoPen);
            painter.setBrush(ground);
            painter.drawEllipse(rect());
        }
        // The icon is a kIcon square centred in the button.
        const QRectF icon((width() - kIcon) / 2.0, (height() - kIcon) / 2.0, kIcon, kIcon);
        paintKitIcon(painter, m_icon, icon, m_active ? kChatAccent : m_color);
    }

private:
    KitIcon m_icon;
    bool m_active = false;
    QColor m_color { Qt::black };
};

// A green round button with the send icon; a small white spinner in its place while a send runs.
class Composer::SendButton : public QAbstractButton
{
public:
    SendButton()
        : m_spinner(new Spinner(this))
    {
        setObjectName(QStringLiteral("chatSend"));
        setFixedSize(kButton, kButton);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setToolTip(QStringLiteral("发送"));
        m_spinner->setObjectName(QStringLiteral("chatSendSpinner"));
        m_spinner->setDiameter(kSpinner);
        m_spinner->setColor(Qt::white);
        // The spinner lets presses through to the button underneath.
        m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_spinner->resize(m_spinner->sizeHint());
        m_spinner->move((kButton - m_spinner->width()) / 2, (kButton - m_spinner->height()) / 2);
        m_spinner->hide();
    }

    void setBusy(bool busy)
    {
        m_spinner->setVisible(busy);
        // Busy also disables the button, and Composer's m_sending check separately keeps
        // sendRequested from going out.
        setEnabled(!busy);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The circle is kSendCircle across and centred in the kButton square.
        const QRectF circle((width() - kSendCircle) / 2.0, (height() - kSendCircle) / 2.0,
            kSendCircle, kSendCircle);
        QLinearGradient gradient(circle.topLeft(), circle.bottomRight());
        gradient.setColorAt(0, kAccentLight);
        gradient.setColorAt(1, kChatAccent);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawEllipse(circle);
        if (!m_spinner->isVisible()) {
            // The icon is left out while the spinner shows; otherwise it is drawn at 80 percent of
            // kIcon.
            const double icon = kIcon * 0.8;
            paintKitIcon(painter, KitIcon::Send,
                QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
                Qt::white);
        }
    }

private:
    Spinner *m_spinner;
};

// The field's place in voice mode: its press, moves and release are the recording's. While a
// recording runs it is tinted green-grey and says what a release would do; its border turns red
// when that is cancelling.
class Composer::TalkButton : public QAbstractButton
{
public:
    explicit TalkButton(Composer *composer)
        : m_composer(composer)
    {
        setObjectName(QStringLiteral("chatHoldToTalk"));
        setFixedHeight(kTalkHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
        // Sets the idle text straight away, before any setState call.
        showState();
    }

    void setColors(const QColor &field, const QColor &text)
    {
        m_field = field;
        m_text = text;
        update();
    }

    void setState(bool recording, VoiceSlideAction action)
    {
        m_recording = recording;
        m_action = action;
        showState();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A radius of half the height makes a pill shape.
        const double radius = height() / 2.0;
        QColor ground = m_field;
        QColor text = m_text;
        if (m_recording) {
            ground = blend(m_field, kChatAccent, kTalkTintAlpha);
            // readableOn chooses a text colour that stays legible on the tinted ground.
            text = readableOn(kChatAccent, ground);
            painter.setPen(QPen(isCancel(m_action) ? kCancelRed : kChatAccent, kTalkBorder));
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.setBrush(ground);
        // With the border on, the shape shrinks by kTalkBorder / 2 = 0.75 px on each side, so the
        // 1.5 px stroke, which is centred on the edge, lands fully inside the widget.
        const double inset = m_recording ? kTalkBorder / 2 : 0;
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        QAbstractButton::mousePressEvent(event);
        // The base class handles its pressed state first; only a left press starts a hold.
        if (event->button() != Qt::LeftButton)
            return;
        // Global coordinates, so the offsets sent later are measured from where the press happened
        // rather than from the button.
        m_press = event->globalPosition().toPoint();
        m_held = true;
        Q_EMIT m_composer->talkPressed();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        QAbstractButton::mouseMoveEvent(event);
        // Moves are reported whenever the left button is down. Example: a press at (100, 500)
        // followed by a move to (100, 420) sends (0, -80).
        if (event->buttons() & Qt::LeftButton)
            Q_EMIT m_composer->talkMoved(event->globalPosition().toPoint() - m_press);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QAbstractButton::mouseReleaseEvent(event);
        // m_held makes one hold end in exactly one signal, so a release after a cancel sends
        // nothing.
        if (event->button() == Qt::LeftButton && m_held) {
            m_held = false;
            Q_EMIT m_composer->talkReleased(event->globalPosition().toPoint() - m_press);
        }
    }
    // A hold that ends without a release (the window went to the background, the button went
    // away)
    // is a cancelled one.
    bool event(QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (m_held && (type == QEvent::WindowDeactivate || type == QEvent::Hide)) {
            // Clearing m_held first keeps the release that may still arrive from also sending
            // talkReleased.
            m_held = false;
            Q_EMIT m_composer->talkCancelled();
        }
        return QAbstractButton::event(event);
    }

private:
    void showState()
    {
        // The text depends on both recording and the slide action, and is set again on each
        // setState.
        setText(talkButtonText(m_recording, m_action));
        update();
    }
    // The tint laid over the field, as one opaque colour.
    static QColor blend(const QColor &under, const QColor &over, int alpha)
    {
        // Mixes each channel in the proportion a : 1 − a and returns an opaque colour. Example: an
        // under channel of 1.0, an over channel of 0.2 and alpha 31 give a ≈ 0.122, so 1.0 × 0.878
        // + 0.2 × 0.122 ≈ 0.903.
        const double a = alpha / 255.0;
        return QColor::fromRgbF(under.redF() * (1 - a) + over.redF() * a,
            under.greenF() * (1 - a) + over.greenF() * a,
            under.blueF() * (1 - a) + over.blueF() * a);
    }

    Composer *m_composer;
    QPoint m_press;
    bool m_held = false;
    bool m_recording = false;
    VoiceSlideAction m_action = VoiceSlideAction::none;
    QColor m_field { Qt::lightGray };
    QColor m_text { Qt::gray };
};

Composer::Composer(QWidget *parent)
    : QWidget(parent)
    , m_colors(ChatSurfaceColors::lightSet())
    , m_inner(new QWidget)
    , m_voiceToggle(new IconButton(KitIcon::Microphone, QStringLiteral("chatVoiceToggle")))
    , m_field(new VeyPlainTextEdit)
    , m_talk(new TalkButton(this))
    , m_emojiToggle(new IconButton(KitIcon::Smiley, QStringLiteral("chatEmojiToggle")))
    , m_send(new SendButton)
    , m_plusToggle(new IconButton(KitIcon::Plus, QStringLiteral("chatPlusToggle")))
    , m_emoji(new EmojiPicker)
    , m_plus(new PlusPanel)
{
    setObjectName(QStringLiteral("chatComposer"));
    m_inner->setObjectName(QStringLiteral("chatComposerInner"));
    // On wide windows the row stays at kMaxWidth, centred by the outer layout's stretches.
    m_inner->setMaximumWidth(kMaxWidth);
    m_field->setObjectName(QStringLiteral("chatInput"));
    m_field->setPlaceholderText(QStringLiteral("输入消息..."));
    // Tab moves focus out of the field instead of typing a tab.
    m_field->setTabChangesFocus(true);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_field->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Filtering the viewport catches presses in the text area, which close any open panel (see
    // eventFilter).
    m_field->viewport()->installEventFilter(this);
    m_emojiToggle->setToolTip(QStringLiteral("表情"));
    m_plusToggle->setToolTip(QStringLiteral("更多功能"));
    // Hidden for now; updateRow decides what shows.
    m_talk->hide();
    m_emoji->hide();
    m_plus->hide();

    auto *row = new QHBoxLayout;
    row->setContentsMargins(kRowPadding, kRowPadding, kRowPadding, kRowPadding);
    row->setSpacing(kRowSpacing);
    // Bottom alignment keeps the buttons level with the last line as the field grows taller.
    row->addWidget(m_voiceToggle, 0, Qt::AlignBottom);
    row->addWidget(m_field, 1, Qt::AlignBottom);
    // The field and the talk button share the same stretch slot, and updateRow shows only one of
    // them.
    row->addWidget(m_talk, 1, Qt::AlignBottom);
    row->addWidget(m_emojiToggle, 0, Qt::AlignBottom);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    row->addWidget(m_plusToggle, 0, Qt::AlignBottom);

    auto *inner = new QVBoxLayout(m_inner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addLayout(row);
    inner->addWidget(m_emoji);
    inner->addWidget(m_plus);

    auto *outer = new QHBoxLayout(this);
    // The 1 px top margin leaves the strip where paintEvent draws the border line.
    outer->setContentsMargins(0, 1, 0, 0);
    outer->setSpacing(0);
    outer->addStretch(0);
    outer->addWidget(m_inner, 1);
    outer->addStretch(0);

    connect(m_voiceToggle, &QAbstractButton::clicked, this, &Composer::toggleVoiceMode);
    connect(m_emojiToggle, &QAbstractButton::clicked, this, [this] { togglePanel(Panel::Emoji); });
    connect(m_plusToggle, &QAbstractButton::clicked, this, [this] { togglePanel(Panel::Plus); });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        // A click while m_sending is set is ignored even if the button happens to be enabled.
        if (!m_sending)
            Q_EMIT sendRequested();
    });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        // Every text change refreshes the row for the send/plus swap, but edited goes out only for
        // changes not flagged by m_ownChange.
        updateRow();
        if (!m_ownChange)
            Q_EMIT edited();
    });
    // The lines change with the text, and with the width they wrap at (resizeEvent).
    connect(m_field->document()->documentLayout(),
        &QAbstractTextDocumentLayout::documentSizeChanged, this, &Composer::fitFieldHeight);
    connect(m_emoji, &EmojiPicker::onSelected, this, &Composer::insertEmoji);
    connect(m_plus, &PlusPanel::chosen, this, [this](PlusAction action) {
        // The panel closes before the choice goes out.
        setPanel(Panel::None);
        Q_EMIT plusChosen(action);
    });
    // Applies the light set once, so the field has its sheet and palette before it is first shown.
    setColors(m_colors);
    updateRow();
    fitFieldHeight();
}

QAbstractButton *Composer::talkButton() const
{
    return m_talk;
}

bool Composer::hasText() const
{
    // Whitespace alone counts as no text, so spaces never bring up the send button.
    return !m_field->text().trimmed().isEmpty();
}

void Composer::setPanel(Panel panel)
{
    // Choosing the panel that is already shown changes nothing.
    if (m_panel == panel)
        return;
    m_panel = panel;
    updateRow();
}

void Composer::togglePanel(Panel panel)
{
    // Pressing the toggle of the open panel closes it. Any other toggle replaces the open panel
    // with its own.
    if (m_panel == panel) {
        setPanel(Panel::None);
        return;
    }
    setPanel(panel);
    // Opening a panel takes focus away from the field.
    m_field->clearFocus();
}

void Composer::toggleVoiceMode()
{
    m_voiceMode = !m_voiceMode;
    // Switching mode always closes the panel. m_panel is set directly because updateRow runs just
    // below.
    m_panel = Panel::None;
    if (m_voiceMode)
        m_field->clearFocus();
    updateRow();
    Q_EMIT voiceModeChanged(m_voiceMode);
}

void Composer::setTalkState(bool recording, VoiceSlideAction action)
{
    m_talk->setState(recording, action);
}

void Composer::setSending(bool sending)
{
    m_sending = sending;
    // Keeps m_sending and the button's spinner and enabled state in step.
    m_send->setBusy(sending);
}

void Composer::updateRow()
{
    m_voiceToggle->setKitIcon(m_voiceMode ? KitIcon::Keyboard : KitIcon::Microphone);
    m_voiceToggle->setToolTip(
        m_voiceMode ? QStringLiteral("切换键盘") : QStringLiteral("切换语音"));
    m_voiceToggle->setActive(m_voiceMode);
    // Voice mode swaps the field for the talk button and hides the emoji toggle.
    m_field->setVisible(!m_voiceMode);
    m_talk->setVisible(m_voiceMode);
    m_emojiToggle->setVisible(!m_voiceMode);
    m_emojiToggle->setActive(m_panel == Panel::Emoji);
    const bool text = hasText();
    // The one going first: a button shown lays the row out at once, and the field would be laid
    // out between both for a moment.
    if (text) {
        m_plusToggle->setVisible(false);
        m_send->setVisible(!m_voiceMode);
    } else {
        m_send->setVisible(false);
        m_plusToggle->setVisible(!m_voiceMode);
    }
    m_plusToggle->setActive(m_panel == Panel::Plus);
    // The panels follow m_panel alone, but every mode switch resets it to None.
    m_emoji->setVisible(m_panel == Panel::Emoji);
    m_plus->setVisible(m_panel == Panel::Plus);
}

void Composer::fitFieldHeight()
{
    // At least kMinLines; plainFieldLines is given kMaxLines as its cap.
    const int lines = std::max(kMinLines, plainFieldLines(m_field, kMaxLines));
    // Below the last allowed line the field grows instead of scrolling.
    m_field->setVerticalScrollBarPolicy(
        lines < kMaxLines ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Never shorter than kButton − 4, so a one-line field is nearly as tall as the buttons.
    m_field->setFixedHeight(std::max(kButton - 4, plainFieldHeight(m_field, lines)));
}

void Composer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The field has its new width by now, and its lines with it.
    fitFieldHeight();
}

void Composer::setText(const QString &text, int caret)
{
    {
        // Blocking signals keeps textChanged quiet, so no edited goes out for a set from code.
        // That is why the row and the height are refreshed by hand below.
        const QSignalBlocker quiet(m_field);
        m_field->setText(text);
        QTextCursor cursor = m_field->textCursor();
        // The caret is clamped to the text. Example: 99 into "hello" (length 5) lands at 5, and −3
        // lands at 0.
        cursor.setPosition(std::clamp(caret, 0, int(m_field->fieldBound()->length())));
        m_field->setTextCursor(cursor);
    }
    updateRow();
    fitFieldHeight();
}

void Composer::insertEmoji(const QString &emoji)
{
    QTextCursor selection = m_field->textCursor();
    // The anchor is where the selection began. Selected text is not removed; the emoji goes in at
    // that point.
    int at = selection.anchor();
    // characterCount includes the closing paragraph separator, hence minus one for the last caret
    // position.
    const int end = m_field->document()->characterCount() - 1;
    // An invalid cursor, or an anchor past the text, falls back to the end.
    if (at < 0 || selection.position() < 0 || at > end)
        at = end;
    // Held around the insert so the textChanged handler does not emit edited for it.
    m_ownChange = true;
    // Within the bound, as what the user types.
    QTextCursor insert(m_field->document());
    insert.setPosition(at);
    m_field->fieldBound()->insert(insert, emoji);
    // The field's caret is replaced by the insert cursor once the emoji is in.
    m_field->setTextCursor(insert);
    m_ownChange = false;
}

void Composer::setColors(const ChatSurfaceColors &colors)
{
    m_colors = colors;
    // The text colour comes from the palette: one in the style sheet would also make the hint a
    // faded copy of it.
    const QString style = QStringLiteral("QPlainTextEdit { background-color: %1; border: none; "
                                         "border-radius: %2px; padding: %3px %4px; }")
                              .arg(colors.field.name(QColor::HexArgb))
                              .arg(kFieldRadius)
                              .arg(kFieldPaddingY)
                              .arg(kFieldPaddingX);
    // The chat asks again at every change of its state, a message coming in among them: the same
    // sheet set again would polish the field anew each time.
    if (m_field->styleSheet() != style)
        m_field->setStyleSheet(style);
    // Text and hint colours come from the palette, set on each call.
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Text, colors.text);
    palette.setColor(QPalette::PlaceholderText, colors.textMuted);
    m_field->setPalette(palette);
    // This is the idle colour only; active buttons paint in the accent regardless.
    for (IconButton *button : { m_voiceToggle, m_emojiToggle, m_plusToggle })
        button->setColor(colors.text);
    // The talk button's idle text uses the muted colour.
    m_talk->setColors(colors.field, colors.textMuted);
    m_emoji->setBackground(colors.panel);
    m_plus->setColors(colors.field, colors.text);
    // Refits the height now that the sheet's padding is on the field.
    fitFieldHeight();
    update();
}

bool Composer::eventFilter(QObject *watched, QEvent *event)
{
    // Only presses in the field's text area count. The event is always passed on, never swallowed.
    if (watched == m_field->viewport() && event->type() == QEvent::MouseButtonPress)
        setPanel(Panel::None);
    return QWidget::eventFilter(watched, event);
}

void Composer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_colors.panel);
    // A 1 px border line across the top, in the strip the outer layout's top margin keeps free.
    painter.fillRect(QRect(0, 0, width(), 1), m_colors.border);
}

} // namespace veyra
