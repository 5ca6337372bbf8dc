/*
 * Serves the chat routes of the development server and two client frames of its push channel. Each
 * handler checks access through helpers such as chatOfQuery, chatOfBody, memberAccess and
 * messageAccess, answering the first refusal. Otherwise it reads or changes the chats, members and
 * messages held in the server's shared DevState. New messages come from send and forward, which
 * both pass blockedRefusal, operatorCommandRefusal and takeRoom before postMessage. Reads, recalls
 * and typing go out to members through server.push. Listings are bounded both by item counts and
 * by serialized byte totals.
 */
#include "devserver/chat_views.h"
#include "devserver/message_center_commands.h"
#include "devserver/route_support.h"
#include "devserver/routes.h"
#include "utils/json.h"

#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace veyra::devserver {

namespace {

// Only these content types may be sent; the search filter in matchesType uses its own, different
// names.
const QStringList kSendableTypes { QStringLiteral("text"), QStringLiteral("image"),
    QStringLiteral("video"), QStringLiteral("audio"), QStringLiteral("file"),
    QStringLiteral("card"), QStringLiteral("merged") };
// Largest page any listing here returns; offline catch-up also uses it as its default.
constexpr int kMaxPage = 200;

// The query's "limit" as a page size from 1 to `max`; `fallback` when absent.
std::optional<int> pageSize(const DevRequest &request, int fallback, int max)
{
    // An absent limit uses the fallback; a present one must read as a number of at least 1, and
    // larger ones are clamped: limit=500 with max 200 gives 200, limit=0 gives nullopt.
    if (!request.queryValue(QStringLiteral("limit")))
        return fallback;
    const std::optional<int> value = queryNumber(request, QStringLiteral("limit"));
    if (!value || *value < 1)
        return std::nullopt;
    return std::min(*value, max);
}

// A query time; `ok` false when present and unreadable.
QDateTime queryTime(const DevRequest &request, const char *key, bool &ok)
{
    const std::optional<QString> text = request.queryValue(QString::fromLatin1(key));
    // ok is set before the early return, so an absent or empty value gives an invalid QDateTime
    // with ok true, which callers take as no bound.
    ok = true;
    if (!text || text->isEmpty())
        return {};
    const QDateTime time = parseTime(*text);
    ok = time.isValid();
    return time;
}

DevResponse badTime(const char *key)
{
    return DevResponse::error(422, QStringLiteral("时间格式无效：%1").arg(QLatin1String(key)));
}

// The refusal of a private chat in which one side blocked the other.
std::optional<DevResponse> blockedRefusal(
    DevState &state, const DevChat &chat, const QString &userId)
{
    const DevMember *peer = chat.peerOf(userId);
    // With no peer in the chat, nothing is refused here.
    if (!peer)
        return std::nullopt;
    // The user's own block is checked first, so when both sides blocked each other the answer asks
    // the user to lift theirs.
    if (state.social().hasBlocked(userId, peer->userId))
        return DevResponse::error(403, QStringLiteral("你已屏蔽对方，请先解除屏蔽"));
    if (state.social().hasBlocked(peer->userId, userId))
        return DevResponse::error(403, QStringLiteral("对方已拒收你的消息"));
    return std::nullopt;
}

DevChat &privateChatWith(DevServer &server, const QString &userId, const QString &otherId)
{
    DevState &state = server.state();
    // An existing chat for the pair is returned as is; only otherwise is a new one built.
    if (DevChat *chat = state.chats().privateChat(userId, otherId))
        return *chat;
    DevChat chat;
    chat.createdAt = server.now();
    // The caller is added first, then the other side; only the other side gets addedBy, set to the
    // caller.
    for (const QString &id : { userId, otherId }) {
        DevMember member;
        member.userId = id;
        if (id == otherId)
            member.addedBy = userId;
        member.joinedAt = chat.createdAt;
        chat.members.push_back(member);
    }
    // The returned reference points into the chat store that addChat filled.
    return state.chats().addChat(std::move(chat));
}

DevResponse conversations(DevServer &server, DevUser &user)
{
    DevState &state = server.state();
    // Sorted on their keys and then moved into the list: a long list is never copied whole.
    struct Row
    {
        Json json;
        bool pinned = false;
        bool own = false;
        std::string lastTime;
        qsizetype bytes = 0;
    };
    std::vector<Row> rows;
    for (const DevChat &chat : state.chats().chats()) {
        const DevMember *self = chat.member(user.id);
        // Hidden chats stay out of the list; hide sets the flag and privateChat clears it.
        if (!self || self->isHidden)
            continue;
        Row row;
        row.json = conversationRow(state, chat, user.id);
        // The sort keys are copied out of the row JSON, which requires conversationRow to give
        // is_pinned as a bool and last_time as a string.
        row.pinned = row.json["is_pinned"].get<bool>();
        row.own = self->ownsChat();
        row.lastTime = row.json["last_time"].get<std::string>();
        // The extra byte stands for the comma between array items.
        row.bytes = serializedSize(row.json) + 1;
        rows.push_back(std::move(row));
    }
    // Pinned rows come first, then by last_time descending as a string compare, which matches time
    // order only while all times share one fixed-width format. stable_sort keeps store order on
    // ties.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.pinned != b.pinned)
            return a.pinned;
        return a.lastTime > b.lastTime;
    });
    // The user's own chats are kept within the bound first, then the chats others put the user
    // in, each in the list's order: however many others make, and however large their rows, they
    // take only the room the user's own leave.
    std::vector<bool> kept(rows.size(), false);
    qsizetype bytes = 0;
    bool full = false;
    for (const bool own : { true, false }) {
        for (std::size_t i = 0; i < rows.size() && !full; ++i) {
            if (rows[i].own != own)
                continue;
            // The first row kept is always admitted, since bytes is still 0, however large it is.
            // Once a row would pass the bound, full stops both passes. With a bound of 100 and own
            // rows of 60 and 50, the 50 is dropped and no row of the others is kept.
            full = bytes > 0 && bytes + rows[i].bytes > kMaxConversationListBytes;
            if (!full) {
                bytes += rows[i].bytes;
                kept[i] = true;
            }
        }
    }
    Json list = Json::array();
    // Kept rows are emitted in sorted order, so the list still reads pinned-then-recent although
    // own rows were chosen first.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (kept[i])
            list.push_back(std::move(rows[i].json));
    }
    return DevResponse::json(list);
}

