/*
 * Serves the operator console and the insight intake. Each console route goes through
 * consoleRoute, which adds the admin path prefix and answers 403 to any user whose role is not
 * "superadmin" before the handler runs. Handlers read and change the shared DevState in place
 * (users, chats, messages, reports, moments, console settings) and answer JSON. List routes share
 * their paging through pageOffset and pageLimit, and the media routes share mediaUses. The
 * insights route is registered directly with authedRoute, so any signed-in account may post to it.
 */
#include "devserver/chat_views.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"

#include <algorithm>

namespace veyra::devserver {

namespace {

// Cap of the console's latest-messages list; chats that no longer exist are skipped and do not
// count toward it.
constexpr qsizetype kMessageListSize = 100;
// Most events one insights request may carry; a longer array is answered 413 before any event is
// read.
constexpr qsizetype kInsightLimit = 500;
// Upper bound of an insight event's "count"; its lower bound is 1.
constexpr qint64 kInsightMaxCount = 10000;
// Messages shown on each side of a traced message, so a context holds at most 2 × 2 + 1 = 5
// entries.
constexpr int kContextAround = 2;

// Console routes answer only operators.
void consoleRoute(DevServer &server, const QByteArray &method, const QString &path,
    std::function<DevResponse(DevServer &, const DevRequest &, DevUser &)> handler)
{
    // The server is captured by reference, so it must outlive its routes; the handler is moved
    // into the closure and called once per request.
    server.authedRoute(method, QStringLiteral("/veyra/api/admin/") + path,
        [&server, handler = std::move(handler)](const DevRequest &request, DevUser &user) {
            // The role is checked on every request, not at registration, so a user whose role
            // changes is refused from the next request on.
            if (user.role != QLatin1String("superadmin"))
                return DevResponse::error(403, QStringLiteral("需要管理员权限"));
            return handler(server, request, user);
        });
}

// The sender as the console names it: "系统" for a notice, "未知用户" for a removed account.
QString senderName(DevState &state, const DevMessage &message)
{
    // A message with no sender id is a server notice.
    if (!message.senderId)
        return QStringLiteral("系统");
    // The sender may have been removed since; the message stays and is shown under the
    // unknown-user name.
    const DevUser *sender = state.userById(*message.senderId);
    return sender ? sender->nickname : QStringLiteral("未知用户");
}

// The chat's name, or its members' nicknames for a private chat.
QString chatName(DevState &state, const DevChat &chat)
{
    // Only a chat without a name is named by its members, e.g. members "Ann" and "Bo" give "Ann /
    // Bo"; a removed member appears as the unknown-user name.
    if (!chat.name.isEmpty())
        return chat.name;
    QStringList names;
    for (const DevMember &member : chat.members) {
        const DevUser *user = state.userById(member.userId);
        names.append(user ? user->nickname : QStringLiteral("未知用户"));
    }
    return names.join(QStringLiteral(" / "));
}

// Every message of the chat, whatever its members cleared or deleted for themselves, oldest first.
std::vector<const DevMessage *> messagesOf(DevState &state, const QString &chatId)
{
    // A linear scan of the whole store, so callers that run it once per chat (chats, traces) cost
    // chats × messages.
    std::vector<const DevMessage *> messages;
    for (const DevMessage &message : state.chats().messages()) {
        if (message.chatId == chatId)
            messages.push_back(&message);
    }
    return messages;
}

Json reportJson(const DevReport &report)
{
    return Json {
        { "id", report.id.toStdString() },
        { "message_id", report.messageId.toStdString() },
        { "reporter_id", report.reporterId.toStdString() },
        { "reason", textJson(report.reason) },
        { "resolved", report.resolved },
    };
}

// The console's fuller view of an account, with login id, role, state and creation time; the users
// list uses DevUser::toJson instead.
Json userDetail(const DevUser &user)
{
    return Json {
        { "id", user.id.toStdString() },
        { "login_id", user.loginId.toStdString() },
        { "nickname", user.nickname.toStdString() },
        { "role", user.role.toStdString() },
        { "is_disabled", user.isDisabled },
        { "created_at", user.createdAt.toStdString() },
    };
}

DevResponse config(DevServer &server, const DevRequest &, DevUser &)
{
    return DevResponse::json(server.state().console().config());
}

DevResponse stats(DevServer &server, const DevRequest &, DevUser &)
{
    // Reports and disabled users are counted on each call, not kept as running totals.
    DevState &state = server.state();
    const auto &users = state.users();
    const auto &reports = state.chats().reports();
    return DevResponse::json(Json {
        { "users", users.size() },
        { "bots", state.bots().count() },
        { "messages", state.chats().messages().size() },
        { "reports",
            std::count_if(reports.begin(), reports.end(),
                [](const DevReport &report) { return !report.resolved; }) },
        { "disabled_users",
            std::count_if(
                users.begin(), users.end(), [](const DevUser &user) { return user.isDisabled; }) },
    });
}

DevResponse reports(DevServer &server, const DevRequest &, DevUser &)
{
    Json list = Json::array();
    for (const DevReport &report : server.state().chats().reports())
        list.push_back(reportJson(report));
    return DevResponse::json(list);
}

DevResponse resolveReport(DevServer &server, const DevRequest &request, DevUser &operatorUser)
{
    DevState &state = server.state();
    // The report id is the path's <arg>; a missing arg gives an empty id, which finds no report.
    DevReport *report = state.chats().reportById(request.args.value(0));
    if (!report)
        return DevResponse::error(404, QStringLiteral("举报不存在"));
    const std::optional<Json> body = request.jsonObject();
    // A missing or malformed body leaves the action empty, so it is refused below as an invalid
    // action.
    const QString action = body ? textOf(*body, "action") : QString();
    if (action != QLatin1String("ban_user") && action != QLatin1String("delete_message")
        && action != QLatin1String("dismiss"))
        return DevResponse::error(422, QStringLiteral("处理方式无效"));
    // Checked after the action, so a resolved report with a bad action is answered 422 rather than
    // 409.
    if (report->resolved)
        return DevResponse::error(409, QStringLiteral("该举报已处理"));

    const DevMessage *message = state.chats().messageById(report->messageId);
    // ban_user disables the message's sender; it fails with 404 when the message is gone or is a
    // notice, since then there is no sender.
    if (action == QLatin1String("ban_user")) {
        DevUser *sender
            = message && message->senderId ? state.userById(*message->senderId) : nullptr;
        if (!sender)
            return DevResponse::error(404, QStringLiteral("被举报的用户不存在"));
        // An operator cannot ban their own account through a report of their own message.
        if (sender->id == operatorUser.id)
            return DevResponse::error(400, QStringLiteral("不能封禁自己的账号"));
        sender->isDisabled = true;
    } else if (action == QLatin1String("delete_message")) {
        // delete_message needs the message to still exist; dismiss changes nothing but the
        // report's state.
        if (!message)
            return DevResponse::error(404, QStringLiteral("被举报的消息不存在"));
        state.chats().removeMessage(message->id);
    }
    // Reached only when the action succeeded, so a failed action leaves the report open for
    // another try.
    report->resolved = true;
    return DevResponse::json(reportJson(*report));
}

DevResponse messages(DevServer &server, const DevRequest &, DevUser &operatorUser)
{
    DevState &state = server.state();
    const std::deque<DevMessage> &all = state.chats().messages();
    Json list = Json::array();
    // Walks from the back of the store, so the newest messages come first, up to kMessageListSize.
    for (auto it = all.rbegin(); it != all.rend() && qsizetype(list.size()) < kMessageListSize;
         ++it) {
        // The operator is passed as the viewer to messageJson.
        if (const DevChat *chat = state.chats().chatById(it->chatId))
            list.push_back(messageJson(state, *chat, *it, operatorUser.id));
    }
    return DevResponse::json(list);
}

DevResponse adminDeleteMessage(DevServer &server, const DevRequest &request, DevUser &)
{
    const QString id = request.args.value(0);
    // removeMessage reports whether the id was found; an unknown id answers 404.
    if (!server.state().chats().removeMessage(id))
        return DevResponse::error(404, QStringLiteral("消息不存在"));
    return DevResponse::json(Json { { "id", id.toStdString() } });
}

DevResponse users(DevServer &server, const DevRequest &, DevUser &)
{
    Json list = Json::array();
    for (const DevUser &user : server.state().users())
        list.push_back(user.toJson());
    return DevResponse::json(list);
}

DevResponse userDetailRoute(DevServer &server, const DevRequest &request, DevUser &)
{
    const DevUser *user = server.state().userById(request.args.value(0));
    if (!user)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    return DevResponse::json(userDetail(*user));
}

DevResponse createUser(DevServer &server, const DevRequest &request, DevUser &)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    // The login id and nickname are trimmed; the password is kept as sent, so spaces count toward
    // its length.
    const QString loginId = textOf(*body, "login_id").trimmed();
    const QString password = textOf(*body, "password");
    const QString nickname = textOf(*body, "nickname").trimmed();
    // Validation runs before the lookup of an existing login id, so a malformed request is refused
    // 422 even when the id is taken.
    if (auto refusal = loginIdRefusal(loginId))
        return *refusal;
    // Lengths are QString sizes, in UTF-16 code units.
    if (password.size() < 6)
        return DevResponse::error(422, QStringLiteral("密码至少6位"));
    if (password.size() > kMaxPasswordLength)
        return tooLong("password");
    if (nickname.size() > kMaxNameLength)
        return tooLong("nickname");
    DevState &state = server.state();
    if (state.userByLoginId(loginId))
        return DevResponse::error(409, QStringLiteral("该账号已被注册"));
    // An empty or all-blank nickname falls back to the login id.
    const DevUser &user = state.addUser(loginId, nickname.isEmpty() ? loginId : nickname, password);
    return DevResponse::json(userDetail(user));
}

DevResponse disableUser(DevServer &server, const DevRequest &request, DevUser &operatorUser)
{
    DevUser *user = server.state().userById(request.args.value(0));
    if (!user)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    const std::optional<Json> body = request.jsonObject();
    // The body must hold "disabled" as a value boolField gives; otherwise, or without an object
    // body, the request is malformed.
    const std::optional<bool> disabled = body ? boolField(*body, "disabled").given() : std::nullopt;
    if (!disabled)
        return malformedBody();
    // Only disabling oneself is refused; an operator may re-enable their own account.
    if (user->id == operatorUser.id && *disabled)
        return DevResponse::error(400, QStringLiteral("不能禁用自己的账号"));
    user->isDisabled = *disabled;
    return DevResponse::json(userDetail(*user));
}

DevResponse deleteUser(DevServer &server, const DevRequest &request, DevUser &operatorUser)
{
    const QString id = request.args.value(0);
    // Checked first, so deleting oneself is refused even though removeUser would find the id.
    if (id == operatorUser.id)
        return DevResponse::error(400, QStringLiteral("不能删除自己的账号"));
    // Removing an account moves the others in memory: nothing of them is used afterwards.
    if (!server.state().removeUser(id))
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    return DevResponse::json(Json { { "id", id.toStdString() } });
}

DevResponse chats(DevServer &server, const DevRequest &request, DevUser &)
{
    DevState &state = server.state();
    // An absent "q" gives an empty search, which matches every chat.
    const QString search = request.queryValue(QStringLiteral("q")).value_or(QString()).trimmed();
    struct Row
    {
        const DevChat *chat;
        QString name;
        const DevMessage *last;
    };
    QList<Row> rows;
    for (const DevChat &chat : state.chats().chats()) {
        const QString name = chatName(state, chat);
        // The search matches the shown name or the chat id, case-insensitively.
        if (!search.isEmpty() && !name.contains(search, Qt::CaseInsensitive)
            && !chat.id.contains(search, Qt::CaseInsensitive))
            continue;
        const std::vector<const DevMessage *> messages = messagesOf(state, chat.id);
        // The last message is the newest only while the store is kept oldest first.
        rows.append(Row { &chat, name, messages.empty() ? nullptr : messages.back() });
    }
    // Chats with messages come first, newest last message first; chats without any come after, and
    // the stable sort keeps their store order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (!a.last || !b.last)
            return a.last && !b.last;
        return a.last->createdAt > b.last->createdAt;
    });
    const int offset = pageOffset(request);
    const int limit = pageLimit(request, 30);
    Json list = Json::array();
    // A page is rows offset to offset + limit − 1, e.g. offset 30 and limit 30 give rows 30 to 59;
    // an offset past the end gives an empty list.
    for (qsizetype i = offset; i < rows.size() && i < qsizetype(offset) + limit; ++i) {
        const Row &row = rows.at(i);
        list.push_back(Json {
            { "id", row.chat->id.toStdString() },
            { "type", row.chat->type.toStdString() },
            { "name", row.name.toStdString() },
            { "last_message_preview", row.last ? textJson(previewOf(*row.last)) : Json() },
            { "last_message_time", row.last ? timeJson(row.last->createdAt) : Json() },
            { "member_count", row.chat->members.size() },
        });
    }
    return DevResponse::json(list);
}

