/*
 * Obtains and keeps partner access tokens. ensureAccessToken tries the cached token, then the
 * stored one, then a grant with the stored refresh token, then a grant with the credentials that
 * capture stored, and removes the tokens when all of them fail. Every grant goes through _grant,
 * which posts JSON via postForOk, checks the whole answer, seals the tokens with the data
 * protector and writes them in one commit. Each coroutine takes a weak copy of m_alive and the
 * m_session counter at its start, stops after a wait once the service is gone, and skips its final
 * writes if clear ran meanwhile.
 */
#include "services/unified_account_service.h"

#include "config.h"
#include "services/network_access.h"
#include "services/platform/data_protection.h"
#include "services/protected_value.h"
#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace veyra {

// Preference keys. Token, refresh and secret hold sealed strings, expiry and issued-at hold
// seconds since the epoch, and the account holds the login id as base64 text.
const QString UnifiedAccountService::kTokenKey = QStringLiteral("veymsg_unified_token");
const QString UnifiedAccountService::kRefreshKey = QStringLiteral("veymsg_unified_refresh");
const QString UnifiedAccountService::kExpiryKey = QStringLiteral("veymsg_unified_exp");
const QString UnifiedAccountService::kIssuedAtKey = QStringLiteral("veymsg_unified_iat");
const QString UnifiedAccountService::kAccountKey = QStringLiteral("veymsg_unified_account");
const QString UnifiedAccountService::kSecretKey = QStringLiteral("veymsg_unified_secret");

namespace {

const QByteArray kJsonType = QByteArrayLiteral("application/json");

// A token is accepted a little before its issue time, for clocks that differ by a few seconds.
constexpr qint64 kEarliestAge = -5;
// With kEarliestAge, this is the age window _freshEnough accepts: a token issued at second 1000 is
// reused from 995 through 1030, and a new grant is sought after that.
constexpr qint64 kLatestAge = 30;
// Beyond this a lifetime is no longer a whole number of seconds a double holds exactly.
constexpr double kLargestLifetime = 9007199254740992.0;

// Only a phrase naming the kind of value dropped is logged, never the value; callers pass words
// that complete the sentence.
void logWithoutProtection(const char *what)
{
    debugLog(lcNet(),
        QStringLiteral("[UnifiedAccount] per-user data protection is not available; %1 "
                       "not kept")
            .arg(QLatin1String(what)));
}

} // namespace

// Built on first call from the system protector, the process's store and the system clock, and
// kept until exit.
UnifiedAccountService &UnifiedAccountService::instance()
{
    static UnifiedAccountService service(
        DataProtector::system(), PreferenceStore::instance(), Clock::system());
    return service;
}

UnifiedAccountService::UnifiedAccountService(
    DataProtector &protector, PreferenceStore &store, Clock &clock)
    : m_protector(protector)
    , m_store(store)
    , m_clock(clock)
{ }

// Rebuilt on each call from the configured host, always over https.
QUrl UnifiedAccountService::_grantUrl()
{
    return QUrl(QStringLiteral("https://") + AppConfig::serverHost()
        + QStringLiteral("/strell/grant/token"));
}

qint64 UnifiedAccountService::nowSeconds() const
{
    return m_clock.now().toSecsSinceEpoch();
}

// Hands every change to the store at once, where a null value stands for removal. A failed apply
// throws std::runtime_error naming `what` and the store's error, the one exception this service
// raises on purpose.
void UnifiedAccountService::commit(
    const QList<QPair<QString, std::optional<Json>>> &changes, const char *what)
{
    if (!m_store.apply(changes))
        throw std::runtime_error(QStringLiteral("could not save %1: %2")
                                     .arg(QLatin1String(what), m_store.lastError())
                                     .toStdString());
}

