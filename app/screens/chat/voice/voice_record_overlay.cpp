/*
 * Draws the floating recording box: a row of level bars, the mode label, the elapsed and remaining
 * time, and an icon in cancel and to-text modes. setState takes the recorder's latest levels and
 * mode and animates each bar over 120 ms from its shown height to the height of its new level.
 * lookOf derives every colour and label from the slide action, so paintEvent and sizeHint follow
 * the current mode. The box lets mouse events through.
 */
#include "screens/chat/voice/voice_record_overlay.h"

#include "screens/chat/bubbles/chat_colors.h"
#include "theme/readable_color.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

// Each bar takes kBarWidth plus kBarGap on both sides, a 5.5 px slot, so 20 bars make a 110 px
// row.
constexpr double kBarWidth = 3.5;
constexpr double kBarGap = 1.0; // on each side
// Height of the bar row; bars are centred in it and are at most 40 px tall (see barHeight).
constexpr double kBarRow = 44;
constexpr int kOverlayPadX = 16;
constexpr int kOverlayPadY = 14;
constexpr double kOverlayIconSize = 22;

QFont labelFont(const KitLook &look)
{
    QFont font = look.font(look.theme->textTheme.bodyLarge);
    // The pixel size replaces the theme style's own size and is scaled by the kit.
    font.setPixelSize(look.scaled(14));
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont timeFont(const KitLook &look)
{
    QFont font = look.font(look.theme->textTheme.bodySmall);
    font.setPixelSize(look.scaled(12));
    return font;
}

} // namespace

VoiceRecordOverlay::VoiceRecordOverlay(QWidget *parent)
    : QWidget(parent)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("voiceRecordOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_animation->setDuration(120);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // t runs from 0 to 1 along the easing curve, and each bar moves linearly in t from its
        // start height to its target. For example, from 10 to 30 at t = 0.5 gives 20.
        const double t = value.toDouble();
        for (qsizetype i = 0; i < m_levels.size(); ++i) {
            const double target = barHeight(m_levels.at(i));
            // A bar with no start height shows its target straight away.
            const double from = i < m_fromHeights.size() ? m_fromHeights.at(i) : target;
            m_shownHeights[i] = from + (target - from) * t;
        }
        update();
    });
    // The label for the initial action, used before any setState.
    m_label = lookOf(m_action).label;
}

VoiceRecordOverlay::ModeLook VoiceRecordOverlay::lookOf(VoiceSlideAction action)
{
    // The box lets the chat show through a little; the mode's colour is lightened until its label
    // reads on the box even over the lightest chat.
    const auto mode = [action](QRgb hue, const QColor &box, bool extraIcon) {
        return ModeLook { readableOn(QColor::fromRgb(hue), laidOver(box, Qt::white)),
            talkButtonText(true, action), box, extraIcon };
    };
    // Cancel is checked before to-text; every other action gets the default look without an icon.
    if (isCancel(action))
        return mode(0xFFD9534F, QColor(0x3A, 0x14, 0x14, 0xE6), true);
    if (action == VoiceSlideAction::toText)
        return mode(0xFF3B82F6, QColor(0x2B, 0x2B, 0x2B, 0xE6), true);
    return mode(0xFF07C160, QColor(0x2B, 0x2B, 0x2B, 0xE6), false);
}

QString VoiceRecordOverlay::timeLine(int elapsedSeconds, int maxSeconds)
{
    // The remaining time never drops below zero, and a negative maximum counts as zero. Elapsed 50
    // of 60 shows 10 left; elapsed 70 shows 0.
    const int left = std::clamp(maxSeconds - elapsedSeconds, 0, std::max(maxSeconds, 0));
    return QStringLiteral("%1\" / 剩 %2\"").arg(elapsedSeconds).arg(left);
}

double VoiceRecordOverlay::barHeight(double level)
{
    // The level is clamped to 0..1 and mapped to 4..40 px, so silence still draws a 4 px bar and a
    // level of 0.5 gives 22.
    return std::clamp(level, 0.0, 1.0) * 36 + 4;
}