DevResponse history(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const ChatRequest access = chatOfQuery(state, request, user.id);
    if (access.refusal)
        return *access.refusal;
    // History pages default to 50 messages and are capped at kMaxPage.
    const std::optional<int> limit = pageSize(request, 50, kMaxPage);
    if (!limit)
        return wrongField("limit");
    bool ok = true;
    // An absent before gives an invalid time, handed to visiblePage as is.
    const QDateTime before = queryTime(request, "before", ok);
    if (!ok)
        return badTime("before");

    Json list = Json::array();
    for (const DevMessage *message :
        state.chats().visiblePage(*access.chat, user.id, before, *limit))
        list.push_back(messageJson(state, *access.chat, *message, user.id));
    return DevResponse::json(list);
}

DevResponse offlineMessages(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    // Catch-up defaults to the largest page rather than to 50.
    const std::optional<int> limit = pageSize(request, kMaxPage, kMaxPage);
    if (!limit)
        return wrongField("limit");
    bool ok = true;
    const QDateTime since = queryTime(request, "since", ok);
    if (!ok)
        return badTime("since");

    // Without a mark, what the user has not read yet; with one, everything newer than it.
    std::vector<std::pair<const DevMessage *, const DevChat *>> found;
    for (const DevChat &chat : state.chats().chats()) {
        for (const DevMessage *message : state.chats().visibleMessages(chat, user.id)) {
            // Only without a mark are the user's own messages left out; with since they are
            // included.
            const bool wanted = since.isValid()
                ? message->createdAt > since
                : message->senderId != user.id && !state.chats().isRead(chat, *message, user.id);
            if (wanted)
                found.emplace_back(message, &chat);
        }
    }
    // Oldest first across all chats; stable_sort keeps each chat's store order on equal times.
    std::stable_sort(found.begin(), found.end(),
        [](const auto &a, const auto &b) { return a.first->createdAt < b.first->createdAt; });
    Json list = Json::array();
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < qsizetype(found.size()) && i < *limit; ++i) {
        Json message = messageJson(state, *found[i].second, *found[i].first, user.id);
        bytes += serializedSize(message);
        // The bound is checked after counting the message, and the first is always kept: with a
        // bound of 1000 and messages of 600 and 500, only the first is sent.
        if (bytes > kMaxCatchUpBytes && !list.empty())
            break;
        list.push_back(std::move(message));
    }
    return DevResponse::json(list);
}

