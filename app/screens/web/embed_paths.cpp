/*
 * Maps no link to a partner target, whatever the link.
 */
#include "screens/web/embed_paths.h"

namespace veyra {

std::optional<EmbedTarget> targetPathOf(const QString &)
{
    return std::nullopt;
}

} // namespace veyra