QCoro::Task<std::optional<QByteArray>> UnifiedAccountService::postForOk(
    QUrl url, QByteArray body, QList<QPair<QByteArray, QByteArray>> headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    // A redirect is not a grant: credentials and tokens go to the configured host only.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const OwnedReply reply(networkAccess().post(request, body));

    // Set by the timer only, so that a time-out can be told from the reply's other errors after
    // the wait.
    bool timedOut = false;
    QNetworkReply *pending = reply.get();
    // The timer counts from the post to the complete answer, so an answer that trickles in past
    // the limit is aborted as well.
    const auto limit = m_clock.singleShot(kAnswerTimeLimit, [pending, &timedOut] {
        timedOut = true;
        pending->abort();
    });
    co_await reply.get();

    // Only a finished, unaborted HTTP 200 yields a body; because redirects are not followed, a 3xx
    // also ends here with none.
    if (timedOut || reply->error() != QNetworkReply::NoError
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    co_return reply->readAll();
}

QCoro::Task<bool> UnifiedAccountService::_grant(Json request, quint64 session)
{
    // Expires when the service is destroyed; every check after a wait ends the call before any
    // member is touched.
    const std::weak_ptr<int> alive = m_alive;
    const QByteArray body = json::dump(request);
    const QList<QPair<QByteArray, QByteArray>> headers { { "Content-Type", kJsonType } };
    const std::optional<QByteArray> answer = co_await postForOk(_grantUrl(), body, headers);
    if (!answer || alive.expired())
        co_return false;
    const std::optional<Json> decoded = json::parse(*answer);
    if (!decoded || !decoded->is_object())
        co_return false;

    // Every field is checked before anything is written, so a malformed answer changes nothing.
    const auto access = decoded->find("accessToken");
    // The access token must be a non-empty string; nothing else is worth storing.
    if (access == decoded->end() || !access->is_string()
        || access->get_ref<const std::string &>().empty())
        co_return false;
    const auto refresh = decoded->find("refreshToken");
    // The refresh token may be absent or null, and is only used when it is a string.
    if (refresh != decoded->end() && !refresh->is_null() && !refresh->is_string())
        co_return false;
    qint64 lifetime = kDefaultLifetime;
    if (const auto expiresIn = decoded->find("accessExpiresIn");
        expiresIn != decoded->end() && !expiresIn->is_null()) {
        // NaN and the infinities fail the `<` test too, so they reject the answer. A value in
        // range is truncated toward zero: 3599.9 gives 3599, and -2.5 gives -2.
        if (!expiresIn->is_number() || !(std::abs(expiresIn->get<double>()) < kLargestLifetime))
            co_return false;
        lifetime = qint64(std::trunc(expiresIn->get<double>()));
    }
    // The issue time is taken when the answer has arrived, before the sealing waits.
    const qint64 issuedAt = nowSeconds();
    const QString newRefresh
        = refresh != decoded->end() && refresh->is_string() ? json::toQString(*refresh) : QString();

    QList<QPair<QString, std::optional<Json>>> changes;
    // A local reference, so the sealing calls below do not go through `this`, which may be
    // destroyed while they wait.
    DataProtector &protector = m_protector;
    try {
        const QString sealedAccess = co_await protector.protect(json::toQString(*access).toUtf8());
        // The second sealing is not checked on its own; the check before the commit covers both
        // waits.
        if (alive.expired())
            co_return false;
        changes.append({ kTokenKey, json::fromQString(sealedAccess) });
        // An answer without a new refresh token leaves the stored one usable.
        if (!newRefresh.isEmpty()) {
            const QString sealedRefresh = co_await protector.protect(newRefresh.toUtf8());
            changes.append({ kRefreshKey, json::fromQString(sealedRefresh) });
        }
    } catch (const ProtectionError &) {
        logWithoutProtection("the partner token is");
        co_return false;
    }
    // Expiry is the issue time plus the lifetime: issued at 1000 without accessExpiresIn gives
    // 1000 + 7200 = 8200.
    changes.append({ kExpiryKey, Json(issuedAt + lifetime) });
    changes.append({ kIssuedAtKey, Json(issuedAt) });
    // A clear since `session` was taken means the user signed out meanwhile, so the new tokens are
    // dropped.
    if (alive.expired() || session != m_session)
        co_return false;
    commit(changes, "the partner token");
    co_return true;
}

// A missing issue time never counts as fresh, so a token without one always leads to a new grant.
bool UnifiedAccountService::_freshEnough(std::optional<qint64> issuedAt) const
{
    if (!issuedAt)
        return false;
    const qint64 age = nowSeconds() - *issuedAt;
    return age >= kEarliestAge && age <= kLatestAge;
}

// Delegates to readProtectedValue with this service's protector and store.
QCoro::Task<std::optional<QString>> UnifiedAccountService::_read(QString key)
{
    co_return co_await readProtectedValue(m_protector, m_store, std::move(key));
}

// Rereads the token just written by _grant and caches it with its issue time, so the next call
// within the window skips the store.
QCoro::Task<std::optional<QString>> UnifiedAccountService::_latestAccess()
{
    const std::weak_ptr<int> alive = m_alive;
    const std::optional<QString> token = co_await _read(kTokenKey);
    if (!token || token->isEmpty() || alive.expired())
        co_return std::nullopt;
    _cachedToken = token;
    _cachedIssuedAt = m_store.getInt(kIssuedAtKey);
    co_return token;
}

QCoro::Task<> UnifiedAccountService::capture(QString loginId, QString password)
{
    // Runs beside the rest of the sign-in: a sign-out meanwhile must not find the credentials
    // stored again afterwards.
    const quint64 session = m_session;
    const std::weak_ptr<int> alive = m_alive;
    // Sealed first: a password that could not be kept is not sent for a grant either.
    QString sealedPassword;
    try {
        sealedPassword = co_await m_protector.protect(password.toUtf8());
    } catch (const ProtectionError &) {
        logWithoutProtection("the partner-account credentials are");
        co_return;
    }
    if (alive.expired() || session != m_session)
        co_return;
    Json request = Json::object();
    request["account"] = loginId.toStdString();
    // The plain password goes only into this request; what is kept is the sealed copy made above.
    request["password"] = password.toStdString();
    const bool granted = co_await _grant(std::move(request), session);
    if (!granted || alive.expired() || session != m_session)
        co_return;
    // Written only after a successful grant and no sign-out in between, so a wrong password never
    // replaces credentials that worked.
    commit({ { kAccountKey, json::fromQString(encodeBase64Text(loginId)) },
               { kSecretKey, json::fromQString(sealedPassword) } },
        "the partner-account credentials");
}

QCoro::Task<std::optional<QString>> UnifiedAccountService::ensureAccessToken()
{
    // The memory copy is reused only inside the freshness window as well; an older one falls
    // through to the store.
    if (_cachedToken && _freshEnough(_cachedIssuedAt))
        co_return std::optional<QString>(*_cachedToken);
    const quint64 session = m_session;
    const std::weak_ptr<int> alive = m_alive;

    const std::optional<QString> stored = co_await _read(kTokenKey);
    if (alive.expired())
        co_return std::nullopt;
    // The issue time is read after the wait, so a grant finished meanwhile by another call is
    // seen.
    const std::optional<qint64> issuedAt = m_store.getInt(kIssuedAtKey);
    if (stored && !stored->isEmpty() && _freshEnough(issuedAt)) {
        _cachedToken = stored;
        _cachedIssuedAt = issuedAt;
        co_return stored;
    }

    const std::optional<QString> refresh = co_await _read(kRefreshKey);
    if (alive.expired())
        co_return std::nullopt;
    if (refresh && !refresh->isEmpty()) {
        Json request = Json::object();
        request["refreshToken"] = refresh->toStdString();
        const bool granted = co_await _grant(std::move(request), session);
        if (alive.expired())
            co_return std::nullopt;
        if (granted)
            co_return co_await _latestAccess();
        // A refused refresh token is removed before the credentials are tried, so it is not
        // offered again.
        co_await forgetTokens();
    }

    // The account is not sealed, only base64; a value that does not decode counts as missing.
    const std::optional<QString> storedAccount = m_store.getString(kAccountKey);
    const std::optional<QString> account
        = storedAccount ? decodeBase64Text(*storedAccount) : std::nullopt;
    const std::optional<QString> password = co_await _read(kSecretKey);
    if (alive.expired())
        co_return std::nullopt;
    if (account && !account->isEmpty() && password && !password->isEmpty()) {
        Json request = Json::object();
        request["account"] = account->toStdString();
        request["password"] = password->toStdString();
        const bool granted = co_await _grant(std::move(request), session);
        if (alive.expired())
            co_return std::nullopt;
        if (granted)
            co_return co_await _latestAccess();
    }

    // Reached when no grant succeeded; the tokens go, but the credentials stay for a later
    // attempt.
    co_await forgetTokens();
    co_return std::nullopt;
}

// A single attempt with the caller's token: any failure, including a 401, yields none without a
// retry.
QCoro::Task<std::optional<QString>> UnifiedAccountService::signSso(
    QString accessToken, QString productKey)
{
    Json request = Json::object();
    request["prod"] = productKey.toStdString();
    const QByteArray body = json::dump(request);
    const QList<QPair<QByteArray, QByteArray>> headers {
        { "Content-Type", kJsonType },
        { "Authorization", "Bearer " + accessToken.toUtf8() },
    };
    // Posted to the chat server's API base, not to the grant host.
    const QUrl url(AppConfig::apiBase() + QStringLiteral("/api/sso/sign"));
    const std::optional<QByteArray> answer = co_await postForOk(url, body, headers);
    if (!answer)
        co_return std::nullopt;
    const std::optional<Json> decoded = json::parse(*answer);
    if (!decoded || !decoded->is_object())
        co_return std::nullopt;
    const auto query = decoded->find("query");
    // Only a non-empty string `query` is a ticket; any other shape of answer yields none.
    if (query == decoded->end() || !query->is_string())
        co_return std::nullopt;
    const QString text = json::toQString(*query);
    if (text.isEmpty())
        co_return std::nullopt;
    co_return text;
}

// Empties the memory cache first, so a later ensureAccessToken cannot reuse it even if the commit
// below throws.
QCoro::Task<> UnifiedAccountService::forgetTokens()
{
    _cachedToken.reset();
    _cachedIssuedAt.reset();
    commit({ { kTokenKey, std::nullopt }, { kRefreshKey, std::nullopt },
               { kExpiryKey, std::nullopt }, { kIssuedAtKey, std::nullopt } },
        "the removal of the partner tokens");
    co_return;
}

QCoro::Task<> UnifiedAccountService::clear()
{
    // Raised before anything is removed, so a grant or capture that is waiting sees the change and
    // writes nothing afterwards.
    ++m_session;
    co_await forgetTokens();
    commit({ { kAccountKey, std::nullopt }, { kSecretKey, std::nullopt } },
        "the removal of the partner-account credentials");
}

} // namespace veyra