Json consoleMessage(DevState &state, const DevMessage &message)
{
    // Unlike messageJson it needs no viewer, so the console sees messages whatever members cleared
    // or deleted for themselves.
    return Json {
        { "id", message.id.toStdString() },
        { "sender_name", senderName(state, message).toStdString() },
        { "content_type", message.contentType.toStdString() },
        { "content", textJson(message.content) },
        { "media_url", textJson(message.mediaUrl) },
        { "created_at", timeJson(message.createdAt) },
        { "file_size", message.fileSize ? Json(*message.fileSize) : Json() },
    };
}

DevResponse chatMessages(DevServer &server, const DevRequest &request, DevUser &)
{
    DevState &state = server.state();
    const QString chatId = request.args.value(0);
    if (!state.chats().chatById(chatId))
        return DevResponse::error(404, QStringLiteral("会话不存在"));
    QDateTime before;
    // The cursor is optional; without it the page ends at the newest message.
    if (const auto cursor = request.queryValue(QStringLiteral("before"))) {
        before = parseTime(*cursor);
        if (!before.isValid())
            return DevResponse::error(422, QStringLiteral("时间格式无效"));
    }
    const int limit = pageLimit(request, 50);
    std::vector<const DevMessage *> all = messagesOf(state, chatId);
    // Time, then id: messages of one instant keep one order from page to page.
    std::stable_sort(all.begin(), all.end(), [](const DevMessage *a, const DevMessage *b) {
        return a->createdAt != b->createdAt ? a->createdAt < b->createdAt : a->id < b->id;
    });
    // The cursor's own instant is included: messages sharing it with the oldest one shown would
    // otherwise never come. The client drops the ones it holds already.
    std::vector<const DevMessage *> page;
    // Walks from the newest message, keeping those at or before the cursor until the limit is met.
    // E.g. limit 2, messages at t1, t2, t3 and before = t2: it takes t2, then t1.
    for (auto it = all.rbegin(); it != all.rend() && int(page.size()) < limit; ++it) {
        if (!before.isValid() || (*it)->createdAt <= before)
            page.push_back(*it);
    }
    Json list = Json::array();
    // The page was gathered newest first and is reversed, so the list reads oldest first (t1, t2
    // in the example).
    for (auto it = page.rbegin(); it != page.rend(); ++it)
        list.push_back(consoleMessage(state, **it));
    return DevResponse::json(Json { { "messages", list } });
}

