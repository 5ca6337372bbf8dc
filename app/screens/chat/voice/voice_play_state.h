#pragma once

#include <QSet>
#include <QString>

namespace veyra {

// The chat's voice player as the voice bubbles show it.
struct VoicePlayState
{
    QString playingMessageId;
    bool isPlaying = false; // the message of playingMessageId plays now (else it is paused)
    QSet<QString> playedIds; // played to their end while the chat is open
    QString loadingId; // its voice file is being downloaded

    bool operator==(const VoicePlayState &) const = default;
};

} // namespace veyra
