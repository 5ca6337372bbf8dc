#pragma once

#include "devserver/exchange.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra::devserver {

class DevServer;
struct DevUser;

// Small readers and writers the route families share.

// The member as a text; nullopt when it is absent or not a text.
std::optional<QString> bodyText(const Json &body, const char *key);
// The member as a boolean; nullopt when it is absent or not a boolean.
std::optional<bool> bodyFlag(const Json &body, const char *key);
// The member as a list of texts; nullopt when it is absent or anything else.
std::optional<QStringList> bodyTexts(const Json &body, const char *key);
// The query value as a whole number; nullopt when absent or not one.
std::optional<int> queryNumber(const DevRequest &request, const QString &key);

QString isoTime(const QDateTime &time);
Json textOrNull(const std::optional<QString> &text);
Json textList(const QStringList &texts);
// The short user record of posts, comments and likes.
Json contactJson(const DevUser *user, const QString &userId);

// The answer of a request whose body is not a JSON object.
DevResponse malformedBody();

} // namespace veyra::devserver
