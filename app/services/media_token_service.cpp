/*
 * Reads and writes the process-wide media token and server host through AppConfig, and builds
 * media and video addresses from them. Every method but ensureToken answers straight from
 * AppConfig. ensureToken alone waits: it reads the stored sign-in's token from the AuthService and
 * takes it only when no token was set in the meantime.
 */
#include "services/media_token_service.h"

#include "config.h"
#include "services/auth_service.h"
#include "utils/err.h"
#include "utils/form_encoding.h"

#include <QUrl>

#include <stdexcept>

namespace veyra {

namespace {

// An absent token and an empty one count alike as unset.
bool mediaTokenSet()
{
    return !AppConfig::mediaToken().value_or(QString()).isEmpty();
}

} // namespace

MediaTokenService::MediaTokenService(AuthService *auth)
    : m_auth(auth)
{ }

QString MediaTokenService::serverHost() const
{
    return AppConfig::serverHost();
}

bool MediaTokenService::isServerHost(const QUrl &url) const
{
    try {
        // RemoveUserInfo drops any user:password@ part, so authority() is host[:port], compared
        // case-insensitively with the configured host[:port]. The catch covers serverHost()
        // throwing before the configuration is read.
        return url.adjusted(QUrl::RemoveUserInfo)
                   .authority()
                   .compare(AppConfig::serverHost(), Qt::CaseInsensitive)
            == 0;
    } catch (const std::logic_error &) {
        return false;
    }
}

std::optional<QString> MediaTokenService::token() const
{
    return AppConfig::mediaToken();
}

bool MediaTokenService::hasToken() const
{
    return mediaTokenSet();
}

void MediaTokenService::setToken(const std::optional<QString> &token)
{
    AppConfig::setMediaToken(token);
}

QString MediaTokenService::mediaUrl(const std::optional<QString> &path) const
{
    return AppConfig::mediaUrl(path);
}

QString MediaTokenService::videoUrl(const QString &url) const
{
    // "https" also starts with "http", so only a relative path such as "v/1.mp4" goes through
    // mediaUrl().
    if (!url.startsWith(QLatin1String("http")))
        return AppConfig::mediaUrl(url);
    const std::optional<QString> token = AppConfig::mediaToken();
    // The check is on the text: any address already containing "token=" is left as it is.
    if (!token || token->isEmpty() || url.contains(QLatin1String("token=")))
        return url;
    const QUrl parsed(url);
    // Over plain http the token would travel in clear.
    if (parsed.scheme() != QLatin1String("https") || !isServerHost(parsed))
        return url;
    const QString separator
        = url.contains(QLatin1Char('?')) ? QStringLiteral("&") : QStringLiteral("?");
    return url + separator + QStringLiteral("token=") + formEncode(*token);
}

QCoro::Task<bool> MediaTokenService::ensureToken(QString where)
{
    // Without an AuthService there is nothing to take, so this counts as success.
    if (mediaTokenSet() || !m_auth)
        co_return true;
    // Nothing of this object is read after the wait.
    AuthService *auth = m_auth;
    std::optional<QString> stored;
    bool readFailed = false;
    try {
        stored = co_await auth->token();
    } catch (...) {
        reportError(where, std::current_exception());
        readFailed = true;
    }
    // Checked again after the wait: a token set meanwhile, for instance by the store, is kept and
    // not overwritten.
    if (stored && !stored->isEmpty() && !mediaTokenSet())
        setToken(stored);
    // Fails only when the read threw and still no token is set; a read that finds no stored token
    // counts as success.
    co_return !readFailed || mediaTokenSet();
}

} // namespace veyra
