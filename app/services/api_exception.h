#pragma once

#include <QString>

#include <stdexcept>

namespace veyra {

// A REST call that got no usable answer. HTTP error statuses are not exceptions; they come back
// as an ApiResponse. The text carries no URL query, so it may be shown, logged or reported.
class ApiException : public std::runtime_error
{
public:
    enum class Kind
    {
        Transport, // no HTTP answer: connection, name lookup, TLS, reset, closed client
        BadAnswer, // a 200 answer whose body is not JSON, or lists more than the call takes
        TooLarge, // an answer larger than the program takes, refused as it arrived
        BadRequest, // the request could not be formed, e.g. an id that cannot be a path segment
    };

    ApiException(Kind kind, const QString &text);

    Kind kind() const { return m_kind; }
    QString text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
};

} // namespace veyra