// Whether every text of the value, keys and values at any depth, is within a text's bound. The
// depth is the parser's bound.
bool textsWithinBound(const Json &value)
{
    // Length is counted in QString units, like the other text bounds here.
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>()).size()
            <= kMaxTextLength;
    if (value.is_object()) {
        for (const auto &[key, member] : value.items()) {
            if (QString::fromStdString(key).size() > kMaxTextLength || !textsWithinBound(member))
                return false;
        }
        return true;
    }
    // Numbers, booleans and null always pass; an array passes when every element does.
    return !value.is_array() || std::all_of(value.begin(), value.end(), textsWithinBound);
}

// Reads the optional fields of a send into the message; answers the refusal of a bad one.
std::optional<DevResponse> readSendFields(const Json &body, DevMessage &message)
{
    // Every text a sender writes is bounded as a text message is: a file name or a caption
    // reaches the other members in full, in the push and in every page.
    for (const auto &[key, into] :
        { std::pair("content", &message.content), std::pair("media_url", &message.mediaUrl),
            std::pair("media_thumbnail_url", &message.mediaThumbnailUrl),
            std::pair("content_hash", &message.contentHash),
            std::pair("reply_to_msg_id", &message.replyToMsgId) }) {
        const Field<QString> field = textField(body, key);
        // A field of the wrong JSON type is refused by its own key.
        if (field.wrongType)
            return wrongField(key);
        // All five texts share one length bound and one refusal.
        if (field.value.size() > kMaxTextLength)
            return DevResponse::error(422, QStringLiteral("消息过长"));
        *into = field.given();
    }
    for (const auto &[key, into] :
        { std::pair("video_duration_seconds", &message.videoDurationSeconds),
            std::pair("audio_duration_seconds", &message.audioDurationSeconds) }) {
        const Field<qint64> field = intField(body, key);
        // A negative duration is refused like a wrong type; an absent one leaves the message's
        // value untouched.
        if (field.wrongType || field.value < 0)
            return wrongField(key);
        if (field.present)
            *into = field.value;
    }
    std::optional<QStringList> mentions;
    if (auto refusal
        = optionalTextList(body, "mentioned_user_ids", mentions, kMaxGroupMembers, kMaxIdLength))
        return refusal;
    // Absent mentions become an empty list; repeats and non-members are filtered later in send,
    // once the chat is known.
    message.mentionedUserIds = mentions.value_or(QStringList());
    // The card is read as kept: beyond its first items a list is only counted.
    if (const auto card = body.find("card_payload"); card != body.end() && !card->is_null()) {
        if (!card->is_object())
            return wrongField("card_payload");
        // Both bounds run before the card is kept: no text inside may pass the text bound, and the
        // whole card is bounded by its serialized size.
        if (!textsWithinBound(*card) || serializedSize(*card) > kMaxCardBytes)
            return tooLong("card_payload");
        message.cardPayload = *card;
    }

    // The required part depends on the type: text needs non-blank content, card and merged need a
    // card payload, and every other sendable type needs a non-empty media URL.
    const QString &type = message.contentType;
    if (type == QLatin1String("text")) {
        const QString text = message.content.value_or(QString());
        if (text.trimmed().isEmpty())
            return DevResponse::error(422, QStringLiteral("消息内容不能为空"));
    } else if (type == QLatin1String("card") || type == QLatin1String("merged")) {
        if (message.cardPayload.is_null())
            return DevResponse::error(422, QStringLiteral("缺少卡片内容"));
    } else if (!message.mediaUrl || message.mediaUrl->isEmpty()) {
        return DevResponse::error(422, QStringLiteral("缺少媒体地址"));
    }
    return std::nullopt;
}

