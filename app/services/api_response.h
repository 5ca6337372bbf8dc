#pragma once

#include "utils/json.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace veyra {

// The answer of one REST call. `data` is the decoded body of a 200 answer; `error` is the text for
// the user of any other status (a call may leave it out, as its method says). A 2xx status other
// than 200 carries no data, and neither does a 200 whose body is JSON null. A call that reads its
// 200 answer itself gets the body as UTF-8 JSON text in `body` instead of `data`, not yet known to
// be JSON (none for a null body).
struct ApiResponse
{
    int statusCode = 0;
    std::optional<Json> data = {};
    std::optional<QString> error = {};
    std::optional<QByteArray> body = {};

    // The answer of a 200 whose body decoded to `decoded`. A null body answers nothing, so a
    // caller that reads `data` only when present takes it for the empty answer it is.
    static ApiResponse ofOkBody(Json decoded)
    {
        ApiResponse response { .statusCode = 200 };
        if (!decoded.is_null())
            response.data = std::move(decoded);
        return response;
    }

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    // The error text for the user, or the caller's own text when the answer has none (or an
    // empty one).
    QString errorOr(const QString &fallback) const
    {
        return error && !error->trimmed().isEmpty() ? *error : fallback;
    }
};

} // namespace veyra
