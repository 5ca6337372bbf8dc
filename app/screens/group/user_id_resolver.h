#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace veyra {

class ApiService;

// A person the user search offered.
struct UserCandidate
{
    QString id;
    QString nickname;
    QString loginId;
};

// What a typed identifier resolved to: one user id, several people to choose from, or a text
// for the user why nobody came.
struct UserResolution
{
    std::optional<QString> userId {};
    QList<UserCandidate> choices {};
    std::optional<QString> error {};
};

// Turns what a manager typed to add someone into a user: a UUID is taken as it stands (the
// server decides); six or more digits try the phone search first; else, or when that found
// nobody, the general search. People already in the group are never offered.
QCoro::Task<UserResolution> resolveUserId(ApiService &api, QString text, QSet<QString> memberIds);

bool looksLikeUuid(const QString &text);
bool looksLikePhone(const QString &text);

} // namespace veyra