DevResponse send(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    DevState &state = server.state();
    DevMessage message;
    // content_type is read and checked before the other fields, since readSendFields chooses its
    // final check by it.
    if (auto refusal = requireText(body, "content_type", message.contentType, kMaxNameLength))
        return *refusal;
    if (!kSendableTypes.contains(message.contentType))
        return DevResponse::error(422, QStringLiteral("不支持的消息类型"));
    std::optional<QString> chatId;
    std::optional<QString> toUserId;
    if (auto refusal = optionalText(body, "chat_id", chatId, kMaxIdLength))
        return *refusal;
    if (auto refusal = optionalText(body, "to_user_id", toUserId, kMaxIdLength))
        return *refusal;
    if (auto refusal = readSendFields(body, message))
        return *refusal;

    DevChat *chat = nullptr;
    // chat_id is used when that chat exists or no to_user_id is given. A chat_id naming no chat,
    // together with a to_user_id, falls through to the private-chat path. An empty chat_id counts
    // as absent.
    if (chatId && !chatId->isEmpty() && (state.chats().chatById(*chatId) || !toUserId)) {
        const ChatAccess access = memberAccess(state, *chatId, user.id);
        if (access.refusal)
            return *access.refusal;
        chat = access.chat;
    } else if (toUserId && !toUserId->isEmpty()) {
        const DevUser *recipient = state.userById(*toUserId);
        if (!recipient || recipient->isDisabled)
            return DevResponse::error(404, QStringLiteral("用户不存在"));
        if (recipient->id == user.id)
            return DevResponse::error(400, QStringLiteral("不能给自己发消息"));
        // Sending to a user opens the private chat on first use; it is made here, before the
        // checks that follow.
        chat = &privateChatWith(server, user.id, recipient->id);
    } else {
        return DevResponse::error(422, QStringLiteral("缺少参数：chat_id"));
    }
    // Blocks are checked whichever way the chat was found.
    if (auto refusal = blockedRefusal(state, *chat, user.id))
        return *refusal;
    if (auto refusal = operatorCommandRefusal(*chat, user, message))
        return *refusal;

    if (message.replyToMsgId) {
        // The quoted message must be reachable by the sender and lie in this same chat; every
        // failure gives the same 400.
        const MessageAccess answered = messageAccess(state, *message.replyToMsgId, user.id);
        if (answered.refusal || answered.chat != chat)
            return DevResponse::error(400, QStringLiteral("引用的消息不存在"));
        // A message with no sender has no author, so sender_nickname is null.
        const DevUser *author
            = answered.message->senderId ? state.userById(*answered.message->senderId) : nullptr;
        // The reply keeps a copy of the quoted fields taken at send time.
        message.replyTo = Json { { "id", textJson(answered.message->id) },
            { "sender_id", textJson(answered.message->senderId) },
            { "sender_nickname", author ? textJson(author->nickname) : Json() },
            { "content", textJson(previewOf(*answered.message)) },
            { "content_type", textJson(answered.message->contentType) } };
    }
    QStringList mentioned;
    QSet<QString> seen;
    // Mentions keep first-seen order and drop repeats and non-members: [a, x, a] with x outside
    // the chat keeps [a].
    for (const QString &id : std::as_const(message.mentionedUserIds)) {
        if (!seen.contains(id) && chat->member(id)) {
            seen.insert(id);
            mentioned.append(id);
        }
    }
    message.mentionedUserIds = mentioned;
    // The sender is set from the signed-in user after every body field is read, so the body cannot
    // choose it.
    message.senderId = user.id;
    // takeRoom runs after every other refusal, right before the message is stored.
    if (auto refusal = takeRoom(state, *chat, message))
        return *refusal;
    const DevMessage &stored = postMessage(server, *chat, std::move(message));
    return DevResponse::json(messageJson(state, *chat, stored, user.id));
}

DevResponse info(DevServer &server, const DevRequest &request, DevUser &user)
{
    const ChatRequest access = chatOfQuery(server.state(), request, user.id);
    if (access.refusal)
        return *access.refusal;
    return DevResponse::json(chatInfo(server.state(), *access.chat, user.id));
}

bool matchesType(const DevMessage &message, const QString &type)
{
    // Maps a search type filter onto content types; link means a text message containing an http
    // or https address.
    if (type == QLatin1String("image_video"))
        return message.contentType == QLatin1String("image")
            || message.contentType == QLatin1String("video");
    if (type == QLatin1String("file"))
        return message.contentType == QLatin1String("file");
    if (type == QLatin1String("link"))
        return message.contentType == QLatin1String("text")
            && (message.content->contains(QLatin1String("http://"))
                || message.content->contains(QLatin1String("https://")));
    return false;
}

