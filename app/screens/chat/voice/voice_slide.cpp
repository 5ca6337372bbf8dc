/*
 * Chooses what releasing the talk button does from the pointer's offset, and gives the action's
 * debug name and the button text. The slide tests run in order: up, left, then right.
 */
#include "screens/chat/voice/voice_slide.h"

#include <cmath>

namespace veyra {

VoiceSlideAction decideVoiceSlide(QPointF offset)
{
    const double dx = offset.x();
    const double dy = offset.y();
    // The +24 margin requires the slide to be mostly along one axis: (-100, -100) fails every test
    // and still sends, while (0, -81) cancels.
    if (-dy > 80 && -dy > std::abs(dx) + 24)
        return VoiceSlideAction::cancelUp;
    if (-dx > 80 && -dx > std::abs(dy) + 24)
        return VoiceSlideAction::cancelLeft;
    // Rightward needs more than 90, not 80: (95, 10) passes because 95 > 34.
    if (dx > 90 && dx > std::abs(dy) + 24)
        return VoiceSlideAction::toText;
    return VoiceSlideAction::none;
}

QString toString(VoiceSlideAction action)
{
    switch (action) {
    case VoiceSlideAction::cancelUp:
        return QStringLiteral("VoiceSlideAction.cancelUp");
    case VoiceSlideAction::cancelLeft:
        return QStringLiteral("VoiceSlideAction.cancelLeft");
    case VoiceSlideAction::toText:
        return QStringLiteral("VoiceSlideAction.toText");
    case VoiceSlideAction::none:
        break;
    }
    return QStringLiteral("VoiceSlideAction.none");
}

QString talkButtonText(bool recording, VoiceSlideAction action)
{
    if (!recording)
        return QStringLiteral("按住 说话");
    // Cancel is checked before toText, though the two never overlap.
    if (isCancel(action))
        return QStringLiteral("松开取消");
    if (action == VoiceSlideAction::toText)
        return QStringLiteral("松手转文字");
    return QStringLiteral("松开发送");
}

} // namespace veyra
