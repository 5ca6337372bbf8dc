#pragma once

#include "screens/chat/voice_slide.h"

#include <QPointF>
#include <QWidget>

namespace veyra {

// The talk button of the composer's voice mode. It reports the raw pointer over its whole area
// (press, move, release, and a cancel when the system takes the pointer away); what they do is
// the recorder controller's. It draws the idle label, or while recording what a release does.
class VoiceHoldButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 42;

    explicit VoiceHoldButton(QWidget *parent = nullptr);

    void setRecording(bool recording, VoiceSlideAction action);
    QString text() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void pointerDown(QPointF position);
    void pointerMoved(QPointF position);
    void pointerUp();
    void pointerCancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;

private:
    void cancelHold();

    bool m_recording = false;
    VoiceSlideAction m_action = VoiceSlideAction::none;
    bool m_held = false;
};

} // namespace veyra
