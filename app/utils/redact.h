#pragma once

#include <QString>

namespace veyra {

// Removes the query (and fragment) of every URL in a text, since media, push and grant URLs carry
// tokens there. Used before any error text reaches the user, a log line or reportError.
QString redactUrlQueries(const QString &text);

} // namespace veyra
