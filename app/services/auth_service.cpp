/*
 * Keeps the signed-in account in the preference store. The access and refresh tokens are sealed by
 * the DataProtector before they are written and are read back through readProtectedValue. The
 * user's fields, the device id and the install id are stored as plain text. init or initWith must
 * run first, because every read and write goes through prefs(), which throws until a store is set.
 * Each save gathers its changes into one list and hands it to commit, which applies them in a
 * single call. Saves that wait for sealing check a weak copy of m_alive after each wait.
 */
#include "services/auth_service.h"

#include "services/platform/data_protection.h"
#include "services/protected_value.h"
#include "utils/preference_store.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace veyra {

// Preference keys. logout removes the first eight of them but keeps kInstallIdKey, so
// ensureInstallId returns the same id across sign-outs.
const QString AuthService::kTokenKey = QStringLiteral("veymsg_token");
const QString AuthService::kRefreshKey = QStringLiteral("veymsg_refresh");
const QString AuthService::kUserIdKey = QStringLiteral("veymsg_user_id");
const QString AuthService::kLoginIdKey = QStringLiteral("veymsg_login_id");
const QString AuthService::kNicknameKey = QStringLiteral("veymsg_nickname");
const QString AuthService::kAvatarUrlKey = QStringLiteral("veymsg_avatar_url");
const QString AuthService::kRoleKey = QStringLiteral("veymsg_role");
const QString AuthService::kDeviceIdKey = QStringLiteral("veymsg_device_id");
const QString AuthService::kInstallIdKey = QStringLiteral("device_install_id");

namespace {

// The text form of a user field: a text unchanged, absent or null empty, anything else as JSON
// writes it (an integer in decimal, true or false).
QString textForm(const Json &user, const char *key)
{
    const auto it = user.find(key);
    if (it == user.end() || it->is_null())
        return {};
    if (it->is_string())
        return json::toQString(*it);
    // Any other value is its JSON text: {"id": 42} gives "42", {"flag": true} gives "true", and an
    // object or array gives its dumped JSON.
    return QString::fromUtf8(json::dump(*it));
}

} // namespace

namespace {

// Called right after each co_await in a save. Once the service is destroyed, m_alive is released
// and the weak pointer expires, so the coroutine throws instead of reaching the store through a
// destroyed object.
void throwIfGone(const std::weak_ptr<int> &alive)
{
    if (alive.expired())
        throw std::runtime_error("the account store was closed before the save ended");
}

} // namespace

AuthService::AuthService(DataProtector &protector)
    : m_protector(protector)
{ }

AuthService::~AuthService() = default;

// Binds the process-wide PreferenceStore singleton and finishes without suspending.
QCoro::Task<> AuthService::init()
{
    initWith(PreferenceStore::instance());
    co_return;
}

// The pointer is kept but not owned, so the store must outlive the service.
void AuthService::initWith(PreferenceStore &store)
{
    _prefs = &store;
}

PreferenceStore &AuthService::prefs() const
{
    if (!_prefs)
        throw std::logic_error("AuthService used before init");
    return *_prefs;
}

std::optional<QString> AuthService::storedText(const QString &key) const
{
    return prefs().getString(key);
}

// Each pair holds a key and either a JSON value to write or nullopt, which logout and saveDeviceId
// use to clear a key. All pairs go to the store in one apply. what names the operation in the
// error, as in "could not save the tokens: <store error>".
void AuthService::commit(
    const QList<QPair<QString, std::optional<Json>>> &changes, const char *what)
{
    if (!prefs().apply(changes))
        throw std::runtime_error(QStringLiteral("could not save %1: %2")
                                     .arg(QLatin1String(what), prefs().lastError())
                                     .toStdString());
}

QCoro::Task<std::optional<QString>> AuthService::readSecret(QString key)
{
    co_return co_await readProtectedValue(m_protector, prefs(), std::move(key));
}

QCoro::Task<std::optional<QString>> AuthService::token()
{
    return readSecret(kTokenKey);
}

QCoro::Task<std::optional<QString>> AuthService::refreshToken()
{
    return readSecret(kRefreshKey);
}

// True when an access token is stored and readable; the refresh token and the server are not
// consulted.
QCoro::Task<bool> AuthService::isLoggedIn()
{
    co_return (co_await token()).has_value();
}

std::optional<QString> AuthService::userId() const
{
    return storedText(kUserIdKey);
}

std::optional<QString> AuthService::loginId() const
{
    return storedText(kLoginIdKey);
}

std::optional<QString> AuthService::nickname() const
{
    return storedText(kNicknameKey);
}

std::optional<QString> AuthService::avatarUrl() const
{
    return storedText(kAvatarUrlKey);
}

std::optional<QString> AuthService::role() const
{
    return storedText(kRoleKey);
}

std::optional<QString> AuthService::deviceId() const
{
    return storedText(kDeviceIdKey);
}

