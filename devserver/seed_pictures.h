#pragma once

#include <QByteArray>
#include <QString>

namespace veyra::devserver {

// A picture drawn for a file the seed names but does not ship: a landscape of its own colours
// and shape, the same for the same path, as PNG or JPEG after the path's extension. Thumbnails
// ("_thumb" before the extension) come out smaller. Needs no display or fonts.
QByteArray drawSeedPicture(const QString &path);

} // namespace veyra::devserver
