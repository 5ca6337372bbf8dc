#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace veyra {

class Clock;
class DataProtector;
class PreferenceStore;

// Tokens for the embedded partner products: partner access tokens from the server's grant
// endpoint, and signed sign-on tickets from the chat server.
//
// A partner token is reused only shortly after its issue; otherwise a new grant is obtained,
// first with the partner refresh token, then with the login id and password of the latest
// sign-in, which are kept for that purpose. The password and the tokens are stored only sealed by
// the per-user data protection: without it they are not stored at all.
//
// Network and server failures answer none (or store nothing); only a failed write of the
// preference file throws. Nothing here logs a token or a password. A service destroyed while a
// call waits (for the network or the sealing thread) lets that call end with none and nothing
// stored, so an owner may go at any time.
class UnifiedAccountService
{
public:
    // The process's instance: the system's data protection, the process's preference store and
    // clock.
    static UnifiedAccountService &instance();

    UnifiedAccountService(DataProtector &protector, PreferenceStore &store, Clock &clock);
    UnifiedAccountService(const UnifiedAccountService &) = delete;
    UnifiedAccountService &operator=(const UnifiedAccountService &) = delete;

    // Obtains a grant with the credentials; only when it succeeds are they kept for later grants.
    // A failed grant leaves the older credentials in place.
    QCoro::Task<> capture(QString loginId, QString password);
    // A partner access token: the one in memory or on disk while fresh, else a new grant with the
    // refresh token, else with the kept credentials. None when every source fails; the partner
    // tokens are then removed.
    QCoro::Task<std::optional<QString>> ensureAccessToken();
    // The ticket query that signs the user on to a product without a sign-on path. The access
    // token is the application's own; a 401 is final.
    QCoro::Task<std::optional<QString>> signSso(QString accessToken, QString productKey);
    // Drops the partner tokens, in memory and on disk; the credentials stay.
    QCoro::Task<> forgetTokens();
    // Drops the partner tokens and the credentials. A capture or grant still under way stores
    // nothing afterwards.
    QCoro::Task<> clear();

    static const QString kTokenKey;
    static const QString kRefreshKey;
    static const QString kExpiryKey;
    static const QString kIssuedAtKey;
    static const QString kAccountKey;
    static const QString kSecretKey;

    // The whole answer, not just its start, must arrive within this time.
    static constexpr std::chrono::seconds kAnswerTimeLimit { 10 };
    // A grant answer without a lifetime.
    static constexpr qint64 kDefaultLifetime = 7200;

private:
    static QUrl _grantUrl();
    // Stores nothing when `clear` ran since `session` was taken.
    QCoro::Task<bool> _grant(Json request, quint64 session);
    bool _freshEnough(std::optional<qint64> issuedAt) const;
    QCoro::Task<std::optional<QString>> _latestAccess();
    QCoro::Task<std::optional<QString>> _read(QString key);
    // The body of a complete 200 answer to one POST within the time limit; none for anything
    // else.
    QCoro::Task<std::optional<QByteArray>> postForOk(
        QUrl url, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers);
    void commit(const QList<QPair<QString, std::optional<Json>>> &changes, const char *what);
    qint64 nowSeconds() const;

    DataProtector &m_protector;
    PreferenceStore &m_store;
    Clock &m_clock;
    std::optional<QString> _cachedToken;
    std::optional<qint64> _cachedIssuedAt;
    // Counts the clears (sign-outs), so that work begun before one can tell.
    quint64 m_session = 0;
    // Expires with the service; every call checks it after each wait.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace veyra
