/*
 * Rejects anything but a valid http or https address, compared in lower case, then asks the
 * engine's URL launcher plugin, when registered, to open it.
 */
#include "desktop/external_link.h"

#include "engine/engine.h"
#include "engine/plugins/url_launcher_plugin.h"

namespace veyra {

bool openExternalLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    engine::UrlLauncherPlugin *launcher = engine::findPlugin<engine::UrlLauncherPlugin>();
    return launcher && launcher->launch(url);
}

} // namespace veyra
