#pragma once

#include <QCoreApplication>
#include <QString>

namespace veyra::host {

// The version the running program reports: the settings' about section, the profile tab, the
// update check and the device description of a sign-in read it from the application object. The
// version resource of veyra.rc names the same.
inline void setProgramVersion()
{
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.38+38"));
}

} // namespace veyra::host
