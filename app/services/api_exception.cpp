/*
 * Both the what() text and the stored text have URL queries redacted.
 */
#include "services/api_exception.h"

#include "utils/redact.h"

namespace veyra {

ApiException::ApiException(Kind kind, const QString &text)
    : std::runtime_error(redactUrlQueries(text).toStdString())
    , m_kind(kind)
    , m_text(redactUrlQueries(text))
{ }

} // namespace veyra