struct MediaUse
{
    QString mediaUrl;
    QString senderName;
    // A message in a chat that no longer exists is filed as "private".
    QString category; // "private", "group" or "moments"
    QDateTime createdAt;
    // Known only for messages; moment entries leave it empty.
    std::optional<qint64> fileSize;
};

// Every use of a picture or a video still shown, newest first.
QList<MediaUse> mediaUses(DevState &state, const QString &contentType)
{
    QList<MediaUse> uses;
    for (const DevMessage &message : state.chats().messages()) {
        // Only messages of the asked type that carry a URL are counted; each carrying message is
        // its own use, so a URL sent twice appears twice.
        if (message.contentType != contentType || !message.mediaUrl)
            continue;
        const DevChat *chat = state.chats().chatById(message.chatId);
        uses.append(MediaUse { *message.mediaUrl, senderName(state, message),
            chat ? chat->type : QStringLiteral("private"), message.createdAt, message.fileSize });
    }
    for (const DevMoment *moment : state.moments().all()) {
        const DevUser *author = state.userById(moment->userId);
        const QString name = author ? author->nickname : QStringLiteral("未知用户");
        // A moment gives its pictures for "image" and its one video for "video"; any other type
        // takes nothing from moments.
        QStringList urls = contentType == QLatin1String("image") ? moment->images : QStringList();
        if (contentType == QLatin1String("video") && moment->videoUrl)
            urls.append(*moment->videoUrl);
        for (const QString &url : std::as_const(urls))
            uses.append(MediaUse {
                url, name, QStringLiteral("moments"), parseTime(moment->createdAt), {} });
    }
    // The stable sort keeps messages before moments, and store order, among uses of one instant.
    std::stable_sort(uses.begin(), uses.end(),
        [](const MediaUse &a, const MediaUse &b) { return a.createdAt > b.createdAt; });
    return uses;
}

