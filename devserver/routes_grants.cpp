/*
 * Serves the token grant and the ticket-signing request from one shared PartnerGrants object. The
 * grant route trades either a refresh token, or an account and password, for whatever grants.issue
 * returns. The signing route runs for an already authenticated user and returns
 * grants.signTicket's text under "query".
 */
#include "devserver/partner_grants.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <memory>

namespace veyra::devserver {

namespace {

DevResponse grant(DevServer &server, PartnerGrants &grants, const DevRequest &request)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return DevResponse::error(422, QStringLiteral("请求格式错误"));
    DevState &state = server.state();

    // Any body carrying "refreshToken" takes this path, even one whose value is not text. In that
    // case given() yields nothing and the answer is 401; the request never falls through to the
    // password path.
    if (body->contains("refreshToken")) {
        const std::optional<QString> refreshToken = textField(*body, "refreshToken").given();
        const std::optional<QString> userId
            = refreshToken ? grants.takeRefreshToken(*refreshToken) : std::nullopt;
        const DevUser *user = userId ? state.userById(*userId) : nullptr;
        // A missing user and a disabled one get the same 401, so the answer does not tell them
        // apart.
        if (!user || user->isDisabled)
            return DevResponse::error(401, QStringLiteral("刷新凭证无效"));
        return DevResponse::json(grants.issue(user->id, server.now()));
    }

    const std::optional<QString> account = textField(*body, "account").given();
    const std::optional<QString> password = textField(*body, "password").given();
    if (!account || !password)
        return DevResponse::error(422, QStringLiteral("请输入账号和密码"));
    // Only the account is trimmed; the password is checked exactly as sent.
    const DevUser *user = state.userByLoginId(account->trimmed());
    // All three failures share one 401 message, so a wrong password and a disabled account look
    // alike.
    if (!user || !state.checkPassword(*user, *password) || user->isDisabled)
        return DevResponse::error(401, QStringLiteral("账号或密码错误"));
    return DevResponse::json(grants.issue(user->id, server.now()));
}

DevResponse signTicket(
    DevServer &server, PartnerGrants &grants, const DevRequest &request, const DevUser &user)
{
    const std::optional<Json> body = request.jsonObject();
    const std::optional<QString> product = body ? textField(*body, "prod").given() : std::nullopt;
    // An absent prod, a non-text prod and an empty one all give this 422; length is checked only
    // after that.
    if (!product || product->isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少产品标识"));
    if (product->size() > kMaxNameLength)
        return tooLong("prod");
    return DevResponse::json(
        Json { { "query", grants.signTicket(user.id, *product, server.now()).toStdString() } });
}

} // namespace

void addGrantRoutes(DevServer &server)
{
    // The shared pointer is copied into every route, including the partner-site ones. Grants
    // issued through one route are therefore seen by the others, and the object lives as long as
    // any route holding it.
    auto grants = std::make_shared<PartnerGrants>();
    server.route("POST", QStringLiteral("/strell/grant/token"),
        [&server, grants](const DevRequest &request) { return grant(server, *grants, request); });
    server.authedRoute("POST", QStringLiteral("/veyra/api/sso/sign"),
        [&server, grants](const DevRequest &request, DevUser &user) {
            return signTicket(server, *grants, request, user);
        });
    addPartnerSiteRoutes(server, grants);
}

} // namespace veyra::devserver
