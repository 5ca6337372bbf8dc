#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// The newest published version of the client, as far as the update check uses it.
struct VersionInfo
{
    QString version;
    qint64 versionCode = 0;
    std::optional<QString> windowsUrl;
    // Absent when the document has no "windows_sha256"; empty when it holds anything but a text.
    std::optional<QString> windowsSha256;
    std::optional<QString> changelog;

    // Throws DecodeError when "version", "version_code", "windows_url", "android_url",
    // "changelog" or "min_version" has the wrong type; "version_code" must be a JSON integer.
    static VersionInfo fromJson(const Json &document);

    // Where the installer is downloaded: an "http://" or "https://" address unchanged, anything
    // else a path under the configured server host's root. Absent without `windowsUrl`.
    std::optional<QString> fullWindowsUrl() const;
};

} // namespace veyra
