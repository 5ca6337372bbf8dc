/*
 * Decodes the moments feed's posts, comments and post details from server JSON objects. The detail
 * decoder builds on the post and comment decoders, so a type error in the nested post or in any
 * like or comment throws out of the whole detail. isRestricted sorts a post by its visibility
 * text.
 */
#include "models/moment_model.h"

namespace veyra {

MomentModel MomentModel::fromJson(const Json &object)
{
    json::requireObject(object, "MomentModel");
    MomentModel m;
    m.id = json::readString(object, "id");
    m.user = ContactModel::fromMember(object, "user");
    m.content = json::optString(object, "content");
    m.images = json::optStringList(object, "images").value_or(QStringList());
    m.videoUrl = json::optString(object, "video_url");
    // The third argument is the fallback visibility, the same as the field's default.
    m.visibility = json::readString(object, "visibility", QStringLiteral("public"));
    m.likeCount = json::readInt(object, "like_count");
    m.commentCount = json::readInt(object, "comment_count");
    m.liked = json::readBool(object, "liked");
    m.createdAt = json::optString(object, "created_at");
    return m;
}

bool MomentModel::isRestricted() const
{
    // Any other visibility, "public" or an unknown text alike, counts as unrestricted.
    return visibility == QLatin1String("private") || visibility == QLatin1String("partial")
        || visibility == QLatin1String("exclude");
}

MomentCommentModel MomentCommentModel::fromJson(const Json &object)
{
    json::requireObject(object, "MomentCommentModel");
    MomentCommentModel c;
    // Read only so that an id of the wrong type throws; the comment keeps no id.
    json::optString(object, "id");
    c.user = ContactModel::fromMember(object, "user");
    c.content = json::readString(object, "content");
    c.createdAt = json::optString(object, "created_at");
    return c;
}

MomentDetailModel MomentDetailModel::fromJson(const Json &object)
{
    json::requireObject(object, "MomentDetailModel");
    MomentDetailModel d;
    // When no moment object is given, the post stays default-built: empty id, public, zero counts.
    if (const auto moment = json::optObject(object, "moment"))
        d.moment = MomentModel::fromJson(*moment);
    if (const auto likes = json::optArray(object, "likes")) {
        for (const Json &like : *likes) {
            // The check runs before each append, so a bad entry throws and no partial detail is
            // returned.
            if (!like.is_object())
                throw DecodeError(QStringLiteral("likes"), QStringLiteral("array of objects"));
            d.likes.append(like);
        }
    }
    if (const auto comments = json::optArray(object, "comments")) {
        for (const Json &comment : *comments) {
            if (!comment.is_object())
                throw DecodeError(QStringLiteral("comments"), QStringLiteral("array of objects"));
            d.comments.append(MomentCommentModel::fromJson(comment));
        }
    }
    return d;
}

} // namespace veyra
