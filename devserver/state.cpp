/*
 * Holds the dev server's accounts, devices and login tokens, and builds the whole state from a
 * seed. fromSeed places users first, deriving each distinct password text once. It then hands the
 * same seed to the devices and to the chat, social, bot, moments, favorites, message-centre and
 * console parts, and finally collects the media paths the seed and its messages name. Users live
 * in m_users, with two hashes, by id and by login id, holding their positions; placeUser extends
 * these and indexUsers rebuilds them. Tokens are random texts mapped to grants, with m_accessKeys
 * and m_refreshKeys recording each user's tokens.
 */
#include "devserver/state.h"

#include "devserver/json_fields.h"
#include "devserver/seed_reading.h"
#include "utils/json.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace veyra::devserver {

namespace {

// PBKDF2 iterations per derivation; every password check pays them again.
constexpr int kHashRounds = 4096;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // fillRange writes whole 32-bit words, count / 4 of them; the calls here ask for 16 and 32
    // bytes, so every byte is written.
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), count / int(sizeof(quint32)));
    return bytes;
}

QString randomToken()
{
    // 32 random bytes become 43 URL-safe base64 characters without padding.
    return QString::fromLatin1(
        randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray hashPassword(const QString &password, const QByteArray &salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, kHashRounds, 32);
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // Every byte is compared with no early exit, so the time spent does not depend on where the
    // first difference lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

Json DevUser::toJson() const
{
    Json json;
    json["id"] = id.toStdString();
    json["login_id"] = loginId.toStdString();
    json["nickname"] = nickname.toStdString();
    // A user without an avatar gets JSON null; the password salt and digest are never written.
    json["avatar_url"] = avatarUrl ? Json(avatarUrl->toStdString()) : Json();
    json["role"] = role.toStdString();
    json["is_disabled"] = isDisabled;
    json["created_at"] = createdAt.toStdString();
    json["notify_private"] = notifyPrivate;
    json["notify_group"] = notifyGroup;
    return json;
}

namespace {

// Every text anywhere in the seed that names a picture file of the server's own.
// A picture or video file under "/media/" or "/uploads/" goes into its set.
void noteMediaPath(const QString &path, QSet<QString> &pictures, QSet<QString> &videos)
{
    static const QRegularExpression picture(
        QStringLiteral("^/(media|uploads)/[^?#]+\\.(png|jpe?g|gif|webp)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression video(QStringLiteral("^/(media|uploads)/[^?#]+\\.webm$"),
        QRegularExpression::CaseInsensitiveOption);
    // For example "/media/a/b.JPG" is a picture and "/uploads/c.webm" a video; a full URL, or a
    // path with a query or fragment, is neither.
    if (picture.match(path).hasMatch())
        pictures.insert(path);
    else if (video.match(path).hasMatch())
        videos.insert(path);
}

void collectMedia(const Json &value, QSet<QString> &pictures, QSet<QString> &videos)
{
    if (value.is_string()) {
        noteMediaPath(QString::fromStdString(value.get<std::string>()), pictures, videos);
        return;
    }
    // Arrays and objects are walked through their values; object keys, numbers, booleans and null
    // are not looked at.
    if (value.is_structured()) {
        for (const Json &element : value)
            collectMedia(element, pictures, videos);
    }
}

} // namespace

DevState DevState::fromSeed(const Json &seed)
{
    if (!seed.is_object())
        throw std::runtime_error("the seed is not a JSON object");
    DevState state;
    constexpr const char *kUsers = "users";
    // The accounts of a seed that share a password share its digest, salt and all: a seed of
    // thousands of accounts (a benchmark's) then costs one key derivation, not one per account.
    QHash<QString, std::pair<QByteArray, QByteArray>> digests;
    for (const Json &entry : seed::list(seed, kUsers)) {
        const QString loginId = seed::text(entry, kUsers, "login_id", true);
        // Checked here so a repeated seed login id reads as a seed error rather than placeUser's
        // logic_error.
        if (state.userByLoginId(loginId))
            throw std::runtime_error("seed login id used twice: " + loginId.toStdString());
        const QString role = seed::text(entry, kUsers, "role", false);
        const QString password = seed::text(entry, kUsers, "password", true);
        // A missing role becomes "user", and a missing id lets placeUser generate one.
        DevUser &user = state.placeUser(loginId, seed::text(entry, kUsers, "nickname", false),
            role.isEmpty() ? QStringLiteral("user") : role, seed::text(entry, kUsers, "id", false));
        // A password seen before reuses the stored salt and digest, so later checkPassword calls
        // for these users still derive with that salt.
        if (const auto digest = digests.constFind(password); digest != digests.cend()) {
            user.passwordSalt = digest->first;
            user.passwordHash = digest->second;
        } else {
            state.setPassword(user, password);
            digests.insert(password, { user.passwordSalt, user.passwordHash });
        }
        if (const QString avatar = seed::text(entry, kUsers, "avatar_url", false);
            !avatar.isEmpty())
            user.avatarUrl = avatar;
        // Kept as the seed's text, not parsed; otherwise placeUser's current UTC time stays.
        if (const QString created = seed::text(entry, kUsers, "created_at", false);
            !created.isEmpty())
            user.createdAt = created;
        user.isDisabled = seed::flag(entry, kUsers, "is_disabled", false);
    }
    // The social part checks every user it names with userById, so users are placed first.
    state.loadSeedDevices(seed);
    state.m_chats.loadSeed(seed, state);
    state.m_social.loadSeed(seed, state);
    state.m_bots.loadSeed(seed);
    state.m_moments.loadSeed(seed);
    state.m_favorites.loadSeed(seed);
    state.m_messageCenter.loadSeed(seed);
    state.m_console.loadSeed(seed);
    collectMedia(seed, state.m_seedPictures, state.m_seedVideos);
    // The generated runs of messages name files of their own.
    for (const DevMessage &message : state.m_chats.messages()) {
        for (const std::optional<QString> &path : { message.mediaUrl, message.mediaThumbnailUrl }) {
            if (path)
                noteMediaPath(*path, state.m_seedPictures, state.m_seedVideos);
        }
    }
    return state;
}

DevState DevState::fromSeedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the seed file " + path.toStdString() + ": "
            + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    QString whyNot;
    const std::optional<Json> seed = json::parse(bytes, &whyNot);
    if (!seed)
        throw std::runtime_error(
            "the seed file " + path.toStdString() + " cannot be read: " + whyNot.toStdString());
    return fromSeed(*seed);
}

DevUser *DevState::userById(const QString &id)
{
    const auto at = m_userAt.constFind(id);
    // m_userAt holds positions in m_users, so it must be rebuilt whenever a user is erased from
    // the middle.
    return at == m_userAt.cend() ? nullptr : &m_users[size_t(*at)];
}

DevUser *DevState::userByLoginId(const QString &loginId)
{
    const auto at = m_loginAt.constFind(loginId);
    return at == m_loginAt.cend() ? nullptr : &m_users[size_t(*at)];
}

// Positions shift down after an erase: removing the user at 2 of 5 moves users 3 and 4 to 2 and 3.
void DevState::indexUsers()
{
    m_userAt.clear();
    m_loginAt.clear();
    for (size_t i = 0; i < m_users.size(); ++i) {
        m_userAt.insert(m_users[i].id, qsizetype(i));
        m_loginAt.insert(m_users[i].loginId, qsizetype(i));
    }
}

DevUser &DevState::addUser(const QString &loginId, const QString &nickname, const QString &password,
    const QString &role, const QString &id)
{
    DevUser &user = placeUser(loginId, nickname, role, id);
    setPassword(user, password);
    return user;
}

DevUser &DevState::placeUser(
    const QString &loginId, const QString &nickname, const QString &role, const QString &id)
{
    if (userByLoginId(loginId))
        throw std::logic_error("login id already taken");
    if (!id.isEmpty() && userById(id))
        throw std::logic_error("user id already taken");
    DevUser user;
    user.id = id;
    // A generated "uN" id skips ids already taken, such as a seeded "u1".
    while (user.id.isEmpty() || userById(user.id))
        user.id = QStringLiteral("u%1").arg(m_nextId++);
    user.loginId = loginId;
    user.nickname = nickname;
    user.role = role;
    user.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    // size() before the push_back is the new user's position.
    m_userAt.insert(user.id, qsizetype(m_users.size()));
    m_loginAt.insert(user.loginId, qsizetype(m_users.size()));
    m_users.push_back(std::move(user));
    return m_users.back();
}

bool DevState::checkPassword(const DevUser &user, const QString &password) const
{
    return sameBytes(hashPassword(password, user.passwordSalt), user.passwordHash);
}

void DevState::setPassword(DevUser &user, const QString &password)
{
    user.passwordSalt = randomBytes(16);
    user.passwordHash = hashPassword(password, user.passwordSalt);
}

DevDevice *DevState::registerDevice(const QString &userId, const Json &description)
{
    const QString installId = textOf(description, "install_id");
    DevDevice *device = nullptr;
    qsizetype owned = 0;
    for (DevDevice &candidate : m_devices) {
        if (candidate.userId != userId)
            continue;
        // owned only matters when no match is found, in which case the loop has counted every
        // device of the user.
        ++owned;
        if (candidate.installId == installId) {
            device = &candidate;
            break;
        }
    }
    if (!device) {
        // At kMaxDevicesPerAccount devices a new install is refused; a known install still
        // refreshes.
        if (owned >= kMaxDevicesPerAccount)
            return nullptr;
        m_devices.push_back(DevDevice {});
        device = &m_devices.back();
        // The fresh device has an empty id; a candidate "dN" is taken once deviceById finds this
        // device first, that is, once no earlier device holds it.
        while (device->id.isEmpty() || deviceById(device->id) != device)
            device->id = QStringLiteral("d%1").arg(m_nextId++);
        device->userId = userId;
        device->installId = installId;
        // Numbers registrations in order; a re-registered install keeps its number.
        device->registration = ++m_lastRegistration;
    }
    device->lastActiveAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    const auto take = [&](const char *key, QString &field) {
        // Only non-empty values overwrite, so a later registration leaving a field out keeps the
        // earlier one.
        if (const QString value = textOf(description, key); !value.isEmpty())
            field = value;
    };
    take("device_type", device->deviceType);
    take("device_name", device->deviceName);
    take("platform", device->platform);
    take("app_version", device->appVersion);
    return device;
}

DevDevice *DevState::deviceById(const QString &id)
{
    for (DevDevice &device : m_devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

QList<DevDevice *> DevState::devicesOf(const QString &userId)
{
    QList<DevDevice *> devices;
    for (DevDevice &device : m_devices) {
        if (device.userId == userId)
            devices.append(&device);
    }
    return devices;
}

bool DevState::removeDevice(const QString &id)
{
    const auto it = std::find_if(
        m_devices.begin(), m_devices.end(), [&id](const DevDevice &d) { return d.id == id; });
    if (it == m_devices.end())
        return false;
    m_devices.erase(it);
    // Access grants are kept but marked revoked, so a later check answers Revoked rather than
    // Unknown.
    for (AccessGrant &grant : m_accessTokens) {
        if (grant.deviceId == id)
            grant.revoked = true;
    }
    for (auto grant = m_refreshTokens.begin(); grant != m_refreshTokens.end();) {
        if (grant->deviceId == id) {
            // m_refreshKeys is updated before the erase, while grant still points at the entry.
            m_refreshKeys.remove(grant->userId, grant.key());
            grant = m_refreshTokens.erase(grant);
        } else {
            ++grant;
        }
    }
    return true;
}

bool DevState::removeUser(const QString &id)
{
    const auto it = std::find_if(
        m_users.begin(), m_users.end(), [&id](const DevUser &u) { return u.id == id; });
    if (it == m_users.end())
        return false;
    m_users.erase(it);
    indexUsers();
    // The user's devices go too; indexUsers ran first, so lookups by id already miss.
    std::erase_if(m_devices, [&id](const DevDevice &device) { return device.userId == id; });
    return true;
}

IssuedTokens DevState::issueTokens(
    const QString &userId, const QDateTime &now, const QString &deviceId)
{
    IssuedTokens tokens { randomToken(), randomToken() };
    // The access grant expires m_accessLifetime after now; the refresh grant has no expiry here.
    m_accessTokens.insert(tokens.accessToken,
        AccessGrant { userId, now.addSecs(qint64(m_accessLifetime.count())), deviceId });
    m_refreshTokens.insert(tokens.refreshToken, RefreshGrant { userId, deviceId });
    // When add answers an older token of the user, that token's grant is dropped from the map.
    if (const std::optional<QString> oldest = m_accessKeys.add(userId, tokens.accessToken))
        m_accessTokens.remove(*oldest);
    if (const std::optional<QString> oldest = m_refreshKeys.add(userId, tokens.refreshToken))
        m_refreshTokens.remove(*oldest);
    return tokens;
}

DevState::TokenCheck DevState::checkAccessToken(const QString &token, const QDateTime &now) const
{
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.constEnd())
        return { TokenStatus::Unknown, {} };
    if (it->revoked)
        return { TokenStatus::Revoked, {} };
    // An expiry equal to now already counts as expired.
    if (it->expiresAt <= now)
        return { TokenStatus::Expired, {} };
    return { TokenStatus::Valid, it->userId, it->deviceId };
}

std::optional<IssuedTokens> DevState::refresh(const QString &refreshToken, const QDateTime &now)
{
    const auto it = m_refreshTokens.constFind(refreshToken);
    if (it == m_refreshTokens.constEnd())
        return std::nullopt;
    // Copied before erase, which invalidates it; the old refresh token is gone before new tokens
    // are issued, so each works once.
    const RefreshGrant grant = *it;
    m_refreshKeys.remove(grant.userId, refreshToken);
    m_refreshTokens.erase(it);
    return issueTokens(grant.userId, now, grant.deviceId);
}

void DevState::expireAccessTokens(const QDateTime &now)
{
    // min leaves earlier expiries alone and brings later ones to now, so every access token fails
    // its next check.
    for (AccessGrant &grant : m_accessTokens)
        grant.expiresAt = std::min(grant.expiresAt, now);
}

} // namespace veyra::devserver
