#pragma once

#include "engine/plugins/web_view_plugin.h"
#include "screens/embed/vey_embed.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace veyra {

// What the partner container and the diagnostics page decide from what they are given. Pure, so
// they are tested alone.

// A heartbeat's time with how long ago it was; "—" for none.
QString diagnosticTimeText(const std::optional<QDateTime> &time, const QDateTime &now);
// The volume as a whole percentage, halves rounded away from zero.
QString diagnosticVolumeText(double volume);
// What the push line's row says, and whether it reads as a good state: healthy, refused by the
// server (with why, while the channel keeps trying) or else unhealthy.
struct DiagnosticRow
{
    QString text;
    bool ok = false;
};
DiagnosticRow diagnosticPushLine(bool healthy, std::optional<int> refusedWith);

// What the container tells of a page that did not load.
QString embedWebErrorText(engine::WebLoadError status, VeyEmbedProduct product);
// Every query value is masked, whatever its name: a partner may carry a secret in any.
QString embedMaskedUrl(const QString &url);
// The sign-on trace line: the product and the token's length, never the token itself.
QString embedTraceLine(VeyEmbedProduct product, const QString &token, const QString &url);

} // namespace veyra