DevResponse searchMessages(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const QString text = request.queryValue(QStringLiteral("q")).value_or(QString()).trimmed();
    // Search pages default to 50 and are capped at 100, below kMaxPage.
    const std::optional<int> limit = pageSize(request, 50, 100);
    if (!limit)
        return wrongField("limit");
    const std::optional<QString> chatId = request.queryValue(QStringLiteral("chat_id"));
    const std::optional<QString> type = request.queryValue(QStringLiteral("type"));
    // An unknown type is refused; an absent one means no type filter.
    if (type && !QStringList { "image_video", "file", "link" }.contains(*type))
        return wrongField("type");
    bool ok = true;
    const QDateTime from = queryTime(request, "date_from", ok);
    if (!ok)
        return badTime("date_from");
    const QDateTime to = queryTime(request, "date_to", ok);
    if (!ok)
        return badTime("date_to");
    // A named chat is checked for membership before the empty-query shortcut, so a chat the user
    // is not in is refused even for an empty search.
    if (chatId) {
        const ChatAccess access = memberAccess(state, *chatId, user.id);
        if (access.refusal)
            return *access.refusal;
    }
    // An empty text with no filter would list everything: it finds nothing instead.
    if (text.isEmpty() && !chatId && !type)
        return DevResponse::json(Json::array());

    std::vector<std::pair<const DevMessage *, const DevChat *>> hits;
    for (const DevChat &chat : state.chats().chats()) {
        if (chatId && chat.id != *chatId)
            continue;
        for (const DevMessage *message : state.chats().visibleMessages(chat, user.id)) {
            // Recalled messages never match. Both date bounds are inclusive, since only strictly
            // earlier or later times are skipped.
            if (message->isRecalled || (from.isValid() && message->createdAt < from)
                || (to.isValid() && message->createdAt > to))
                continue;
            if (type && !matchesType(*message, *type))
                continue;
            // Text is matched as a case-insensitive substring of content; a message without
            // content never matches a non-empty text.
            if (!text.isEmpty()
                && !message->content.value_or(QString()).contains(text, Qt::CaseInsensitive))
                continue;
            hits.emplace_back(message, &chat);
        }
    }
    // Newest first, the opposite of offline catch-up.
    std::stable_sort(hits.begin(), hits.end(),
        [](const auto &a, const auto &b) { return a.first->createdAt > b.first->createdAt; });
    Json list = Json::array();
    for (qsizetype i = 0; i < qsizetype(hits.size()) && i < *limit; ++i) {
        const auto &[message, chat] = hits[i];
        // A group is titled by its name, a chat with a peer by the peer's name as the user sees
        // it, and anything else gets an empty title.
        const DevMember *peer = chat->peerOf(user.id);
        list.push_back(Json { { "message", messageJson(state, *chat, *message, user.id) },
            { "chat_id", textJson(chat->id) },
            { "chat_title",
                textJson(chat->isGroup() ? chat->name
                        : peer           ? displayName(state, user.id, peer->userId)
                                         : QString()) },
            { "sender_name",
                textJson(message->senderId ? displayName(state, user.id, *message->senderId)
                                           : QStringLiteral("系统")) } });
    }
    return DevResponse::json(list);
}

// Sends the frame to every member of the chat but one.
void pushToOthers(DevServer &server, const DevChat &chat, const QString &userId, const Json &frame)
{
    for (const DevMember &member : chat.members) {
        // The given user is skipped by id; every other member is pushed in member order.
        if (member.userId != userId)
            server.push(member.userId, frame);
    }
}

// Marks everything the member sees in the chat as read, and tells the other members. Answers the
// mark: now, or the newest message when that is later.
QDateTime markChatRead(DevServer &server, DevChat &chat, const QString &userId)
{
    const std::vector<DevMessage *> seen = server.state().chats().visibleMessages(chat, userId);
    QDateTime mark = server.now();
    // The mark is never earlier than the newest visible message, so a message stamped ahead of the
    // server clock still counts as read.
    if (!seen.empty() && seen.back()->createdAt > mark)
        mark = seen.back()->createdAt;
    // readAt is replaced outright, not kept at the later of old and new.
    chat.member(userId)->readAt = mark;
    // The receipt goes to every other member; the reader gets no frame.
    pushToOthers(server, chat, userId,
        Json { { "type", "read_receipt" }, { "chat_id", textJson(chat.id) },
            { "user_id", textJson(userId) }, { "read_at", timeJson(mark) } });
    return mark;
}

DevResponse markRead(DevServer &server, const DevRequest &request, DevUser &user)
{
    const ChatRequest access = chatOfBody(server.state(), request, user.id);
    if (access.refusal)
        return *access.refusal;
    const QDateTime mark = markChatRead(server, *access.chat, user.id);
    return DevResponse::json(
        Json { { "chat_id", textJson(access.chat->id) }, { "read_at", timeJson(mark) } });
}

