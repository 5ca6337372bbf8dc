#pragma once

#include "models/user_model.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace veyra {

class DataProtector;
class PreferenceStore;

// The signed-in account on the local disk: tokens (protected), the user's fields as the sign-in
// answer gave them, the server's id of this device and the per-installation id.
//
// Sealing a token waits for a worker thread. A service destroyed meanwhile writes nothing when
// the wait ends: the save fails with a std::runtime_error instead, so an owner may go at any time.
class AuthService
{
public:
    explicit AuthService(DataProtector &protector);
    ~AuthService();
    AuthService(const AuthService &) = delete;
    AuthService &operator=(const AuthService &) = delete;

    // Opens the process's preference store; every other operation needs it first.
    QCoro::Task<> init();
    void initWith(PreferenceStore &store);

    QCoro::Task<std::optional<QString>> token();
    QCoro::Task<std::optional<QString>> refreshToken();
    QCoro::Task<bool> isLoggedIn();

    std::optional<QString> userId() const;
    std::optional<QString> loginId() const;
    std::optional<QString> nickname() const;
    std::optional<QString> avatarUrl() const;
    std::optional<QString> role() const;
    std::optional<QString> deviceId() const;
    UserModel currentUser() const;

    // Stores a sign-in answer. Every field is checked before anything is written, and all of it
    // is written at once, so a malformed answer or a failed write never leaves a new token beside
    // an old user. Throws DecodeError for a malformed answer, ProtectionError when the tokens
    // cannot be protected, std::runtime_error when the preference file cannot be written.
    QCoro::Task<> saveLogin(Json answer);
    QCoro::Task<> saveTokens(QString accessToken, QString refreshToken);
    QCoro::Task<> saveDeviceId(std::optional<QString> id);
    QCoro::Task<QString> ensureInstallId();
    QCoro::Task<> logout();

    static const QString kTokenKey;
    static const QString kRefreshKey;
    static const QString kUserIdKey;
    static const QString kLoginIdKey;
    static const QString kNicknameKey;
    static const QString kAvatarUrlKey;
    static const QString kRoleKey;
    static const QString kDeviceIdKey;
    static const QString kInstallIdKey;

private:
    PreferenceStore &prefs() const;
    std::optional<QString> storedText(const QString &key) const;
    QCoro::Task<std::optional<QString>> readSecret(QString key);
    void commit(const QList<QPair<QString, std::optional<Json>>> &changes, const char *what);

    DataProtector &m_protector;
    PreferenceStore *_prefs = nullptr;
    // Expires with the service; a save that waited checks it before touching the service.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace veyra
