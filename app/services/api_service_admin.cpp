/*
 * Defines the operator console and insights endpoints of ApiService. Each one builds a path from
 * kAdmin or a fixed literal, with ids passed through pathSegment, then adds optional query pairs
 * and a JSON body and hands them to the get, post or del helpers. Its CallOptions choose the
 * answer rule and the list bound. Paged lists are bounded at the page size they ask for; the
 * unpaged lists are bounded at kMaxConsoleList or kMaxConsoleMessages. Tokens, refresh and answer
 * reading are all left to the shared helpers.
 */
#include "services/api_service.h"

namespace veyra {

namespace {

// The prefix of every path that carries an id; it ends with "/", so the encoded segment is
// appended directly after it.
const QString kAdmin = QStringLiteral("/api/admin/");

} // namespace

QCoro::Task<ApiResponse> ApiService::adminGetConfig()
{
    co_return co_await get(QStringLiteral("/api/admin/config"));
}

QCoro::Task<ApiResponse> ApiService::adminGetStats()
{
    // A named copy of the shared options; it is passed as an lvalue rather than a temporary inside
    // the co_await expression.
    CallOptions options = kWithoutErrorText;
    co_return co_await get(QStringLiteral("/api/admin/stats"), Query(), options);
}

QCoro::Task<ApiResponse> ApiService::adminGetReports()
{
    // Because keepFirstEntries stays false, a 200 answer with more than kMaxConsoleList reports is
    // refused with BadAnswer before decoding, rather than trimmed.
    CallOptions options { .answer = AnswerRule::NoErrorText, .maxEntries = kMaxConsoleList };
    co_return co_await get(QStringLiteral("/api/admin/reports"), Query(), options);
}

QCoro::Task<ApiResponse> ApiService::adminResolveReport(QString reportId, QString action)
{
    // pathSegment throws for "", "." and ".."; since this is a coroutine, the throw fails the
    // returned task instead of the call itself.
    const QString path
        = kAdmin + QStringLiteral("reports/") + pathSegment(reportId) + QStringLiteral("/resolve");
    Json body { { "action", action.toStdString() } };
    co_return co_await post(path, std::move(body));
}

QCoro::Task<ApiResponse> ApiService::adminGetMessages()
{
    CallOptions options { .answer = AnswerRule::NoErrorText, .maxEntries = kMaxConsoleMessages };
    co_return co_await get(QStringLiteral("/api/admin/messages"), Query(), options);
}

QCoro::Task<ApiResponse> ApiService::adminDeleteMessage(QString messageId)
{
    const QString path = kAdmin + QStringLiteral("messages/") + pathSegment(messageId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::adminGetUsers()
{
    CallOptions options { .answer = AnswerRule::NoErrorText, .maxEntries = kMaxConsoleList };
    co_return co_await get(QStringLiteral("/api/admin/users"), Query(), options);
}

QCoro::Task<ApiResponse> ApiService::adminGetUserDetail(QString userId)
{
    const QString path = kAdmin + QStringLiteral("users/") + pathSegment(userId);
    co_return co_await get(path);
}

QCoro::Task<ApiResponse> ApiService::adminCreateUser(
    QString loginId, std::optional<QString> nickname, QString password)
{
    Json body {
        { "login_id", loginId.toStdString() },
        { "password", password.toStdString() },
    };
    // An empty nickname is treated like an absent one, so the server never receives "nickname":
    // "".
    if (nickname && !nickname->isEmpty())
        body["nickname"] = nickname->toStdString();
    co_return co_await post(QStringLiteral("/api/admin/users"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::adminDisableUser(QString userId, bool disabled)
{
    const QString path
        = kAdmin + QStringLiteral("users/") + pathSegment(userId) + QStringLiteral("/disable");
    Json body { { "disabled", disabled } };
    CallOptions options = kWithoutErrorText;
    co_return co_await post(path, std::move(body), options);
}

QCoro::Task<ApiResponse> ApiService::adminDeleteUser(QString userId)
{
    const QString path = kAdmin + QStringLiteral("users/") + pathSegment(userId);
    co_return co_await del(path);
}

QCoro::Task<ApiResponse> ApiService::adminGetChats(int offset, QString search)
{
    Query query;
    // Query pairs are sent in the order they are appended; with no search text, only limit and
    // offset are sent.
    if (!search.isEmpty())
        query.append({ QStringLiteral("q"), search });
    // The page size is also the list bound, so an answer with more than 30 chats is refused rather
    // than cut short.
    constexpr int kPage = 30;
    query.append({ QStringLiteral("limit"), QString::number(kPage) });
    query.append({ QStringLiteral("offset"), QString::number(offset) });
    co_return co_await get(
        QStringLiteral("/api/admin/chats"), std::move(query), { .maxEntries = kPage });
}

QCoro::Task<ApiResponse> ApiService::adminGetChatMessages(
    QString chatId, std::optional<QString> cursor)
{
    const QString path
        = kAdmin + QStringLiteral("chats/") + pathSegment(chatId) + QStringLiteral("/messages");
    constexpr int kPage = 50;
    Query query { { QStringLiteral("limit"), QString::number(kPage) } };
    // An empty cursor counts as none; for example, cursor "" sends only limit=50 and fetches the
    // newest page.
    if (cursor && !cursor->isEmpty())
        query.append({ QStringLiteral("before"), *cursor });
    // The answer is an object, and the bound applies to the list in its "messages" member.
    co_return co_await get(
        path, std::move(query), { .maxEntries = kPage, .listMember = "messages" });
}

QCoro::Task<ApiResponse> ApiService::_adminGetMedia(
    QString path, int offset, QString search, QString category)
{
    Query query;
    if (!search.isEmpty())
        query.append({ QStringLiteral("q"), search });
    // "type" is always sent, even when the category is empty.
    query.append({ QStringLiteral("type"), category });
    constexpr int kPage = 20;
    query.append({ QStringLiteral("limit"), QString::number(kPage) });
    query.append({ QStringLiteral("offset"), QString::number(offset) });
    co_return co_await get(std::move(path), std::move(query), { .maxEntries = kPage });
}

QCoro::Task<ApiResponse> ApiService::adminGetImages(int offset, QString search, QString category)
{
    co_return co_await _adminGetMedia(
        QStringLiteral("/api/admin/images"), offset, std::move(search), std::move(category));
}

QCoro::Task<ApiResponse> ApiService::adminGetVideos(int offset, QString search, QString category)
{
    co_return co_await _adminGetMedia(
        QStringLiteral("/api/admin/videos"), offset, std::move(search), std::move(category));
}

QCoro::Task<ApiResponse> ApiService::adminGetImageTraces(QString mediaUrl)
{
    Query query { { QStringLiteral("media_url"), mediaUrl } };
    // The traces list sits in the "traces" member of the answer's object and is bounded at
    // kMaxConsoleList.
    CallOptions options { .maxEntries = kMaxConsoleList, .listMember = "traces" };
    co_return co_await get(QStringLiteral("/api/admin/images/traces"), std::move(query), options);
}

QCoro::Task<ApiResponse> ApiService::adminDeleteMedia(QStringList mediaUrls)
{
    Json body { { "media_urls", json::fromStringList(mediaUrls) } };
    co_return co_await post(QStringLiteral("/api/admin/media/delete"), std::move(body));
}

QCoro::Task<ApiResponse> ApiService::submitInsights(QList<Json> events)
{
    // Each event is moved out of the by-value parameter into the array, so the caller's list is
    // left untouched.
    Json list = Json::array();
    for (Json &event : events)
        list.push_back(std::move(event));
    Json body {
        { "protocol", "qlinsight/1" },
        { "events", std::move(list) },
    };
    co_return co_await post(QStringLiteral("/api/insights"), std::move(body));
}

} // namespace veyra