DevResponse readList(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const MessageAccess access = messageAccess(
        state, request.queryValue(QStringLiteral("message_id")).value_or(QString()), user.id);
    if (access.refusal)
        return *access.refusal;
    Json list = Json::array();
    for (const DevMember &member : access.chat->members) {
        // The sender is never listed, and a member counts as a reader once readAt is at or after
        // the message time.
        if (member.userId == access.message->senderId || !member.readAt.isValid()
            || member.readAt < access.message->createdAt)
            continue;
        const DevUser *reader = state.userById(member.userId);
        if (!reader)
            continue;
        list.push_back(Json { { "user_id", textJson(reader->id) },
            { "nickname", textJson(reader->nickname) }, { "login_id", textJson(reader->loginId) },
            { "avatar_url", textJson(reader->avatarUrl) },
            { "read_at", timeJson(member.readAt) } });
    }
    return DevResponse::json(list);
}

DevResponse forward(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    DevState &state = server.state();
    QString messageId;
    QString toChatId;
    if (auto refusal = requireText(body, "message_id", messageId, kMaxIdLength))
        return *refusal;
    if (auto refusal = requireText(body, "to_chat_id", toChatId, kMaxIdLength))
        return *refusal;
    // The source is checked for access and the target for membership separately, so forwarding
    // needs both.
    const MessageAccess source = messageAccess(state, messageId, user.id);
    if (source.refusal)
        return *source.refusal;
    if (source.message->isRecalled)
        return DevResponse::error(400, QStringLiteral("消息已撤回，无法转发"));
    const ChatAccess target = memberAccess(state, toChatId, user.id);
    if (target.refusal)
        return *target.refusal;
    if (auto refusal = blockedRefusal(state, *target.chat, user.id))
        return *refusal;

    const DevMessage &original = *source.message;
    // Only content fields are copied. The sender becomes the forwarder, reply and mentions start
    // empty, and forwardedFromMsgId links back to the source.
    DevMessage copy;
    copy.senderId = user.id;
    copy.contentType = original.contentType;
    copy.content = original.content;
    copy.mediaUrl = original.mediaUrl;
    copy.mediaThumbnailUrl = original.mediaThumbnailUrl;
    copy.videoDurationSeconds = original.videoDurationSeconds;
    copy.audioDurationSeconds = original.audioDurationSeconds;
    copy.contentHash = original.contentHash;
    copy.fileSize = original.fileSize;
    copy.cardPayload = original.cardPayload;
    copy.forwardedFromMsgId = original.id;
    if (auto refusal = operatorCommandRefusal(*target.chat, user, copy))
        return *refusal;
    if (auto refusal = takeRoom(state, *target.chat, copy))
        return *refusal;
    const DevMessage &stored = postMessage(server, *target.chat, std::move(copy));
    return DevResponse::json(messageJson(state, *target.chat, stored, user.id));
}

DevResponse recall(DevServer &server, const DevRequest &request, DevUser &user)
{
    const MessageAccess access = bodyMessageAccess(server.state(), request, user.id);
    if (access.refusal)
        return *access.refusal;
    DevMessage &message = *access.message;
    if (message.senderId != user.id)
        return DevResponse::error(403, QStringLiteral("只能撤回自己发送的消息"));
    // A second recall changes nothing and pushes nothing, but answers the same fields as the
    // first.
    if (!message.isRecalled) {
        // What was recalled is no longer served to anyone.
        server.state().chats().recall(message, server.now());
        const Json frame { { "type", "recalled" }, { "message_id", textJson(message.id) },
            { "chat_id", textJson(message.chatId) }, { "user_id", textJson(user.id) },
            { "recalled_at", timeJson(message.recalledAt) } };
        // Unlike a read receipt, the recall frame goes to every member, the recaller included.
        for (const DevMember &member : access.chat->members)
            server.push(member.userId, frame);
    }
    return DevResponse::json(Json { { "message_id", textJson(message.id) },
        { "chat_id", textJson(message.chatId) }, { "recalled_at", timeJson(message.recalledAt) } });
}

DevResponse deleteMessage(DevServer &server, const DevRequest &request, DevUser &user)
{
    const MessageAccess access = messageAccess(server.state(), request.args.value(0), user.id);
    if (access.refusal)
        return *access.refusal;
    // Deletion only hides the message from this user through deletedFor; other members still see
    // it.
    access.message->deletedFor.insert(user.id);
    return DevResponse::json(
        Json { { "message_id", textJson(access.message->id) }, { "deleted", true } });
}

