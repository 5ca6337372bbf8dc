#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

namespace veyra {

// A group as the member sees it.
struct GroupInfoModel
{
    std::optional<QString> name;
    std::optional<QString> announcement;
    std::optional<QString> description;
    QString myRole = QStringLiteral("member");
    std::optional<QString> myAlias;
    std::optional<QString> myRemark;
    bool savedToContacts = false;

    // Throws DecodeError naming the key of a value of the wrong type. The keys the record does
    // not keep (id, type, avatar, member count, creation time) are type-checked all the same.
    static GroupInfoModel fromJson(const Json &object);
};

} // namespace veyra
