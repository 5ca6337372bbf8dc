#pragma once

#include "devserver/exchange.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace veyra::devserver {

struct DevMomentLike
{
    QString userId;
    QString createdAt;
};

struct DevMomentComment
{
    QString id;
    QString userId;
    QString content;
    QString createdAt;
};

// A post of the moments feed. Who may see it follows its visibility: "public" everyone,
// "private" only its author, "partial" the listed users, "exclude" everyone but the listed users;
// the author always sees it.
struct DevMoment
{
    QString id;
    QString userId;
    std::optional<QString> content;
    QStringList images;
    std::optional<QString> videoUrl;
    QString visibility = QStringLiteral("public");
    QStringList visibleUserIds;
    QList<DevMomentLike> likes;
    QList<DevMomentComment> comments;
    QString createdAt;

    bool visibleTo(const QString &userId) const;
    bool likedBy(const QString &userId) const;
    static bool isVisibility(const QString &text);
};

class MomentBook
{
public:
    // The seed's "moments": "id", "user_id", "created_at" and optionally "content", "images",
    // "video_url", "visibility", "visible_user_ids", "likes" (objects with "user_id",
    // "created_at") and "comments" (objects with "id", "user_id", "content", "created_at").
    // Throws std::runtime_error on a malformed entry.
    void loadSeed(const Json &seed);

    // Newest first.
    QList<const DevMoment *> all() const;
    DevMoment *byId(const QString &id);
    DevMoment &add(DevMoment moment);
    bool remove(const QString &id);
    // Turns the user's like on when it is off, off when it is on; answers whether it is on.
    bool toggleLike(DevMoment &moment, const QString &userId, const QString &now);
    const DevMomentComment &addComment(
        DevMoment &moment, const QString &userId, const QString &content, const QString &now);

private:
    std::deque<DevMoment> m_moments; // oldest first
    int m_nextId = 1;
};

} // namespace veyra::devserver
