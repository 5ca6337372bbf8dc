#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace veyra {

class PreferenceStore;

// The one configured server host and every address built from it. Process-wide; the host is read
// once, at start.
class AppConfig
{
public:
    // Used when the preference file holds no "server_host": the local server of a developer
    // install.
    static const QString kDefaultServerHost;

    // Reads "server_host" from the preference store. A stored value is taken unchanged, even empty.
    static QCoro::Task<> init();
    // Throws std::runtime_error when the preference file exists but could not be read.
    static void initFrom(const PreferenceStore &store);

    // Reading any address before init() fails with std::logic_error.
    static QString serverHost();
    static QString apiBase();
    static QString wsUrl(const QString &userId, const QString &token);

    static std::optional<QString> mediaToken();
    // The program writes it only through MediaTokenService.
    static void setMediaToken(std::optional<QString> token);

    // The absolute address of a media path. On the configured host, "token" and
    // "access_token" pairs are replaced by the current media token; an address that would carry
    // the token in clear ("http://") only loses them.
    static QString mediaUrl(const std::optional<QString> &path);

    // Forgets the host and the token, as before init(). For tests.
    static void reset();
};

// The entry for media views and the media cache: relative paths and absolute addresses whose
// path holds "/media/" go through AppConfig::mediaUrl; any other address is returned as received.
QString buildMediaUrl(const QString &url);

} // namespace veyra