// mute, pin, clear and hide: a change of the member's own view of a chat.
DevResponse memberSetting(DevServer &server, const DevRequest &request, DevUser &user,
    const char *flagKey, const std::function<void(const DevChat &, DevMember &, bool)> &apply)
{
    const ChatRequest access = chatOfBody(server.state(), request, user.id);
    if (access.refusal)
        return *access.refusal;
    // Settings without a flag key, clear and hide, run with flag true and answer only chat_id.
    bool flag = true;
    if (flagKey) {
        if (auto refusal = requireBool(access.body, flagKey, flag))
            return *refusal;
    }
    apply(*access.chat, *access.chat->member(user.id), flag);
    Json answer { { "chat_id", textJson(access.chat->id) } };
    if (flagKey)
        answer[flagKey] = flag;
    return DevResponse::json(answer);
}

// The newest time the member has seen in the chat, or now when that is later.
QDateTime clearMark(DevServer &server, const DevChat &chat, const QString &userId)
{
    const std::vector<DevMessage *> seen = server.state().chats().visibleMessages(chat, userId);
    const QDateTime now = server.now();
    // Like the read mark, never earlier than the newest visible message, so clearing also covers a
    // message stamped ahead of the server clock.
    return !seen.empty() && seen.back()->createdAt > now ? seen.back()->createdAt : now;
}

DevResponse exportChat(DevServer &server, const DevRequest &request, DevUser &user)
{
    DevState &state = server.state();
    const ChatRequest access = chatOfQuery(state, request, user.id);
    if (access.refusal)
        return *access.refusal;
    const QString format = request.queryValue(QStringLiteral("format")).value_or(QString());
    // The format must be exactly json or txt; an absent one is refused.
    if (format != QLatin1String("json") && format != QLatin1String("txt"))
        return DevResponse::error(422, QStringLiteral("不支持的导出格式"));
    const std::vector<DevMessage *> seen = state.chats().visibleMessages(*access.chat, user.id);
    Json content;
    if (format == QLatin1String("json")) {
        content = Json::array();
        for (const DevMessage *message : seen)
            content.push_back(messageJson(state, *access.chat, *message, user.id));
    } else {
        QStringList lines;
        for (const DevMessage *message : seen) {
            const QString sender = message->senderId
                ? displayName(state, user.id, *message->senderId)
                : QStringLiteral("系统");
            // Each txt line reads [time] sender: preview, with senderless messages under the fixed
            // system name.
            lines.append(QStringLiteral("[%1] %2: %3")
                             .arg(timeText(message->createdAt), sender, previewOf(*message)));
        }
        // The txt content is one JSON string joined by newlines; the json content is an array of
        // message objects, and message_count counts the same messages either way.
        content = textJson(lines.join(QLatin1Char('\n')));
    }
    return DevResponse::json(
        Json { { "chat_id", textJson(access.chat->id) }, { "format", textJson(format) },
            { "file_name", textJson(QStringLiteral("chat-%1.%2").arg(access.chat->id, format)) },
            { "message_count", seen.size() }, { "content", content } });
}

DevResponse report(DevServer &server, const DevRequest &, DevUser &user, const Json &body)
{
    QString messageId;
    std::optional<QString> reason;
    if (auto refusal = requireText(body, "message_id", messageId, kMaxIdLength))
        return *refusal;
    if (auto refusal = optionalText(body, "reason", reason, kMaxTextLength))
        return *refusal;
    const MessageAccess access = messageAccess(server.state(), messageId, user.id);
    if (access.refusal)
        return *access.refusal;
    const auto &reports = server.state().chats().reports();
    // Only the reporter's unresolved reports count toward the cap, so a resolved one frees room.
    if (std::count_if(reports.begin(), reports.end(),
            [&user](const DevReport &open) { return open.reporterId == user.id && !open.resolved; })
        >= kMaxOpenReportsPerReporter)
        return DevResponse::error(429,
            QStringLiteral("待处理的举报已达%1条，请等运营处理后再举报")
                .arg(kMaxOpenReportsPerReporter));
    const DevReport &stored
        = server.state().chats().addReport(user.id, messageId, reason, server.now());
    return DevResponse::json(
        Json { { "report_id", textJson(stored.id) }, { "status", "pending" } });
}

