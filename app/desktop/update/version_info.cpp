#include "desktop/update/version_info.h"

#include "config.h"

namespace veyra {

namespace {

// A missing key gives no hash; a value that is not a text, null included, the empty text, which
// the integrity check then refuses as malformed.
std::optional<QString> hashFieldOrNull(const Json &document, const char *key)
{
    const auto member = document.find(key);
    if (member == document.end())
        return std::nullopt;
    if (!member->is_string())
        return QString();
    return json::toQString(*member);
}

bool isAbsolute(const QString &url)
{
    return url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

} // namespace

VersionInfo VersionInfo::fromJson(const Json &document)
{
    json::requireObject(document, "version.json");
    VersionInfo info;
    info.version = json::readString(document, "version");
    info.versionCode = json::readInt(document, "version_code");
    info.windowsUrl = json::optString(document, "windows_url");
    json::optString(document, "android_url");
    info.windowsSha256 = hashFieldOrNull(document, "windows_sha256");
    info.changelog = json::optString(document, "changelog");
    json::optString(document, "min_version");
    return info;
}

std::optional<QString> VersionInfo::fullWindowsUrl() const
{
    if (!windowsUrl)
        return std::nullopt;
    if (isAbsolute(*windowsUrl))
        return *windowsUrl;
    // Joined as a path, never resolved as a reference: "//elsewhere/x.exe" must not leave the host.
    QString path = *windowsUrl;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("https://") + AppConfig::serverHost() + QLatin1Char('/') + path;
}

} // namespace veyra