DevResponse media(DevServer &server, const DevRequest &request, const QString &contentType)
{
    // "type" narrows the category; absent means "all", and any other unknown value is refused 422.
    const QString category = request.queryValue(QStringLiteral("type")).value_or("all");
    if (category != QLatin1String("all") && category != QLatin1String("private")
        && category != QLatin1String("group") && category != QLatin1String("moments"))
        return DevResponse::error(422, QStringLiteral("分类无效"));
    const QString search = request.queryValue(QStringLiteral("q")).value_or(QString()).trimmed();
    QList<MediaUse> uses = mediaUses(server.state(), contentType);
    // Filtering happens before paging, so offset and limit count only matching uses.
    uses.removeIf([&](const MediaUse &use) {
        return (category != QLatin1String("all") && use.category != category)
            || (!search.isEmpty() && !use.senderName.contains(search, Qt::CaseInsensitive)
                && !use.mediaUrl.contains(search, Qt::CaseInsensitive));
    });
    const int offset = pageOffset(request);
    const int limit = pageLimit(request, 20);
    Json list = Json::array();
    for (qsizetype i = offset; i < uses.size() && i < qsizetype(offset) + limit; ++i) {
        const MediaUse &use = uses.at(i);
        list.push_back(Json {
            { "media_url", use.mediaUrl.toStdString() },
            { "sender_name", use.senderName.toStdString() },
            { "category", use.category.toStdString() },
            { "created_at", timeJson(use.createdAt) },
            { "file_size", use.fileSize ? Json(*use.fileSize) : Json() },
        });
    }
    return DevResponse::json(list);
}

