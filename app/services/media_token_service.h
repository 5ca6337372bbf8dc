#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QUrl;

namespace veyra {

class AuthService;

// The configured server's host and the token its media addresses carry, with the addresses built
// from them. The token is process-wide, and this is the one place that writes it: the store sets
// it whenever it applies an access token, and a page that needs it while none is set takes the
// stored sign-in's.
//
// Owned by the program's root (or a test), which outlives every page and every task it starts.
class MediaTokenService
{
public:
    // Without a stored sign-in the token is only read, never taken.
    explicit MediaTokenService(AuthService *auth = nullptr);

    // The configured host (host[:port]); throws std::logic_error before the configuration is
    // read.
    QString serverHost() const;
    // Whether the address names the configured host, any user info aside; false before the
    // configuration is read.
    bool isServerHost(const QUrl &url) const;
    std::optional<QString> token() const;
    bool hasToken() const;
    // The token of every media address from now on; none, or an empty text, puts none on them.
    static void setToken(const std::optional<QString> &token);

    // The absolute address of a media path, with the current token on the configured host.
    QString mediaUrl(const std::optional<QString> &path) const;
    // A video's address for a player: a relative path as mediaUrl() makes it; an absolute one
    // gets the token only when it is https on the configured host and carries none yet.
    QString videoUrl(const QString &url) const;

    // Takes the stored sign-in's token as the media token when none is set. False when no token
    // is set and the stored one could not be read; that failure is reported as `where`.
    QCoro::Task<bool> ensureToken(QString where);

private:
    AuthService *m_auth;
};

} // namespace veyra