void VoiceRecordOverlay::setState(
    const QList<double> &levels, int elapsedSeconds, int maxSeconds, VoiceSlideAction action)
{
    // The animation starts from what is on screen now, even mid-animation, so the bars do not
    // jump.
    m_fromHeights = m_shownHeights;
    // When the bar count changes the old heights cannot be paired, so every bar starts at its
    // target and does not animate.
    if (m_fromHeights.size() != levels.size()) {
        m_fromHeights.clear();
        for (double level : levels)
            m_fromHeights.append(barHeight(level));
    }
    m_levels = levels;
    // Shown heights equal the start heights until the first animation frame.
    m_shownHeights = m_fromHeights;
    m_elapsed = elapsedSeconds;
    m_max = maxSeconds;
    // Labels stand for the mode; only a mode change asks the layout for a new size hint, since the
    // icon row depends on the mode.
    const bool modeChanged = lookOf(action).label != lookOf(m_action).label;
    m_action = action;
    m_label = lookOf(action).label;
    if (modeChanged)
        updateGeometry();
    // Restarting on every update keeps the bars chasing the newest levels during a fast series of
    // calls.
    m_animation->stop();
    m_animation->start();
    update();
}

QSize VoiceRecordOverlay::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    const double labelHeight = QFontMetricsF(labelFont(look)).height();
    const double timeHeight = QFontMetricsF(timeFont(look)).height();
    // Pads, bar row, 8 px gap, label, 4 px gap and time line. For example, a label of 20 and a
    // time line of 16 give 14+44+8+20+4+16+14 = 120.
    double height = kOverlayPadY + kBarRow + 8 + labelHeight + 4 + timeHeight + kOverlayPadY;
    if (lookOf(m_action).extraIcon)
        height += 6 + kOverlayIconSize;
    return QSize(kBoxWidth, int(std::ceil(height)));
}

void VoiceRecordOverlay::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    const ModeLook mode = lookOf(m_action);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Inset by half a pixel so the 1 px border falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(withAlpha(mode.color, 160), 1));
    painter.setBrush(mode.background);
    painter.drawRoundedRect(box, 16, 16);

    // Level bars, centred, oldest on the left.
    const double slot = kBarWidth + 2 * kBarGap;
    const double rowWidth = slot * double(m_shownHeights.size());
    // The first bar starts one gap in from the row's left edge, which centres the row on the box.
    double x = box.center().x() - rowWidth / 2 + kBarGap;
    const double rowCentre = box.top() + kOverlayPadY + kBarRow / 2;
    painter.setPen(Qt::NoPen);
    const int count = int(m_shownHeights.size());
    for (int i = 0; i < count; ++i) {
        const double h = m_shownHeights.at(i);
        // Bars that isBright picks are drawn more opaque, the others dimmer.
        painter.setBrush(withAlpha(mode.color, isBright(i, count) ? 235 : 150));
        painter.drawRoundedRect(QRectF(x, rowCentre - h / 2, kBarWidth, h), 2, 2);
        x += slot;
    }

    const QRectF inner = box.adjusted(kOverlayPadX, 0, -kOverlayPadX, 0);
    // Text starts below the bar row, after the same 8 px gap that sizeHint counts.
    double y = box.top() + kOverlayPadY + kBarRow + 8;
    const QFont label = labelFont(look);
    painter.setFont(label);
    painter.setPen(mode.color);
    const double labelHeight = QFontMetricsF(label).height();
    painter.drawText(QRectF(inner.left(), y, inner.width(), labelHeight), Qt::AlignCenter, m_label);
    y += labelHeight + 4;

    const QFont time = timeFont(look);
    painter.setFont(time);
    painter.setPen(QColor(255, 255, 255, 178));
    const double timeHeight = QFontMetricsF(time).height();
    painter.drawText(QRectF(inner.left(), y, inner.width(), timeHeight), Qt::AlignCenter,
        timeLine(m_elapsed, m_max));
    y += timeHeight;

    if (mode.extraIcon) {
        // The icon is centred below the time line after a 6 px gap, matching sizeHint's extra
        // height; cancel shows the cancel icon and to-text the edit icon.
        const QRectF icon(
            box.center().x() - kOverlayIconSize / 2, y + 6, kOverlayIconSize, kOverlayIconSize);
        paintKitIcon(
            painter, isCancel(m_action) ? KitIcon::Cancel : KitIcon::Edit, icon, mode.color);
    }
}

} // namespace veyra
