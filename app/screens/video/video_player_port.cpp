/*
 * Maps raw failure text to a user message by substring: sign-in codes first, then not-found, then
 * codec words, and otherwise a generic retry message.
 */
#include "screens/video/video_player_port.h"

#include <initializer_list>

namespace veyra {

QString _friendlyError(const QString &failure)
{
    const auto containsAny = [&failure](std::initializer_list<const char *> words) {
        for (const char *word : words) {
            if (failure.contains(QLatin1String(word)))
                return true;
        }
        return false;
    };
    // The order decides overlaps: a text holding both 403 and a codec word gets the sign-in
    // message.
    if (containsAny({ "401", "403", "Unauthorized" }))
        return QStringLiteral("登录状态已失效，请重新登录后再播放");
    if (containsAny({ "404", "Not Found" }))
        return QStringLiteral("视频不存在或已被删除");
    if (containsAny({ "Format", "codec", "decoder", "MediaCodec", "Source error" }))
        return QStringLiteral("视频编码不受支持，本机无法播放");
    return QStringLiteral("视频加载失败，请重试");
}

} // namespace veyra
