/*
 * Checks the recalled flag before the content, so a recalled message's content is never previewed.
 */
#include "screens/favorites/favorites_rules.h"

#include "models/content_preview.h"

namespace veyra {

QString favoriteTitle(const MessageModel &message)
{
    if (message.isRecalled)
        return QStringLiteral("[已撤回]");
    return contentPreview(message.contentType, message.content, PreviewPlace::Favorites);
}

} // namespace veyra
