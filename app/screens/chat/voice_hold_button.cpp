/*
 * A painted pill that turns left-button press, move and release into pointer signals for the
 * recorder controller. m_held pairs each pointerDown with at most one pointerUp or
 * pointerCancelled. Hiding, window deactivation, or losing the mouse grab during a hold ends it
 * with a cancel. setRecording feeds the recording state back so the label and colours follow it.
 */
#include "screens/chat/voice_hold_button.h"

#include "widgets/kit_look.h"

#include <QMouseEvent>
#include <QPainter>

namespace veyra {

VoiceHoldButton::VoiceHoldButton(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("voiceHoldButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void VoiceHoldButton::setRecording(bool recording, VoiceSlideAction action)
{
    // Repaints only on a real change.
    if (recording == m_recording && action == m_action)
        return;
    m_recording = recording;
    m_action = action;
    update();
}

QString VoiceHoldButton::text() const
{
    if (!m_recording)
        return QStringLiteral("按住 说话");
    if (isCancel(m_action))
        return QStringLiteral("松开取消");
    if (m_action == VoiceSlideAction::toText)
        return QStringLiteral("松手转文字");
    return QStringLiteral("松开发送");
}

QSize VoiceHoldButton::sizeHint() const
{
    return QSize(200, KitLook::at(this).scaled(kHeight));
}

void VoiceHoldButton::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const VeyPalette &palette = look.palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A radius of half the height makes fully round ends.
    const double radius = box.height() / 2;
    QColor textColor = palette.muted;
    if (m_recording) {
        // The outline and text turn to the error colour while releasing would cancel; the fill
        // tint stays primary.
        const QColor tone = isCancel(m_action) ? palette.error : palette.primary;
        QColor tint = palette.primary;
        tint.setAlpha(30);
        painter.setPen(QPen(tone, 1.5));
        painter.setBrush(tint);
        textColor = isCancel(m_action) ? palette.error : palette.primary;
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette.inputFill);
    }
    painter.drawRoundedRect(box, radius, radius);
    painter.setFont(look.font(look.theme->textTheme.bodyLarge, QFont::Medium));
    painter.setPen(textColor);
    painter.drawText(box, Qt::AlignCenter, text());
}

void VoiceHoldButton::mousePressEvent(QMouseEvent *event)
{
    // A second press during a hold emits nothing, so the controller never sees two downs in a row.
    if (event->button() != Qt::LeftButton || m_held)
        return;
    m_held = true;
    Q_EMIT pointerDown(event->position());
}

void VoiceHoldButton::mouseMoveEvent(QMouseEvent *event)
{
    // Moves outside a hold are not reported.
    if (m_held)
        Q_EMIT pointerMoved(event->position());
}

void VoiceHoldButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_held)
        return;
    m_held = false;
    Q_EMIT pointerUp();
}

void VoiceHoldButton::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding mid-hold cancels, since no release will reach a hidden widget.
    cancelHold();
}

bool VoiceHoldButton::event(QEvent *event)
{
    // The window losing the pointer (another window came forward, the grab was taken) ends
    // the hold as the system's cancel does.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::UngrabMouse)
        cancelHold();
    return QWidget::event(event);
}

void VoiceHoldButton::cancelHold()
{
    if (!m_held)
        return;
    m_held = false;
    Q_EMIT pointerCancelled();
}

} // namespace veyra
