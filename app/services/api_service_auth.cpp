/*
 * Builds the three account-entry calls (login, registration and token refresh), each a JSON POST
 * whose CallOptions turn off both refreshOn401 and bearer.
 */
#include "services/api_service.h"

#include <QCoreApplication>

namespace veyra {

QCoro::Task<ApiResponse> ApiService::login(
    QString loginId, QString password, bool rememberMe, Json device)
{
    Json body {
        { "login_id", loginId.toStdString() },
        { "password", password.toStdString() },
        { "remember_me", rememberMe },
        { "device", device },
    };
    // C++ designated initializers must follow the declaration order of CallOptions' fields, so
    // refreshOn401 has to stay before bearer.
    CallOptions options { .refreshOn401 = false, .bearer = false };
    co_return co_await post(QStringLiteral("/api/auth/login"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::registerAccount(
    QString loginId, std::optional<QString> nickname, QString password)
{
    // Trimmed so that a version made only of whitespace counts as empty and sends neither the
    // client_version field nor the header.
    const QString version = QCoreApplication::applicationVersion().trimmed();
    // nickname is always present, as JSON null when not given, and agree is always true.
    Json body {
        { "login_id", loginId.toStdString() },
        { "password", password.toStdString() },
        { "nickname", nickname ? Json(nickname->toStdString()) : Json(nullptr) },
        { "agree", true },
    };
    CallOptions options { .refreshOn401 = false, .bearer = false };
    if (!version.isEmpty()) {
        body["client_version"] = version.toStdString();
        options.headers.append({ QByteArrayLiteral("X-Client-Version"), version.toUtf8() });
    }
    co_return co_await post(QStringLiteral("/api/auth/register"), std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::refreshToken(QString refreshToken)
{
    Json body { { "refresh_token", refreshToken.toStdString() } };
    CallOptions options { .refreshOn401 = false, .bearer = false };
    co_return co_await post(QStringLiteral("/api/auth/refresh"), std::move(body), options);
}

} // namespace veyra