DevResponse traces(DevServer &server, const DevRequest &request, DevUser &)
{
    const QString url = request.queryValue(QStringLiteral("media_url")).value_or(QString());
    // The URL is required; an empty one would match every message without media.
    if (url.isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少媒体地址"));
    DevState &state = server.state();
    Json list = Json::array();
    for (const DevChat &chat : state.chats().chats()) {
        const std::vector<const DevMessage *> messages = messagesOf(state, chat.id);
        const qsizetype count = qsizetype(messages.size());
        for (qsizetype i = 0; i < count; ++i) {
            if (messages[i]->mediaUrl != url)
                continue;
            Json context = Json::array();
            // The context window is clamped to the chat's ends, e.g. a match at index 1 of 10
            // messages gives entries 0 to 3.
            const qsizetype first = std::max<qsizetype>(0, i - kContextAround);
            const qsizetype last = std::min<qsizetype>(count - 1, i + kContextAround);
            for (qsizetype j = first; j <= last; ++j) {
                Json entry = consoleMessage(state, *messages[j]);
                // Marks which context entry carries the URL, since neighbours are included
                // whatever their media.
                entry["is_target"] = j == i;
                context.push_back(std::move(entry));
            }
            // Each carrying message is its own trace, so one chat can give several.
            list.push_back(Json { { "type", chat.type.toStdString() },
                { "chat_name", chatName(state, chat).toStdString() },
                { "context", std::move(context) } });
        }
    }
    // A moment gives one trace whose context is the moment itself; a moment showing the URL as
    // both picture and video still gives one.
    for (const DevMoment *moment : state.moments().all()) {
        if (!moment->images.contains(url) && moment->videoUrl != url)
            continue;
        const DevUser *author = state.userById(moment->userId);
        list.push_back(Json { { "type", "moment" }, { "chat_name", "朋友圈" },
            { "context",
                Json::array({ Json {
                    { "id", moment->id.toStdString() },
                    { "sender_name",
                        author ? author->nickname.toStdString() : std::string("未知用户") },
                    { "content_type", "moment" },
                    { "content", textJson(moment->content) },
                    { "media_url", url.toStdString() },
                    { "created_at", timeJson(parseTime(moment->createdAt)) },
                    { "file_size", nullptr },
                    { "is_target", true },
                } }) } });
    }
    // "occurrences" is the number of traces listed, messages and moments together.
    return DevResponse::json(Json { { "media_url", url.toStdString() },
        { "occurrences", list.size() }, { "traces", std::move(list) } });
}

DevResponse deleteMedia(DevServer &server, const DevRequest &request, DevUser &)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    std::optional<QStringList> urls;
    // The list is bounded in entries and in each URL's length before any message is touched.
    if (auto refusal
        = optionalTextList(*body, "media_urls", urls, kMaxMediaSelection, kMaxTextLength))
        return *refusal;
    // The list is required: absent is refused like a malformed body.
    if (!urls)
        return malformedBody();
    DevState &state = server.state();
    int archived = 0;
    int hidden = 0;
    int preserved = 0;
    Json errors = Json::array();
    for (const QString &url : *urls) {
        // Ids are gathered first and removed afterwards, because removing while iterating the
        // message store would disturb the loop.
        QStringList carriers;
        for (const DevMessage &message : state.chats().messages()) {
            if (message.mediaUrl == url)
                carriers.append(message.id);
        }
        for (const QString &id : std::as_const(carriers))
            state.chats().removeMessage(id);
        const int uses = int(carriers.size());
        // hidden counts removed messages; a URL that repeats in the request finds none the second
        // time and adds nothing.
        hidden += uses;
        // Posts keep their pictures: the file stays while a post shows it.
        int inMoments = 0;
        for (const DevMoment *moment : state.moments().all()) {
            if (moment->images.contains(url) || moment->videoUrl == url)
                ++inMoments;
        }
        preserved += inMoments;
        // A URL is counted as archived only when messages carried it and no moment still shows it.
        if (uses > 0 && inMoments == 0)
            ++archived;
        // A URL found in neither messages nor moments is reported as an error; the other URLs are
        // still processed.
        if (uses == 0 && inMoments == 0)
            errors.push_back((QStringLiteral("未找到媒体: ") + url).toStdString());
    }
    return DevResponse::json(Json {
        { "total_processed", urls->size() },
        { "archived_files", archived },
        { "hidden_db_records", hidden },
        { "preserved_moments", preserved },
        { "retention",
            QStringLiteral("归档文件保留 %1 天")
                .arg(state.console().mediaRetentionDays())
                .toStdString() },
        { "errors", errors },
    });
}

