#pragma once

#include <QPointF>
#include <QString>

namespace veyra {

// What releasing the talk button does, chosen by where the pointer went since the press.
enum class VoiceSlideAction
{
    none, // send
    cancelUp,
    cancelLeft,
    toText,
};

// The decision for the pointer's offset from the press point, in logical pixels (y grows
// downwards). The comparisons are strict, so a slide of exactly 80 up still sends.
VoiceSlideAction decideVoiceSlide(QPointF offset);

inline bool isCancel(VoiceSlideAction action)
{
    return action == VoiceSlideAction::cancelUp || action == VoiceSlideAction::cancelLeft;
}

// "VoiceSlideAction." followed by the value's name.
QString toString(VoiceSlideAction action);

// The talk button's text: the invitation while idle, then what releasing it now would do. The
// recording overlay shows the same line.
QString talkButtonText(bool recording, VoiceSlideAction action);

} // namespace veyra
