#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// One member of a group.
struct GroupMemberModel
{
    QString userId;
    QString role = QStringLiteral("member"); // "owner", "admin" or "member"
    std::optional<QString> nickname;
    std::optional<QString> loginId;
    std::optional<QString> avatarUrl;
    std::optional<QString> alias;

    // Throws DecodeError naming the key of a value of the wrong type.
    static GroupMemberModel fromJson(const Json &object);

    bool isOwner() const { return role == QLatin1String("owner"); }
};

} // namespace veyra