// The intake takes events from every signed-in account; an event needs its id, its signal and a
// count from 1 to 10000, and an id among the latest kMaxInsightIds taken counts as a duplicate.
DevResponse insights(DevServer &server, const DevRequest &request, DevUser &)
{
    const std::optional<Json> body = request.jsonObject();
    if (!body)
        return malformedBody();
    // The protocol must be given as a text and equal "qlinsight/1"; anything else is answered 400
    // before the events are read.
    if (textField(*body, "protocol").given() != QStringLiteral("qlinsight/1"))
        return DevResponse::error(400, QStringLiteral("不支持的协议"));
    const auto events = body->find("events");
    // The request is refused as a whole only for its envelope; each event is judged on its own
    // below.
    if (events == body->end() || !events->is_array())
        return malformedBody();
    if (qsizetype(events->size()) > kInsightLimit)
        return DevResponse::error(413, QStringLiteral("一次最多上报 500 条"));
    int accepted = 0;
    int duplicated = 0;
    int rejected = 0;
    for (const Json &event : *events) {
        const std::optional<QString> id
            = event.is_object() ? textField(event, "eventId").given() : std::nullopt;
        const std::optional<QString> signal
            = event.is_object() ? textField(event, "signal").given() : std::nullopt;
        const auto count = event.is_object() ? event.find("count") : event.end();
        // The count must be a JSON integer; a float such as 2.0 fails is_number_integer and is
        // rejected.
        const bool countSound = event.is_object() && count != event.end()
            && count->is_number_integer() && count->get<qint64>() >= 1
            && count->get<qint64>() <= kInsightMaxCount;
        // An event is kept by its id: one past an id's bound is refused like one without.
        if (!id || id->isEmpty() || id->size() > kMaxIdLength || !signal || signal->isEmpty()
            || signal->size() > kMaxNameLength || !countSound)
            ++rejected;
        else if (server.state().console().takeInsight(*id))
            ++accepted;
        else
            ++duplicated;
    }
    // The three counts always sum to the number of events sent.
    return DevResponse::json(
        Json { { "accepted", accepted }, { "duplicated", duplicated }, { "rejected", rejected } });
}

} // namespace

