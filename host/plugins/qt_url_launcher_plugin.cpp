/*
 * Opens URLs with the desktop's default handler after checking them. A URL must be valid and carry
 * a scheme, and a local file URL must point at something that exists.
 */
#include "host/plugins/qt_url_launcher_plugin.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace veyra::host {

QtUrlLauncherPlugin::QtUrlLauncherPlugin(engine::PluginRegistrar *registrar)
    : engine::UrlLauncherPlugin(registrar->view())
{ }

bool QtUrlLauncherPlugin::canLaunch(const QUrl &url) const
{
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return !url.isLocalFile() || QFileInfo::exists(url.toLocalFile());
}

bool QtUrlLauncherPlugin::launch(const QUrl &url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

} // namespace veyra::host
