#pragma once

#include "devserver/exchange.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace veyra::devserver::seed {

// Readers for the seed file's entries. Each throws std::runtime_error naming the list and the key
// of a value of the wrong type; an absent or null value is no value.

[[noreturn]] void fail(const char *list, const std::string &what);

// The entries of `key` (none when absent); each must be an object.
Json list(const Json &seed, const char *key);
QString text(const Json &entry, const char *list, const char *key, bool required);
std::optional<QString> optionalText(const Json &entry, const char *list, const char *key);
QStringList texts(const Json &entry, const char *list, const char *key);
bool flag(const Json &entry, const char *list, const char *key, bool fallback);
std::optional<qint64> number(const Json &entry, const char *list, const char *key);
// An ISO-8601 time (UTC without a zone); invalid when absent.
QDateTime time(const Json &entry, const char *list, const char *key);

} // namespace veyra::devserver::seed