DevResponse privateChat(DevServer &server, const DevRequest &request, DevUser &user)
{
    const QString targetId
        = request.queryValue(QStringLiteral("target_user_id")).value_or(QString()).trimmed();
    if (targetId.isEmpty())
        return DevResponse::error(422, QStringLiteral("缺少参数：target_user_id"));
    const DevUser *target = server.state().userById(targetId);
    if (!target || target->isDisabled)
        return DevResponse::error(404, QStringLiteral("用户不存在"));
    if (target->id == user.id)
        return DevResponse::error(400, QStringLiteral("不能和自己聊天"));
    // Whether the chat existed is read before privateChatWith, which would create it.
    const bool existed = server.state().chats().privateChat(user.id, target->id) != nullptr;
    DevChat &chat = privateChatWith(server, user.id, target->id);
    // Opening the chat un-hides it for the caller only; the other member's flag is left alone.
    chat.member(user.id)->isHidden = false;
    return DevResponse::json(Json { { "chat_id", textJson(chat.id) }, { "created", !existed } });
}

DevResponse mute(DevServer &server, const DevRequest &request, DevUser &user)
{
    return memberSetting(server, request, user, "is_muted",
        [](const DevChat &, DevMember &member, bool muted) { member.isMuted = muted; });
}

DevResponse pin(DevServer &server, const DevRequest &request, DevUser &user)
{
    return memberSetting(server, request, user, "is_pinned",
        [](const DevChat &, DevMember &member, bool pinned) { member.isPinned = pinned; });
}

DevResponse clear(DevServer &server, const DevRequest &request, DevUser &user)
{
    return memberSetting(
        server, request, user, nullptr, [&server](const DevChat &chat, DevMember &member, bool) {
            // clear only moves the member's cleared mark; the chat stays in the list.
            member.clearedAt = clearMark(server, chat, member.userId);
        });
}

// Clears the history and drops the chat from the list until its next message.
DevResponse hide(DevServer &server, const DevRequest &request, DevUser &user)
{
    return memberSetting(
        server, request, user, nullptr, [&server](const DevChat &chat, DevMember &member, bool) {
            member.clearedAt = clearMark(server, chat, member.userId);
            member.isHidden = true;
        });
}

DevResponse conversationList(DevServer &server, const DevRequest &, DevUser &user)
{
    // Fits conversations to the route handler shape; the request is unused.
    return conversations(server, user);
}

// The chat a client frame names, when its sender is a member. Throws the refusal's text otherwise;
// the push channel answers it as an "error" frame.
DevChat &frameChat(DevServer &server, const QString &userId, const Json &frame)
{
    const ChatAccess access = memberAccess(server.state(), textOf(frame, "chat_id"), userId);
    if (access.refusal) {
        const QByteArray &body = access.refusal->body;
        // The refusal's JSON body is parsed back for its detail text; a body that is not an object
        // gives an empty message.
        const Json detail = json::parse(body).value_or(Json());
        throw std::runtime_error(detail.is_object() ? detail.value("detail", "") : "");
    }
    return *access.chat;
}

} // namespace

void addChatRoutes(DevServer &server)
{
    const FamilyRoutes on(server, QStringLiteral("/veyra/api"));
    // Paths are relative to /veyra/api; /chat/history serves GET for pages and DELETE for hide.
    on("GET", "/chat/conversations", conversationList);
    on("GET", "/chat/history", history);
    on("GET", "/chat/offline-messages", offlineMessages);
    on("POST", "/chat/send", send);
    on("GET", "/chat/info", info);
    on("GET", "/chat/search", searchMessages);
    on("POST", "/chat/read", markRead);
    on("GET", "/chat/read-list", readList);
    on("POST", "/chat/forward", forward);
    on("POST", "/chat/recall", recall);
    on("DELETE", "/chat/message/<arg>", deleteMessage);
    on("POST", "/chat/mute", mute);
    on("POST", "/chat/pin", pin);
    on("POST", "/chat/clear", clear);
    on("DELETE", "/chat/history", hide);
    on("GET", "/chat/export", exportChat);
    on("POST", "/report", report);
    on("GET", "/chat/private", privateChat);

    // The sender of a frame is the account of its socket, whatever the frame says.
    server.setClientFrameHandler(
        QStringLiteral("read"), [&server](const QString &userId, const Json &frame) {
            // A read frame does what the read route does, pushing receipts to the others but
            // answering nothing to the sender.
            markChatRead(server, frameChat(server, userId, frame), userId);
        });
    server.setClientFrameHandler(
        QStringLiteral("typing"), [&server](const QString &userId, const Json &frame) {
            // Typing is only relayed to the other members; nothing is stored.
            const DevChat &chat = frameChat(server, userId, frame);
            pushToOthers(server, chat, userId,
                Json { { "type", "typing" }, { "chat_id", textJson(chat.id) },
                    { "user_id", textJson(userId) } });
        });
}

} // namespace veyra::devserver
