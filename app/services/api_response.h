#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// The answer of one REST call. `data` is the decoded body of a 200 answer; `error` is the text for
// the user of any other status (a call may leave it out, as its method says). A 2xx status other
// than 200 carries no data.
struct ApiResponse
{
    int statusCode = 0;
    std::optional<Json> data;
    std::optional<QString> error;

    bool isSuccess() const { return statusCode >= 200 && statusCode < 300; }
    // The error text for the user, or the caller's own text when the answer has none (or an
    // empty one).
    QString errorOr(const QString &fallback) const
    {
        return error && !error->trimmed().isEmpty() ? *error : fallback;
    }
};

} // namespace veyra
