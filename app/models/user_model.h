#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// An account. The store changes the avatar and the notification switches of its current user in
// place; every other field stays as decoded.
struct UserModel
{
    QString id;
    QString loginId;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;
    QString role = QStringLiteral("user"); // "user" or "superadmin"
    bool isDisabled = false;
    std::optional<QString> createdAt;
    bool notifyPrivate = true;
    bool notifyGroup = true;

    // Throws DecodeError naming the key of a value of the wrong type.
    static UserModel fromJson(const Json &object);
    // Seven keys; the notification switches are not written.
    Json toJson() const;

    bool isSuperAdmin() const { return role == QLatin1String("superadmin"); }
};

} // namespace veyra
