/*
 * Serves the account routes of the development server: login, registration and token refresh. Each
 * is a POST registered by addAuthRoutes. Each handler reads the request's JSON object and answers
 * a refusal at the first failed check. Otherwise it asks the server's shared DevState to look up,
 * add or issue, stamping issued tokens with server.now(). Login and refresh both answer through
 * tokenAnswer, so their token fields share one shape; login adds the user and the device id.
 */
#include "devserver/route_support.h"
#include "devserver/routes.h"

namespace veyra::devserver {

namespace {

// Shared answer shape of login and refresh; token_type is always the fixed text bearer.
Json tokenAnswer(const IssuedTokens &tokens)
{
    return Json {
        { "access_token", tokens.accessToken.toStdString() },
        { "refresh_token", tokens.refreshToken.toStdString() },
        { "token_type", "bearer" },
    };
}

DevResponse login(DevServer &server, const DevRequest &request)
{
    // A body that is not a JSON object is refused with 422 before any field is read.
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return DevResponse::error(422, QStringLiteral("请求格式错误"));
    const std::optional<QString> loginId = textField(*body, "login_id").given();
    const std::optional<QString> password = textField(*body, "password").given();
    // If either field is not given, the login stops with 422 before any account lookup.
    if (!loginId || !password)
        return DevResponse::error(422, QStringLiteral("请输入账号和密码"));

    DevState &state = server.state();
    // The login id is trimmed before lookup, so surrounding spaces still match; the password is
    // compared exactly as sent.
    DevUser *user = state.userByLoginId(loginId->trimmed());
    // An unknown account and a wrong password share one 401 answer, so the reply does not tell
    // which of the two failed.
    if (!user || !state.checkPassword(*user, *password))
        return DevResponse::error(401, QStringLiteral("账号或密码错误"));
    // The disabled check comes after the password check, so 403 goes only to a caller who gave the
    // right password.
    if (user->isDisabled)
        return DevResponse::error(403, QStringLiteral("账号已被禁用"));

    QString deviceId;
    // The device member is optional and only an object counts; any other value is ignored and the
    // login goes on with deviceId empty.
    if (const auto device = body->find("device"); device != body->end() && device->is_object()) {
        if (auto refusal = deviceDescriptionRefusal(*device))
            return *refusal;
        const DevDevice *registered = state.registerDevice(user->id, *device);
        // A null answer from registerDevice is answered as too many devices, and no tokens are
        // issued.
        if (!registered)
            return tooManyDevices();
        deviceId = registered->id;
    }

    // The tokens are tied to the device id, which is empty when no device was given.
    Json answer = tokenAnswer(state.issueTokens(user->id, server.now(), deviceId));
    answer["user"] = Json {
        { "id", user->id.toStdString() },
        { "login_id", user->loginId.toStdString() },
        { "nickname", user->nickname.toStdString() },
        { "avatar_url", user->avatarUrl ? Json(user->avatarUrl->toStdString()) : Json() },
        { "role", user->role.toStdString() },
    };
    // An empty device id is sent as JSON null rather than as an empty string.
    answer["device_id"] = deviceId.isEmpty() ? Json() : Json(deviceId.toStdString());
    return DevResponse::json(answer);
}

DevResponse registerAccount(DevServer &server, const DevRequest &request)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return DevResponse::error(422, QStringLiteral("请求格式错误"));
    // A login_id or password that is not given becomes an empty string here, so the length checks
    // below refuse it instead of a separate missing-field check.
    const QString loginId = textField(*body, "login_id").given().value_or(QString()).trimmed();
    const QString password = textField(*body, "password").given().value_or(QString());
    // A registration without a nickname goes by its login id.
    const auto nicknameValue = body->find("nickname");
    // A null nickname counts as not given, so it falls back to the login id just as an absent one
    // does.
    const bool nicknameGiven = nicknameValue != body->end() && !nicknameValue->is_null();
    const QString nickname = nicknameGiven
        ? textField(*body, "nickname").given().value_or(QString()).trimmed()
        : loginId;
    const auto agree = body->find("agree");
    // agree must be exactly JSON true; a string or the number 1 is refused.
    if (agree == body->end() || *agree != Json(true))
        return DevResponse::error(400, QStringLiteral("请先同意用户协议"));
    if (auto refusal = loginIdRefusal(loginId))
        return *refusal;
    if (password.size() < 6)
        return DevResponse::error(422, QStringLiteral("密码至少6位"));
    if (password.size() > kMaxPasswordLength)
        return tooLong("password");
    if (nickname.isEmpty())
        return DevResponse::error(422, QStringLiteral("昵称不能为空"));
    if (nickname.size() > kMaxNameLength)
        return tooLong("nickname");

    DevState &state = server.state();
    // The duplicate, capacity and rate checks run only after every field has passed, so a
    // malformed request never reaches admit.
    if (state.userByLoginId(loginId))
        return DevResponse::error(409, QStringLiteral("该账号已被注册"));
    if (qsizetype(state.users().size()) >= kMaxAccounts)
        return DevResponse::error(507, QStringLiteral("注册人数已满，暂时无法注册新账号"));
    // The sign-up rate is asked last and keyed on the request's peer, right before the account is
    // added.
    if (!state.signUps().admit(request.peer, server.now()))
        return DevResponse::error(429, QStringLiteral("注册过于频繁，请稍后再试"));
    const DevUser &user = state.addUser(loginId, nickname, password);
    return DevResponse::json(Json {
        { "id", user.id.toStdString() },
        { "login_id", user.loginId.toStdString() },
        { "nickname", user.nickname.toStdString() },
    });
}

DevResponse refresh(DevServer &server, const DevRequest &request)
{
    const std::optional<Json> body = request.jsonObject();
    // A missing body and a missing refresh_token end in the same 422.
    const std::optional<QString> refreshToken
        = body ? textField(*body, "refresh_token").given() : std::nullopt;
    if (!refreshToken)
        return DevResponse::error(422, QStringLiteral("缺少刷新凭证"));
    // The state alone decides whether the refresh token is good; any nullopt from it is answered
    // with 401.
    const std::optional<IssuedTokens> tokens = server.state().refresh(*refreshToken, server.now());
    if (!tokens)
        return DevResponse::error(401, QStringLiteral("刷新凭证无效"));
    return DevResponse::json(tokenAnswer(*tokens));
}

} // namespace

void addAuthRoutes(DevServer &server)
{
    // The lambdas capture the server by reference, so the server must outlive its routes.
    server.route("POST", QStringLiteral("/veyra/api/auth/login"),
        [&server](const DevRequest &request) { return login(server, request); });
    server.route("POST", QStringLiteral("/veyra/api/auth/register"),
        [&server](const DevRequest &request) { return registerAccount(server, request); });
    server.route("POST", QStringLiteral("/veyra/api/auth/refresh"),
        [&server](const DevRequest &request) { return refresh(server, request); });
}

} // namespace veyra::devserver
