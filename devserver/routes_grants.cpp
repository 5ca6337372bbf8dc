#include "devserver/dev_server.h"
#include "devserver/routes.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QUrl>

#include <memory>

namespace veyra::devserver {

namespace {

constexpr int kPartnerTokenLifetime = 7200;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// The partner side: its own tokens, unrelated to the chat server's, and the key that signs
// sign-on tickets. Lives as long as the routes that hold it.
struct PartnerGrants
{
    QHash<QString, QString> refreshTokens; // token -> user id, spent by a refresh
    QByteArray ticketKey = randomBytes(32);

    Json issue(const QString &userId)
    {
        const QString refreshToken
            = QStringLiteral("pr_") + QString::fromLatin1(randomBytes(16).toHex());
        refreshTokens.insert(refreshToken, userId);
        return Json {
            { "accessToken", "pa_" + randomBytes(16).toHex().toStdString() },
            { "refreshToken", refreshToken.toStdString() },
            { "accessExpiresIn", kPartnerTokenLifetime },
        };
    }
};

std::optional<QString> textField(const Json &body, const char *key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

DevResponse grant(DevServer &server, PartnerGrants &grants, const DevRequest &request)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return DevResponse::error(422, QStringLiteral("请求格式错误"));
    DevState &state = server.state();

    if (body->contains("refreshToken")) {
        const std::optional<QString> refreshToken = textField(*body, "refreshToken");
        const QString userId = refreshToken ? grants.refreshTokens.take(*refreshToken) : QString();
        const DevUser *user = userId.isEmpty() ? nullptr : state.userById(userId);
        if (!user || user->isDisabled)
            return DevResponse::error(401, QStringLiteral("刷新凭证无效"));
        return DevResponse::json(grants.issue(user->id));
    }

    const std::optional<QString> account = textField(*body, "account");
    const std::optional<QString> password = textField(*body, "password");
    if (!account || !password)
        return DevResponse::error(422, QStringLiteral("请输入账号和密码"));
    const DevUser *user = state.userByLoginId(account->trimmed());
    if (!user || !state.checkPassword(*user, *password) || user->isDisabled)
        return DevResponse::error(401, QStringLiteral("账号或密码错误"));
    return DevResponse::json(grants.issue(user->id));
}

// A ticket the product checks with the shared key: who, for which product, when.
DevResponse signTicket(
    DevServer &server, PartnerGrants &grants, const DevRequest &request, const DevUser &user)
{
    const std::optional<Json> body = request.jsonObject();
    const std::optional<QString> product = body ? textField(*body, "prod") : std::nullopt;
    if (!product || product->isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少产品标识"));
    const QByteArray signedPart = "uid=" + QUrl::toPercentEncoding(user.id)
        + "&prod=" + QUrl::toPercentEncoding(*product)
        + "&ts=" + QByteArray::number(server.now().toSecsSinceEpoch());
    const QByteArray signature
        = QMessageAuthenticationCode::hash(signedPart, grants.ticketKey, QCryptographicHash::Sha256)
              .toHex();
    return DevResponse::json(
        Json { { "query", (signedPart + "&sign=" + signature).toStdString() } });
}

} // namespace

void addGrantRoutes(DevServer &server)
{
    auto grants = std::make_shared<PartnerGrants>();
    server.route("POST", QStringLiteral("/strell/grant/token"),
        [&server, grants](const DevRequest &request) { return grant(server, *grants, request); });
    server.authedRoute("POST", QStringLiteral("/veyra/api/sso/sign"),
        [&server, grants](const DevRequest &request, DevUser &user) {
            return signTicket(server, *grants, request, user);
        });
}

} // namespace veyra::devserver
