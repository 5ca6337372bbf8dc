/*
 * Serves the moments feed: paged listing, one post with its likes and comments, posting, liking,
 * commenting and deleting, all for the signed-in user. Every route that names a post goes through
 * visibleMoment, so a post the caller may not see gets the same 404 as a missing one. authorJson
 * keeps posts, likes and comments readable after an author's account is gone. Limits on pictures,
 * posts per author and comments per post are checked when writing, against the moments store in
 * DevState.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <algorithm>
#include <variant>

namespace veyra::devserver {

namespace {

// Page n covers positions (n - 1) * 10 to n * 10 - 1 of the visible list; page 3 covers 20 to 29.
constexpr int kPageSize = 10;

// The short record of an author, also for one whose account is gone.
Json authorJson(DevState &state, const QString &userId)
{
    if (const DevUser *user = state.userById(userId))
        return userBrief(*user);
    // Same keys as a real brief, so clients read both alike.
    return Json { { "id", userId.toStdString() }, { "login_id", "" }, { "nickname", "未知用户" },
        { "avatar_url", nullptr } };
}

Json momentJson(DevServer &server, const DevMoment &moment, const QString &viewerId)
{
    DevState &state = server.state();
    // like_count and comment_count are the list sizes; liked is for the viewer, not the author.
    Json json {
        { "id", moment.id.toStdString() },
        { "user", authorJson(state, moment.userId) },
        { "content", textJson(moment.content) },
        { "images", textListJson(moment.images) },
        { "video_url", textJson(moment.videoUrl) },
        { "visibility", moment.visibility.toStdString() },
        { "like_count", moment.likes.size() },
        { "comment_count", moment.comments.size() },
        { "liked", moment.likedBy(viewerId) },
        { "created_at", moment.createdAt.toStdString() },
    };
    // Only the author learns whom a restricted post names.
    if (viewerId == moment.userId && !moment.visibleUserIds.isEmpty())
        json["visible_user_ids"] = textListJson(moment.visibleUserIds);
    return json;
}

Json commentJson(DevServer &server, const DevMomentComment &comment)
{
    return Json {
        { "id", comment.id.toStdString() },
        { "user", authorJson(server.state(), comment.userId) },
        { "content", comment.content.toStdString() },
        { "created_at", comment.createdAt.toStdString() },
    };
}

// The post the caller may see, or the refusal; a hidden post looks like a missing one.
std::variant<DevMoment *, DevResponse> visibleMoment(
    DevServer &server, const DevUser &user, const QString &id)
{
    DevMoment *moment = server.state().moments().byId(id);
    if (!moment || !moment->visibleTo(user.id))
        return DevResponse::error(404, QStringLiteral("动态不存在或已删除"));
    return moment;
}

DevResponse feed(DevServer &server, const DevRequest &request, DevUser &user)
{
    // A missing page, an unreadable one, and zero or a negative number all give 422.
    const std::optional<int> page = queryNumber(request, QStringLiteral("page"));
    if (!page || *page < 1)
        return DevResponse::error(422, QStringLiteral("页码无效"));
    const std::optional<QString> authorId = request.queryValue(QStringLiteral("user_id"));
    QList<const DevMoment *> visible;
    for (const DevMoment *moment : server.state().moments().all()) {
        if (moment->visibleTo(user.id) && (!authorId || moment->userId == *authorId))
            visible.append(moment);
    }
    // The page is widened before multiplying, so a very large page number does not overflow int.
    // For page 2 with 25 visible posts, start is 10, items 10 to 19 are sent, and has_more is true
    // because 20 < 25. A page past the end gives empty items and has_more false.
    const qsizetype start = qsizetype(*page - 1) * kPageSize;
    Json items = Json::array();
    for (qsizetype i = start; i < visible.size() && i < start + kPageSize; ++i)
        items.push_back(momentJson(server, *visible.at(i), user.id));
    return DevResponse::json(
        Json { { "items", items }, { "has_more", start + kPageSize < visible.size() } });
}

DevResponse detail(DevServer &server, const DevRequest &request, DevUser &user)
{
    auto found = visibleMoment(server, user, request.args.value(0));
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    const DevMoment &moment = *std::get<DevMoment *>(found);
    Json likes = Json::array();
    for (const DevMomentLike &like : moment.likes) {
        // Looked up separately so the nickname can fall back when the liker's account is gone.
        const DevUser *liker = server.state().userById(like.userId);
        likes.push_back(Json {
            { "user_id", like.userId.toStdString() },
            { "user", authorJson(server.state(), like.userId) },
            { "nickname", liker ? liker->nickname.toStdString() : std::string("未知用户") },
            { "created_at", like.createdAt.toStdString() },
        });
    }
    Json comments = Json::array();
    for (const DevMomentComment &comment : moment.comments)
        comments.push_back(commentJson(server, comment));
    return DevResponse::json(Json { { "moment", momentJson(server, moment, user.id) },
        { "likes", likes }, { "comments", comments } });
}

DevResponse createMoment(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    DevMoment moment;
    std::optional<QStringList> images;
    std::optional<QStringList> visibleUserIds;
    // content and video_url are read straight into the post's optional fields.
    if (auto refusal = optionalText(body, "content", moment.content, kMaxMomentLength))
        return *refusal;
    if (auto refusal = optionalText(body, "video_url", moment.videoUrl, kMaxTextLength))
        return *refusal;
    // More than nine pictures are refused as such below; a list past any list's bound is not even
    // read.
    if (auto refusal = optionalTextList(body, "images", images, kMaxIdListEntries, kMaxTextLength))
        return *refusal;
    if (auto refusal = optionalTextList(
            body, "visible_user_ids", visibleUserIds, kMaxIdListEntries, kMaxIdLength))
        return *refusal;
    moment.userId = user.id;
    // A missing visibility reads as an empty string, which must still pass isVisibility.
    moment.visibility = textOf(body, "visibility");
    if (!DevMoment::isVisibility(moment.visibility))
        return DevResponse::error(422, QStringLiteral("可见范围无效"));
    // Blank content and an empty video address are dropped before the emptiness check, so they
    // count as absent.
    if (moment.content && moment.content->trimmed().isEmpty())
        moment.content.reset();
    moment.images = images.value_or(QStringList());
    if (moment.videoUrl && moment.videoUrl->isEmpty())
        moment.videoUrl.reset();
    if (!moment.content && moment.images.isEmpty() && !moment.videoUrl)
        return DevResponse::error(422, QStringLiteral("动态内容不能为空"));
    // Checked after emptiness, so a list of ten pictures reaches here and gets this 422 rather
    // than the list-bound refusal.
    if (moment.images.size() > 9)
        return DevResponse::error(422, QStringLiteral("最多9张图片"));
    moment.visibleUserIds = visibleUserIds.value_or(QStringList());
    // Counts all the author's existing posts, so having exactly kMaxMomentsPerAuthor already
    // refuses the next one.
    const QList<const DevMoment *> posted = server.state().moments().all();
    if (std::count_if(posted.begin(), posted.end(),
            [&user](const DevMoment *earlier) { return earlier->userId == user.id; })
        >= kMaxMomentsPerAuthor)
        return DevResponse::error(
            409, QStringLiteral("动态已达%1条，请先删除旧的动态").arg(kMaxMomentsPerAuthor));
    // The time is set only after every check has passed.
    moment.createdAt = timeText(server.now());
    const DevMoment &added = server.state().moments().add(std::move(moment));
    return DevResponse::json(momentJson(server, added, user.id));
}

DevResponse like(DevServer &server, const DevRequest &request, DevUser &user)
{
    auto found = visibleMoment(server, user, request.args.value(0));
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    DevMoment &moment = *std::get<DevMoment *>(found);
    // toggleLike's result is the new state, and like_count is read after the toggle.
    const bool liked = server.state().moments().toggleLike(moment, user.id, timeText(server.now()));
    return DevResponse::json(Json { { "liked", liked }, { "like_count", moment.likes.size() } });
}

DevResponse comment(DevServer &server, const DevRequest &request, DevUser &user)
{
    auto found = visibleMoment(server, user, request.args.value(0));
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    const std::optional<Json> body = request.jsonObject();
    const QString content = body ? textOf(*body, "content").trimmed() : QString();
    // Length is measured after trimming. The message states the range 1 to 500, which must stay in
    // step with kMaxCommentLength.
    if (content.isEmpty() || content.size() > kMaxCommentLength)
        return DevResponse::error(422, QStringLiteral("评论须为1到500个字符"));
    DevMoment &moment = *std::get<DevMoment *>(found);
    // The author's comments and the others' are bounded apart: however many accounts fill the
    // others' room, the author still answers.
    const bool byAuthor = moment.userId == user.id;
    // With comments by A (the author), B, B and C: when B comments, own is 2 and side is 3; when A
    // comments, own is 1 and side is 1.
    qsizetype own = 0; // the commenter's
    qsizetype side = 0; // the author's when the author comments, else the others'
    for (const DevMomentComment &earlier : moment.comments) {
        own += earlier.userId == user.id ? 1 : 0;
        side += (earlier.userId == moment.userId) == byAuthor ? 1 : 0;
    }
    // The author is exempt from the per-commenter bound and is limited only by the author's side
    // count.
    if (!byAuthor && own >= kMaxCommentsPerCommenter)
        return DevResponse::error(
            409, QStringLiteral("你在这条动态的评论已达%1条").arg(kMaxCommentsPerCommenter));
    if (side >= kMaxCommentsPerMoment)
        return DevResponse::error(
            409, QStringLiteral("这条动态的评论已达%1条").arg(kMaxCommentsPerMoment));
    const DevMomentComment &added
        = server.state().moments().addComment(moment, user.id, content, timeText(server.now()));
    return DevResponse::json(commentJson(server, added));
}

DevResponse removeMoment(DevServer &server, const DevRequest &request, DevUser &user)
{
    // visibleMoment runs first, so a post hidden from the caller gives 404, not the 403 below.
    const QString id = request.args.value(0);
    auto found = visibleMoment(server, user, id);
    if (auto *refusal = std::get_if<DevResponse>(&found))
        return *refusal;
    if (std::get<DevMoment *>(found)->userId != user.id)
        return DevResponse::error(403, QStringLiteral("只能删除自己的动态"));
    server.state().moments().remove(id);
    return DevResponse::json(Json { { "id", id.toStdString() } });
}

} // namespace

void addMomentRoutes(DevServer &server)
{
    // The base already ends in a slash, so each suffix below is written without one.
    const QString base = QStringLiteral("/veyra/api/moments/");
    const FamilyRoutes on(server, base);
    on("GET", "feed", feed);
    on("POST", "create", createMoment);
    on("GET", "<arg>", detail);
    on("DELETE", "<arg>", removeMoment);
    on("POST", "<arg>/like", like);
    on("POST", "<arg>/comment", comment);
}

} // namespace veyra::devserver
