#pragma once

#include "devserver/bot_state.h"
#include "devserver/chat_state.h"
#include "devserver/console_state.h"
#include "devserver/device_state.h"
#include "devserver/exchange.h"
#include "devserver/favorite_state.h"
#include "devserver/message_center_state.h"
#include "devserver/moment_state.h"
#include "devserver/owned_keys.h"
#include "devserver/sign_up_gate.h"
#include "devserver/social_state.h"
#include "devserver/store_bounds.h"
#include "devserver/update_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <deque>
#include <optional>

namespace veyra::devserver {

// An account. Only a salted hash of the password is kept.
struct DevUser
{
    QString id;
    QString loginId;
    QString nickname;
    std::optional<QString> avatarUrl;
    QString role = QStringLiteral("user"); // "superadmin" marks an operator
    bool isDisabled = false;
    QString createdAt;
    bool notifyPrivate = true;
    bool notifyGroup = true;
    QByteArray passwordSalt;
    QByteArray passwordHash;

    // The account as the client's user record reads it.
    Json toJson() const;
};

// A desktop or phone of an account, one per account and install id.
struct DevDevice
{
    QString id;
    QString userId;
    QString installId;
    QString deviceType;
    QString deviceName;
    QString platform;
    QString appVersion;
    QString lastActiveAt;
    bool isMuted = false;
    bool isLocked = false;
    std::optional<QString> lockReason;
    // Order of first registration, and while locked the last order number handed out at the
    // lock: only a device registered by then may free it.
    quint64 registration = 0;
    quint64 lockedAfter = 0;
};

struct IssuedTokens
{
    QString accessToken;
    QString refreshToken;
};

// What the server knows: accounts, devices and tokens, in memory only. Grows with every family of
// calls the server answers.
class DevState
{
public:
    // The seed is a JSON object; "users" lists accounts with "id", "login_id", "password",
    // "nickname", "role" and optionally "avatar_url", "created_at", "is_disabled". Keys the state
    // does not know are ignored. Throws std::runtime_error on a malformed seed.
    static DevState fromSeed(const Json &seed);
    static DevState fromSeedFile(const QString &path);

    const std::deque<DevUser> &users() const { return m_users; }
    DevUser *userById(const QString &id);
    DevUser *userByLoginId(const QString &loginId);
    // A new account; the id is made up when none is given. The login id must be free.
    DevUser &addUser(const QString &loginId, const QString &nickname, const QString &password,
        const QString &role = QStringLiteral("user"), const QString &id = {});
    bool checkPassword(const DevUser &user, const QString &password) const;
    void setPassword(DevUser &user, const QString &password);

    // The device of this account with this install id, created at first sight; the description's
    // other fields ("device_type", "device_name", "platform", "app_version") replace the stored
    // ones when given. Null when the install id is new and the account has kMaxDevicesPerAccount
    // devices.
    DevDevice *registerDevice(const QString &userId, const Json &description);
    DevDevice *deviceById(const QString &id);
    // The registration order number most recently handed out.
    quint64 lastRegistration() const { return m_lastRegistration; }
    QList<DevDevice *> devicesOf(const QString &userId);
    // Signs the device out: it leaves the list, every access token issued for it is refused from
    // now on as revoked, and its refresh tokens are forgotten. False when there is no such device.
    bool removeDevice(const QString &id);
    // The account leaves the list; its tokens stop working with it.
    bool removeUser(const QString &id);

    // Access tokens expire after the lifetime (one hour unless set); refresh tokens are rotated by
    // each refresh. An account keeps its latest kMaxSessionsPerAccount access tokens and as many
    // refresh tokens: an older one is unknown from then on.
    // Tokens issued for a device (sign-in with a device description, device registration) are
    // tied to it: they tell the server which device calls, and they end when it is signed out.
    IssuedTokens issueTokens(
        const QString &userId, const QDateTime &now, const QString &deviceId = {});
    enum class TokenStatus
    {
        Valid,
        Unknown,
        Expired,
        Revoked, // its device was signed out
    };
    struct TokenCheck
    {
        TokenStatus status;
        QString userId; // set when valid
        QString deviceId = {}; // set when valid and tied to a device
    };
    TokenCheck checkAccessToken(const QString &token, const QDateTime &now) const;
    // A new pair for a known refresh token, which is then spent; nullopt for any other text.
    std::optional<IssuedTokens> refresh(const QString &refreshToken, const QDateTime &now);
    void setAccessTokenLifetime(std::chrono::seconds lifetime) { m_accessLifetime = lifetime; }
    // Every access token issued so far counts as expired from now on.
    void expireAccessTokens(const QDateTime &now);

    // Chats, messages and reports (chat_state.h); friends, blocks and profiles (social_state.h).
    ChatState &chats() { return m_chats; }
    SocialState &social() { return m_social; }
    // The sign-ups of the last hour.
    SignUpGate &signUps() { return m_signUps; }
    // The families beyond accounts, devices, chats and friends, each in its own book.
    UnlockRequestBook &unlockRequests() { return m_unlockRequests; }
    BotBook &bots() { return m_bots; }
    MomentBook &moments() { return m_moments; }
    FavoriteBook &favorites() { return m_favorites; }
    MessageCenterBook &messageCenter() { return m_messageCenter; }
    ConsoleState &console() { return m_console; }
    // The version document and installer files of the update check.
    UpdateShelf &updates() { return m_updates; }
    // The picture files the seed names under "/media/" and "/uploads/"; the seed ships no files,
    // so the server draws one for each when it is first asked for.
    bool isSeedPicture(const QString &path) const { return m_seedPictures.contains(path); }
    // The video files the seed names ("*.webm"); each is served as the same short clip.
    bool isSeedVideo(const QString &path) const { return m_seedVideos.contains(path); }

private:
    struct AccessGrant
    {
        QString userId;
        QDateTime expiresAt;
        QString deviceId;
        bool revoked = false; // its device was signed out
    };
    struct RefreshGrant
    {
        QString userId;
        QString deviceId;
    };

    // A new account with no password yet; the login id must be free.
    DevUser &placeUser(
        const QString &loginId, const QString &nickname, const QString &role, const QString &id);
    // The seed's "devices" (device_state.cpp).
    void loadSeedDevices(const Json &seed);

    // Rebuilds the lookups of accounts by id and by login id.
    void indexUsers();

    std::deque<DevUser> m_users;
    // Where each account stands in m_users, by id and by login id: lists of many friends or
    // members look up an account per entry.
    QHash<QString, qsizetype> m_userAt;
    QHash<QString, qsizetype> m_loginAt;
    std::deque<DevDevice> m_devices;
    QHash<QString, AccessGrant> m_accessTokens;
    QHash<QString, RefreshGrant> m_refreshTokens;
    OwnedKeys m_accessKeys { kMaxSessionsPerAccount };
    OwnedKeys m_refreshKeys { kMaxSessionsPerAccount };
    std::chrono::seconds m_accessLifetime { 3600 };
    int m_nextId = 1;
    quint64 m_lastRegistration = 0;
    SignUpGate m_signUps;
    ChatState m_chats;
    SocialState m_social;
    UnlockRequestBook m_unlockRequests;
    BotBook m_bots;
    MomentBook m_moments;
    FavoriteBook m_favorites;
    MessageCenterBook m_messageCenter;
    ConsoleState m_console;
    UpdateShelf m_updates;
    QSet<QString> m_seedPictures;
    QSet<QString> m_seedVideos;
};

} // namespace veyra::devserver
