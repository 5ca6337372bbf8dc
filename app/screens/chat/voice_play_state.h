#pragma once

#include <QString>

namespace veyra {

// What a voice bubble shows of the chat's one player: whether its message plays now, whether it
// was played to the end while the chat is open, and whether its file is being fetched (a spinner).
class VoicePlayState
{
public:
    virtual ~VoicePlayState() = default;

    virtual bool isVoicePlaying(const QString &messageId) const = 0;
    virtual bool isVoicePlayed(const QString &messageId) const = 0;
    virtual bool isVoiceLoading(const QString &messageId) const = 0;
};

} // namespace veyra
