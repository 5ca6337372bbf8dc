#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// A friend, with the user's own remark, group and tags.
struct FriendModel
{
    QString id;
    QString loginId;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;
    QString friendId;
    std::optional<QString> createdAt;
    std::optional<QString> groupName;
    std::optional<QString> remark;
    QStringList tags;
    bool isStarred = false;

    // Throws DecodeError naming the key of a value of the wrong type; a tag that is not a text
    // fails the whole record.
    static FriendModel fromJson(const Json &object);
};

} // namespace veyra