void addAdminRoutes(DevServer &server)
{
    // Each path is under the console prefix; a "<arg>" segment reaches the handler as
    // request.args.value(0).
    consoleRoute(server, "GET", QStringLiteral("config"), config);
    consoleRoute(server, "GET", QStringLiteral("stats"), stats);
    consoleRoute(server, "GET", QStringLiteral("reports"), reports);
    consoleRoute(server, "POST", QStringLiteral("reports/<arg>/resolve"), resolveReport);
    consoleRoute(server, "GET", QStringLiteral("messages"), messages);
    consoleRoute(server, "DELETE", QStringLiteral("messages/<arg>"), adminDeleteMessage);
    consoleRoute(server, "GET", QStringLiteral("users"), users);
    consoleRoute(server, "POST", QStringLiteral("users"), createUser);
    consoleRoute(server, "GET", QStringLiteral("users/<arg>"), userDetailRoute);
    consoleRoute(server, "DELETE", QStringLiteral("users/<arg>"), deleteUser);
    consoleRoute(server, "POST", QStringLiteral("users/<arg>/disable"), disableUser);
    consoleRoute(server, "GET", QStringLiteral("chats"), chats);
    consoleRoute(server, "GET", QStringLiteral("chats/<arg>/messages"), chatMessages);
    consoleRoute(server, "GET", QStringLiteral("images/traces"), traces);
    // Pictures and videos share one handler that differs only in the content type it lists.
    consoleRoute(server, "GET", QStringLiteral("images"),
        [](DevServer &s, const DevRequest &r, DevUser &) { return media(s, r, "image"); });
    consoleRoute(server, "GET", QStringLiteral("videos"),
        [](DevServer &s, const DevRequest &r, DevUser &) { return media(s, r, "video"); });
    consoleRoute(server, "POST", QStringLiteral("media/delete"), deleteMedia);
    // Outside the console prefix and without the role check, so every signed-in account can report
    // insights.
    server.authedRoute("POST", QStringLiteral("/veyra/api/insights"),
        [&server](const DevRequest &r, DevUser &u) { return insights(server, r, u); });
}

} // namespace veyra::devserver
