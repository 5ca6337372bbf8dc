#pragma once

#include "models/contact_model.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra {

// A post of the moments feed.
struct MomentModel
{
    QString id;
    ContactModel user;
    std::optional<QString> content;
    QStringList images; // image addresses
    std::optional<QString> videoUrl;
    QString visibility = QStringLiteral("public"); // "public", "private", "partial" or "exclude"
    qint64 likeCount = 0;
    qint64 commentCount = 0;
    bool liked = false; // by the signed-in user
    std::optional<QString> createdAt;

    // Throws DecodeError naming the key of a value of the wrong type.
    static MomentModel fromJson(const Json &object);

    bool hasVideo() const { return videoUrl && !videoUrl->isEmpty(); }
    bool isRestricted() const;

    bool operator==(const MomentModel &) const = default;
};

// A comment on a post.
struct MomentCommentModel
{
    ContactModel user;
    QString content;
    std::optional<QString> createdAt;

    // Throws DecodeError naming the key of a value of the wrong type, "id" included although the
    // id is not kept.
    static MomentCommentModel fromJson(const Json &object);
};

// A post with its likes and comments, as the post detail view loads it.
struct MomentDetailModel
{
    MomentModel moment;
    QList<Json> likes; // objects, read by the detail view as they are
    QList<MomentCommentModel> comments;

    // Throws DecodeError naming the key of a value of the wrong type; one bad like or comment
    // fails the whole detail.
    static MomentDetailModel fromJson(const Json &object);
};

} // namespace veyra
