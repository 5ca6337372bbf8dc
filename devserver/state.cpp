#include "devserver/state.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <stdexcept>

namespace veyra::devserver {

namespace {

constexpr int kHashRounds = 4096;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(bytes.data()), count / int(sizeof(quint32)));
    return bytes;
}

QString randomToken()
{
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
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

QString seedText(const Json &object, const char *key, bool required)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        if (required)
            throw std::runtime_error(std::string("seed user without \"") + key + "\"");
        return {};
    }
    if (!it->is_string())
        throw std::runtime_error(std::string("seed user's \"") + key + "\" is not a text");
    return QString::fromStdString(it->get<std::string>());
}

QString textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

} // namespace

Json DevUser::toJson() const
{
    Json json;
    json["id"] = id.toStdString();
    json["login_id"] = loginId.toStdString();
    json["nickname"] = nickname.toStdString();
    json["avatar_url"] = avatarUrl ? Json(avatarUrl->toStdString()) : Json();
    json["role"] = role.toStdString();
    json["is_disabled"] = isDisabled;
    json["created_at"] = createdAt.toStdString();
    json["notify_private"] = notifyPrivate;
    json["notify_group"] = notifyGroup;
    return json;
}

DevState DevState::fromSeed(const Json &seed)
{
    if (!seed.is_object())
        throw std::runtime_error("the seed is not a JSON object");
    DevState state;
    const auto users = seed.find("users");
    if (users == seed.end())
        return state;
    if (!users->is_array())
        throw std::runtime_error("the seed's \"users\" is not a list");
    for (const Json &entry : *users) {
        if (!entry.is_object())
            throw std::runtime_error("a seed user is not a JSON object");
        const QString loginId = seedText(entry, "login_id", true);
        if (state.userByLoginId(loginId))
            throw std::runtime_error("seed login id used twice: " + loginId.toStdString());
        QString role = seedText(entry, "role", false);
        DevUser &user = state.addUser(loginId, seedText(entry, "nickname", false),
            seedText(entry, "password", true), role.isEmpty() ? QStringLiteral("user") : role,
            seedText(entry, "id", false));
        if (const QString avatar = seedText(entry, "avatar_url", false); !avatar.isEmpty())
            user.avatarUrl = avatar;
        if (const QString created = seedText(entry, "created_at", false); !created.isEmpty())
            user.createdAt = created;
        const auto disabled = entry.find("is_disabled");
        user.isDisabled
            = disabled != entry.end() && disabled->is_boolean() && disabled->get<bool>();
    }
    state.m_chats.loadSeed(seed, state);
    state.m_social.loadSeed(seed, state);
    return state;
}

DevState DevState::fromSeedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the seed file " + path.toStdString() + ": "
            + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    const Json seed = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (seed.is_discarded())
        throw std::runtime_error("the seed file " + path.toStdString() + " is not valid JSON");
    return fromSeed(seed);
}

DevUser *DevState::userById(const QString &id)
{
    for (DevUser &user : m_users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

DevUser *DevState::userByLoginId(const QString &loginId)
{
    for (DevUser &user : m_users) {
        if (user.loginId == loginId)
            return &user;
    }
    return nullptr;
}

DevUser &DevState::addUser(const QString &loginId, const QString &nickname, const QString &password,
    const QString &role, const QString &id)
{
    if (userByLoginId(loginId))
        throw std::logic_error("login id already taken");
    if (!id.isEmpty() && userById(id))
        throw std::logic_error("user id already taken");
    DevUser user;
    user.id = id;
    while (user.id.isEmpty() || userById(user.id))
        user.id = QStringLiteral("u%1").arg(m_nextId++);
    user.loginId = loginId;
    user.nickname = nickname;
    user.role = role;
    user.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    setPassword(user, password);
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

DevDevice &DevState::registerDevice(const QString &userId, const Json &description)
{
    const QString installId = textOf(description, "install_id");
    DevDevice *device = nullptr;
    for (DevDevice &candidate : m_devices) {
        if (candidate.userId == userId && candidate.installId == installId) {
            device = &candidate;
            break;
        }
    }
    if (!device) {
        m_devices.push_back(DevDevice {});
        device = &m_devices.back();
        device->id = QStringLiteral("d%1").arg(m_nextId++);
        device->userId = userId;
        device->installId = installId;
    }
    const auto take = [&](const char *key, QString &field) {
        if (const QString value = textOf(description, key); !value.isEmpty())
            field = value;
    };
    take("device_type", device->deviceType);
    take("device_name", device->deviceName);
    take("platform", device->platform);
    take("app_version", device->appVersion);
    return *device;
}

DevDevice *DevState::deviceById(const QString &id)
{
    for (DevDevice &device : m_devices) {
        if (device.id == id)
            return &device;
    }
    return nullptr;
}

IssuedTokens DevState::issueTokens(const QString &userId, const QDateTime &now)
{
    IssuedTokens tokens { randomToken(), randomToken() };
    m_accessTokens.insert(
        tokens.accessToken, AccessGrant { userId, now.addSecs(qint64(m_accessLifetime.count())) });
    m_refreshTokens.insert(tokens.refreshToken, userId);
    return tokens;
}

DevState::TokenCheck DevState::checkAccessToken(const QString &token, const QDateTime &now) const
{
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.constEnd())
        return { TokenStatus::Unknown, {} };
    if (it->expiresAt <= now)
        return { TokenStatus::Expired, {} };
    return { TokenStatus::Valid, it->userId };
}

std::optional<IssuedTokens> DevState::refresh(const QString &refreshToken, const QDateTime &now)
{
    const auto it = m_refreshTokens.constFind(refreshToken);
    if (it == m_refreshTokens.constEnd())
        return std::nullopt;
    const QString userId = *it;
    m_refreshTokens.erase(it);
    return issueTokens(userId, now);
}

void DevState::expireAccessTokens(const QDateTime &now)
{
    for (AccessGrant &grant : m_accessTokens)
        grant.expiresAt = std::min(grant.expiresAt, now);
}

} // namespace veyra::devserver