// Built from stored fields only. A missing id or login id becomes an empty string and a missing
// role becomes "user", while nickname and avatar stay absent. The other fields are not stored, so
// they take fixed values.
UserModel AuthService::currentUser() const
{
    UserModel user;
    user.id = userId().value_or(QString());
    user.loginId = loginId().value_or(QString());
    user.nickname = nickname();
    user.avatarUrl = avatarUrl();
    user.role = role().value_or(QStringLiteral("user"));
    user.isDisabled = false;
    user.createdAt = std::nullopt;
    user.notifyPrivate = true;
    user.notifyGroup = true;
    return user;
}

QCoro::Task<> AuthService::saveLogin(Json answer)
{
    // All checks run before the first await, so a malformed answer throws before anything is
    // sealed or written.
    const auto access = answer.is_object() ? answer.find("access_token") : answer.end();
    if (!answer.is_object() || access == answer.end() || !access->is_string())
        throw DecodeError(QStringLiteral("access_token"), QStringLiteral("string"));
    const auto user = answer.find("user");
    if (user == answer.end() || !user->is_object())
        throw DecodeError(QStringLiteral("user"), QStringLiteral("object"));
    const std::optional<QString> refresh = json::optString(answer, "refresh_token");

    // Copies taken before the first suspension: alive detects destruction, and protector lets
    // sealing go on without going through this.
    const std::weak_ptr<int> alive = m_alive;
    DataProtector &protector = m_protector;
    const QString sealedAccess = co_await protector.protect(json::toQString(*access).toUtf8());
    throwIfGone(alive);
    // With no refresh_token in the answer, no change is added for kRefreshKey, so a previously
    // stored refresh token stays.
    std::optional<QString> sealedRefresh;
    if (refresh) {
        sealedRefresh = co_await protector.protect(refresh->toUtf8());
        throwIfGone(alive);
    }

    QList<QPair<QString, std::optional<Json>>> changes { { kTokenKey,
        json::fromQString(sealedAccess) } };
    if (sealedRefresh)
        changes.append({ kRefreshKey, json::fromQString(*sealedRefresh) });
    // Absent or null user fields are written as empty strings, which overwrites the previous
    // user's values: {"id": 7, "nickname": null} stores id "7" and an empty nickname.
    const QString role = textForm(*user, "role");
    changes.append({ kUserIdKey, json::fromQString(textForm(*user, "id")) });
    changes.append({ kLoginIdKey, json::fromQString(textForm(*user, "login_id")) });
    changes.append({ kNicknameKey, json::fromQString(textForm(*user, "nickname")) });
    changes.append({ kAvatarUrlKey, json::fromQString(textForm(*user, "avatar_url")) });
    // An absent or null role is stored as "user". Any other value, including an empty string, is
    // stored in its text form.
    const auto roleValue = user->find("role");
    changes.append({ kRoleKey,
        json::fromQString(
            roleValue == user->end() || roleValue->is_null() ? QStringLiteral("user") : role) });
    commit(changes, "the sign-in");
}

// Both tokens are sealed one after the other and written together only after both seals succeed. A
// destruction between the seals throws before any write.
QCoro::Task<> AuthService::saveTokens(QString accessToken, QString refreshToken)
{
    const std::weak_ptr<int> alive = m_alive;
    DataProtector &protector = m_protector;
    const QString sealedAccess = co_await protector.protect(accessToken.toUtf8());
    throwIfGone(alive);
    const QString sealedRefresh = co_await protector.protect(refreshToken.toUtf8());
    throwIfGone(alive);
    commit({ { kTokenKey, json::fromQString(sealedAccess) },
               { kRefreshKey, json::fromQString(sealedRefresh) } },
        "the tokens");
}

QCoro::Task<> AuthService::saveDeviceId(std::optional<QString> id)
{
    // An empty string counts as no id, so the key is cleared instead of being stored empty.
    if (id && !id->isEmpty())
        commit({ { kDeviceIdKey, json::fromQString(*id) } }, "the device id");
    else
        commit({ { kDeviceIdKey, std::nullopt } }, "the device id");
    co_return;
}

QCoro::Task<QString> AuthService::ensureInstallId()
{
    // An existing non-empty id is returned unchanged, so the id stays fixed until its key is
    // removed.
    if (const auto stored = storedText(kInstallIdKey); stored && !stored->isEmpty())
        co_return *stored;
    // 16 bytes from the system generator, filled as four 32-bit words, become 32 lowercase hex
    // characters.
    QByteArray bytes(16, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(bytes.data()),
        reinterpret_cast<quint32 *>(bytes.data() + bytes.size()));
    const QString id = QString::fromLatin1(bytes.toHex());
    commit({ { kInstallIdKey, json::fromQString(id) } }, "the install id");
    co_return id;
}

QCoro::Task<> AuthService::logout()
{
    QList<QPair<QString, std::optional<Json>>> changes;
    // The install id is left out of this list, so it survives sign-out.
    for (const QString &key : { kTokenKey, kRefreshKey, kUserIdKey, kLoginIdKey, kNicknameKey,
             kAvatarUrlKey, kRoleKey, kDeviceIdKey })
        changes.append({ key, std::nullopt });
    commit(changes, "the sign-out");
    co_return;
}

} // namespace veyra
