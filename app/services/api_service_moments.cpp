/*
 * Builds the moments calls: the paged feed, detail, create, like, comment and delete. Post ids are
 * placed after kMoments through pathSegment.
 */
#include "services/api_service.h"

namespace veyra {

namespace {

// The trailing slash lets ids and action suffixes be appended directly, while feed and create use
// their own fixed paths.
const QString kMoments = QStringLiteral("/api/moments/");

} // namespace

QCoro::Task<ApiResponse> ApiService::getMomentFeed(int page, std::optional<QString> userId)
{
    Query query { { QStringLiteral("page"), QString::number(page) } };
    if (userId)
        query.append({ QStringLiteral("user_id"), *userId });
    // The feed's list sits under items and is capped at kMaxMomentPage, and user_id is added only
    // when given.
    CallOptions options { .maxEntries = kMaxMomentPage, .listMember = "items" };
    co_return co_await get(QStringLiteral("/api/moments/feed"), std::move(query), options);
}

QCoro::Task<ApiResponse> ApiService::getMomentDetail(QString postId)
{
    const QString path = kMoments + pathSegment(postId);
    co_return co_await get(path);
}

QCoro::Task<ApiResponse> ApiService::createMoment(std::optional<QString> content,
    std::optional<QStringList> images, std::optional<QString> videoUrl, QString visibility,
    std::optional<QStringList> visibleUserIds)
{
    // visibility is always sent, and content, images, video_url and visible_user_ids only when
    // given, so a text-only post has no images key.
    Json body = Json::object();
    if (content)
        body["content"] = content->toStdString();
    if (images)
        body["images"] = json::fromStringList(*images);
    if (videoUrl)
        body["video_url"] = videoUrl->toStdString();
    body["visibility"] = visibility.toStdString();
    if (visibleUserIds)
        body["visible_user_ids"] = json::fromStringList(*visibleUserIds);
    co_return co_await post(QStringLiteral("/api/moments/create"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::likeMoment(QString postId)
{
    const QString path = kMoments + pathSegment(postId) + QStringLiteral("/like");
    co_return co_await post(path);
}

QCoro::Task<ApiResponse> ApiService::commentMoment(QString postId, QString content)
{
    const QString path = kMoments + pathSegment(postId) + QStringLiteral("/comment");
    Json body { { "content", content.toStdString() } };
    co_return co_await post(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::deleteMoment(QString postId)
{
    // Delete and detail share one path and differ only in HTTP method.
    const QString path = kMoments + pathSegment(postId);
    co_return co_await del(path);
}

} // namespace veyra
