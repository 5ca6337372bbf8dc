#pragma once

#include "screens/chat/voice/voice_slide.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QVariantAnimation;

namespace veyra {

// Floats above the composer while a voice note is recorded: the recent input levels as bars,
// what releasing the talk button will do, and the seconds recorded and left. Painted; it keeps
// no state of the recording beyond what it was last given.
class VoiceRecordOverlay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBoxWidth = 220;
    static constexpr int kBrightBars = 5;

    explicit VoiceRecordOverlay(QWidget *parent = nullptr);

    void setState(
        const QList<double> &levels, int elapsedSeconds, int maxSeconds, VoiceSlideAction action);

    struct ModeLook
    {
        QColor color;
        QString label;
        QColor background;
        bool extraIcon;
    };
    static ModeLook lookOf(VoiceSlideAction action);
    // For example 12" / 剩 48".
    static QString timeLine(int elapsedSeconds, int maxSeconds);
    // The last five bars are drawn bright.
    static bool isBright(int index, int count) { return index >= count - kBrightBars; }
    // 4 px for silence up to 40 px at full level.
    static double barHeight(double level);

    const QString &label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_levels;
    QList<double> m_shownHeights;
    QList<double> m_fromHeights;
    int m_elapsed = 0;
    int m_max = 60;
    VoiceSlideAction m_action = VoiceSlideAction::none;
    QString m_label;
    QVariantAnimation *m_animation;
};

} // namespace veyra
