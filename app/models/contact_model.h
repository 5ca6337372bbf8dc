#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// The short user record embedded in posts, comments, friend requests and search results.
struct ContactModel
{
    QString id;
    QString loginId;
    std::optional<QString> nickname;
    std::optional<QString> avatarUrl;

    // Throws DecodeError naming the key of a value of the wrong type.
    static ContactModel fromJson(const Json &object);
    // Absent or null counts as an empty object; any other non-object value throws DecodeError
    // naming `key`.
    static ContactModel fromMember(const Json &object, const char *key);

    bool operator==(const ContactModel &) const = default;
};

} // namespace veyra
