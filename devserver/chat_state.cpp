/*
 * Keeps a development server's chats, members, messages and reports in memory and answers the
 * questions its routes ask of them. loadSeed builds everything from a seed document: it reserves
 * the seed's message ids, loads each chat with its listed and generated messages, sorts all
 * messages by creation time, counts them into the byte bounds and sets read marks from each
 * member's unread count. Later messages come in through addMessage, which keeps creation times
 * unique and rising, so the message deque stays sorted for visiblePage's halving search. hold
 * counts a kept message in and release counts it out, keeping the byte totals, the per-file counts
 * and the FileUses listener in step; recall and removal pair the two around each change. Chat,
 * message and report ids all draw on one counter.
 */
#include "devserver/chat_state.h"

#include "devserver/json_fields.h"
#include "devserver/seed_reading.h"
#include "devserver/state.h"

#include <QTimeZone>

#include <algorithm>
#include <stdexcept>

namespace veyra::devserver {

namespace {

// Both the seed key read for chats and the section name given to seed::fail in every chat error.
constexpr const char *kChats = "chats";
constexpr const char *kReports = "reports";
// Where the server keeps what users upload (DevMediaStore::newUploadPath).
constexpr const char *kUploadsFolder = "/uploads/";

// Never returns: seed::fail ends the load, so callers may go on as if the checked value were good.
[[noreturn]] void chatSeedFailure(const std::string &what)
{
    seed::fail(kChats, what);
}

// The uploaded files the message names: its addresses, and every text of its card that is one (a
// merged forward's items carry the addresses of what they show).
void collectFiles(const Json &value, QSet<QString> &into)
{
    // A string counts only when it starts with the uploads prefix; any other text of the card is
    // ignored.
    if (value.is_string()) {
        const std::string &text = value.get_ref<const std::string &>();
        if (text.starts_with(kUploadsFolder))
            into.insert(QString::fromStdString(text));
    } else if (value.is_structured()) {
        // Arrays and objects alike are walked, an object by its values, so a path nested at any
        // depth is found, e.g. {"items":[{"content":"/uploads/a.jpg"}]} yields "/uploads/a.jpg".
        for (const Json &element : value)
            collectFiles(element, into);
    }
}

// Gathered into a set, so a path named both as the address and inside the card is counted once per
// message.
QSet<QString> filesNamedBy(const DevMessage &message)
{
    QSet<QString> files;
    // Only addresses under the uploads folder are taken; other media addresses are not counted as
    // files.
    for (const std::optional<QString> *path : { &message.mediaUrl, &message.mediaThumbnailUrl }) {
        if (*path && (*path)->startsWith(QLatin1String(kUploadsFolder)))
            files.insert(**path);
    }
    collectFiles(message.cardPayload, files);
    return files;
}

// What a message counts against the store's bound: its texts as held (UTF-16), its card and
// quote as serialized, a share for the record and its bookkeeping, and the count kept of each file
// it names.
qint64 heldSize(const DevMessage &message, const QSet<QString> &files)
{
    // A fixed charge per record and per file counted, on top of the text lengths.
    constexpr qint64 kRecordBytes = 512;
    constexpr qint64 kCountBytes = 64;
    qint64 bytes = kRecordBytes;
    for (const std::optional<QString> *text :
        { &message.content, &message.mediaUrl, &message.mediaThumbnailUrl, &message.contentHash,
            &message.forwardedFromMsgId, &message.replyToMsgId }) {
        // QString sizes are UTF-16 units, hence two bytes each. Example: content "hi" and mediaUrl
        // "/uploads/x.jpg" (14 units) give 512 + 4 + 28 = 544, and the file adds 28 + 64, for 636.
        if (*text)
            bytes += 2 * qint64((*text)->size());
    }
    for (const QString &id : message.mentionedUserIds)
        bytes += 2 * qint64(id.size()) + 32;
    for (const Json *value : { &message.cardPayload, &message.replyTo }) {
        // Null JSON adds nothing; any other value adds what serializedSize reports for it.
        if (!value->is_null())
            bytes += serializedSize(*value);
    }
    for (const QString &path : files)
        bytes += 2 * qint64(path.size()) + kCountBytes;
    return bytes;
}

// Counts a member others put in a group in (`by` 1) or out (-1) of its account's groups.
void countAddedByOther(
    QHash<QString, qsizetype> &counts, const DevChat &chat, const DevMember &member, qsizetype by)
{
    // Only groups count, and only members with an addedBy; private chats and self-joined members
    // leave the counts untouched.
    if (!chat.isGroup() || !member.addedByOther())
        return;
    const auto counted = counts.find(member.userId);
    if (counted == counts.end())
        counts.insert(member.userId, by);
    else if ((*counted += by) <= 0)
        counts.erase(counted);
}

// Lines for the generated history; chosen by position, so every load gives the same history.
const char *const kLines[] = {
    "早上好，今天的站会改到十点。",
    "收到 👍",
    "这个需求下周一前能评审完吗？",
    "我把设计稿更新到共享盘了",
    "Lunch at 12:30?",
    "好的，我晚点看一下",
    "周五下班前记得提交周报",
    "测试环境已经部署好了",
    "哈哈哈哈，太真实了",
    "路上堵车，晚到十分钟",
    "有人知道会议室的投屏怎么连吗",
    "OK, sounds good.",
    "今晚的发布推迟到明天上午",
    "手册在这里：https://docs.example.com/veyra/handbook",
    "新版本已经推送到测试群，大家帮忙点点看",
    "周末有人一起去爬山吗？⛰️",
};

// Picked by the generated message's index, as kLines is, so each load gives the same bot texts.
const char *const kBotLines[] = {
    "🔍 正在检索知识库…\n找到 3 篇相关文档",
    "您好，我是小V助手，有什么可以帮您？",
    "⏳ 正在生成周报草稿，请稍候",
    "✅ 已为您预约明天 10:00 的会议室 A",
    "📊 本周消息统计：发送 128 条，接收 342 条",
    "🧠 正在思考…\n建议先确认需求范围，再排期",
};

} // namespace

// A linear scan returning a pointer into the members vector; it stays good only until that vector
// grows or shrinks.
DevMember *DevChat::member(const QString &userId)
{
    for (DevMember &candidate : members) {
        if (candidate.userId == userId)
            return &candidate;
    }
    return nullptr;
}

const DevMember *DevChat::member(const QString &userId) const
{
    // The const overload reuses the scan; the non-const one only reads, so casting away const
    // changes nothing.
    return const_cast<DevChat *>(this)->member(userId);
}

const DevMember *DevChat::peerOf(const QString &userId) const
{
    // A group has no single peer.
    if (isGroup())
        return nullptr;
    for (const DevMember &candidate : members) {
        // Returns the first member whose id differs, so for a user who is not in the chat this is
        // the first member listed.
        if (candidate.userId != userId)
            return &candidate;
    }
    return nullptr;
}

bool DevChat::canManage(const QString &userId) const
{
    const DevMember *who = member(userId);
    // A member whose role is any other text, or a non-member, cannot manage.
    return who && (who->role == QLatin1String("owner") || who->role == QLatin1String("admin"));
}

void ChatState::loadSeed(const Json &seed, DevState &state)
{
    // The list is walked three times, for ids, for chats and for read marks, so the read marks see
    // every chat's messages already loaded and sorted.
    const Json chats = seed::list(seed, kChats);
    // The ids the seed names are taken before any is made up, so that no made-up one repeats them.
    for (const Json &entry : chats) {
        const Json messages = entry.value("messages", Json::array());
        // A messages value that is not a list is skipped here; loadChat fails on it in the next
        // pass.
        if (!messages.is_array())
            continue;
        for (const Json &item : messages) {
            const QString id = seed::text(item, kChats, "id", false);
            // A message without an id gets a made-up one in loadChat, after every seed id is
            // reserved.
            if (id.isEmpty())
                continue;
            // Two seed messages with one id end the load, wherever in the seed they stand.
            if (m_issuedIds.contains(id))
                chatSeedFailure("repeated message id " + id.toStdString());
            m_issuedIds.insert(id);
        }
    }
    for (const Json &entry : chats)
        loadChat(entry, state);
    // Generated and listed messages are pushed chat by chat, not by time; the stable sort orders
    // them all and keeps seed order among equal times, which addMessage and visiblePage rely on.
    std::stable_sort(m_messages.begin(), m_messages.end(),
        [](const DevMessage &a, const DevMessage &b) { return a.createdAt < b.createdAt; });
    if (!m_messages.empty())
        m_lastCreated = m_messages.back().createdAt;
    // Counted only after sorting; seed messages are not checked against the bounds, only added to
    // the totals.
    for (const DevMessage &message : m_messages)
        hold(message);

    // Read marks: all read unless the seed leaves the newest few unread.
    for (const Json &entry : chats) {
        // Every entry was checked by loadChat, so the chat and each member below are found.
        DevChat *chat = chatById(seed::text(entry, kChats, "id", true));
        for (const Json &memberEntry : entry.value("members", Json::array())) {
            DevMember *member = chat->member(seed::text(memberEntry, kChats, "user_id", true));
            const std::vector<DevMessage *> seen = visibleMessages(*chat, member->userId);
            const qint64 unread = seed::number(memberEntry, kChats, "unread").value_or(0);
            if (unread < 0)
                chatSeedFailure("\"unread\" is not a count");
            // Example: 10 visible messages and unread 3 give readCount 7, so the mark is the 7th
            // message's time; unread 12 gives 0 and the mark falls back to the chat's creation
            // time.
            const qsizetype readCount = std::max<qsizetype>(0, seen.size() - unread);
            member->readAt = readCount == 0 ? chat->createdAt : seen[readCount - 1]->createdAt;
        }
    }
    // Reports come last, since each must name a message already loaded.
    loadReports(seed);
}

void ChatState::loadReports(const Json &seed)
{
    for (const Json &entry : seed::list(seed, kReports)) {
        DevReport report;
        report.id = seed::text(entry, kReports, "id", true);
        report.messageId = seed::text(entry, kReports, "message_id", true);
        report.reporterId = seed::text(entry, kReports, "reporter_id", true);
        report.reason = seed::optionalText(entry, kReports, "reason");
        report.resolved = seed::flag(entry, kReports, "resolved", false);
        report.createdAt = seed::time(entry, kReports, "created_at");
        // Checked against reports read earlier, so the first of two with one id is kept and the
        // second ends the load.
        if (reportById(report.id) || !messageById(report.messageId))
            seed::fail(kReports, "a repeated id or an unknown message: " + report.id.toStdString());
        m_reports.push_back(std::move(report));
    }
}

void ChatState::loadChat(const Json &entry, DevState &state)
{
    DevChat chat;
    chat.id = seed::text(entry, kChats, "id", false);
    // Unlike addChat, the seed must give each chat an id; messages and read marks find the chat by
    // it.
    if (chat.id.isEmpty() || chatById(chat.id))
        chatSeedFailure("missing or repeated id");
    chat.type = seed::text(entry, kChats, "type", false);
    if (chat.type != QLatin1String("group") && chat.type != QLatin1String("private"))
        chatSeedFailure("\"type\" must be \"private\" or \"group\"");
    chat.name = seed::text(entry, kChats, "name", false);
    chat.announcement = seed::optionalText(entry, kChats, "announcement");
    chat.description = seed::optionalText(entry, kChats, "description");
    chat.avatarUrl = seed::optionalText(entry, kChats, "avatar_url");
    chat.groupNo = seed::text(entry, kChats, "group_no", false);
    chat.botId = seed::optionalText(entry, kChats, "bot_id");
    chat.createdAt = seed::time(entry, kChats, "created_at");
    // A chat with no creation time gets a fixed default, which also becomes each member's join
    // time.
    if (!chat.createdAt.isValid())
        chat.createdAt = QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc());
    const Json members = entry.value("members", Json::array());
    if (!members.is_array())
        chatSeedFailure("\"members\" is not a list");
    for (const Json &memberEntry : members) {
        DevMember member;
        member.userId = seed::text(memberEntry, kChats, "user_id", false);
        // Every member must be a user the state already knows, and appear once in the chat.
        if (!state.userById(member.userId) || chat.member(member.userId))
            chatSeedFailure("unknown or repeated member " + member.userId.toStdString());
        // An empty role keeps the default "member".
        if (const QString role = seed::text(memberEntry, kChats, "role", false); !role.isEmpty())
            member.role = role;
        member.alias = seed::optionalText(memberEntry, kChats, "alias");
        member.remark = seed::optionalText(memberEntry, kChats, "remark");
        member.isMuted = seed::flag(memberEntry, kChats, "is_muted", false);
        member.isPinned = seed::flag(memberEntry, kChats, "is_pinned", false);
        member.isBot = seed::flag(memberEntry, kChats, "is_bot", false);
        member.joinedAt = chat.createdAt;
        chat.members.push_back(member);
    }
    // A group may have any number of members; a private chat exactly two.
    if (!chat.isGroup() && chat.members.size() != 2)
        chatSeedFailure("a private chat needs two members");
    // addChat counts members others added and may assign a group number; the returned reference
    // stays valid while messages are pushed, since appending to a deque keeps references to its
    // elements.
    const DevChat &added = addChat(std::move(chat));

    // Generated messages are pushed before the listed ones; loadSeed's sort orders them by time
    // afterwards.
    if (const auto plan = entry.find("generate"); plan != entry.end())
        generateMessages(added, *plan, state);
    const Json messages = entry.value("messages", Json::array());
    if (!messages.is_array())
        chatSeedFailure("\"messages\" is not a list");
    for (const Json &item : messages) {
        DevMessage message;
        message.id = seed::text(item, kChats, "id", false);
        message.chatId = added.id;
        message.senderId = seed::optionalText(item, kChats, "sender_id");
        // A message with no sender is a server notice and needs no member.
        if (message.senderId) {
            const DevMember *sender = added.member(*message.senderId);
            if (!sender)
                chatSeedFailure("a message from a non-member");
            // The bot mark comes from the sender's member entry, not from the seed's message.
            message.isBot = sender->isBot;
        }
        if (const QString type = seed::text(item, kChats, "content_type", false); !type.isEmpty())
            message.contentType = type;
        message.content = seed::optionalText(item, kChats, "content");
        message.mediaUrl = seed::optionalText(item, kChats, "media_url");
        message.mediaThumbnailUrl = seed::optionalText(item, kChats, "media_thumbnail_url");
        message.fileSize = seed::number(item, kChats, "file_size");
        // A card that is present but not an object is dropped silently.
        if (const auto card = item.find("card_payload"); card != item.end() && card->is_object())
            message.cardPayload = *card;
        message.isRecalled = seed::flag(item, kChats, "is_recalled", false);
        message.createdAt = seed::time(item, kChats, "created_at");
        if (!message.createdAt.isValid())
            chatSeedFailure("a message without \"created_at\"");
        // A recalled seed message keeps its content; recalledAt is set 30 seconds after creation.
        if (message.isRecalled)
            message.recalledAt = message.createdAt.addSecs(30);
        // Seed ids were reserved in loadSeed, so the made-up id cannot collide with a later listed
        // one.
        if (message.id.isEmpty())
            message.id = newMessageId();
        m_messages.push_back(std::move(message));
    }
}

void ChatState::generateMessages(const DevChat &chat, const Json &plan, DevState &state)
{
    const std::optional<qint64> count = seed::number(plan, kChats, "count");
    const std::optional<qint64> step = seed::number(plan, kChats, "step_minutes");
    const QDateTime from = seed::time(plan, kChats, "from");
    // An empty member list is refused too, as every message picks its sender from the members.
    if (!count || !step || !from.isValid() || chat.members.empty())
        chatSeedFailure("\"generate\" needs \"count\", \"step_minutes\" and \"from\"");
    // Steps under a minute are raised to one, e.g. step_minutes 0 gives 60 seconds.
    const qint64 stepSeconds = 60 * std::max<qint64>(1, *step);

    std::vector<const DevMember *> people;
    for (const DevMember &member : chat.members)
        people.push_back(&member);
    const auto nicknameOf = [&state](const QString &userId) {
        const DevUser *user = state.userById(userId);
        return user ? user->nickname : QString();
    };

    for (qint64 i = 0; i < *count; ++i) {
        DevMessage message;
        message.id = newMessageId();
        message.chatId = chat.id;
        // A few steps of irregular length keep the time dividers of the chat view varied.
        message.createdAt = from.addSecs(i * stepSeconds + (i % 5) * 17 + (i / 25) * 3600);
        // The sender cycles unevenly: with three members i=0,1,2,3 pick members 0,1,2,1.
        const DevMember *sender = people[(i * 7 + i / 3) % qint64(people.size())];
        message.senderId = sender->userId;
        message.isBot = sender->isBot;
        const QString n = QString::number(i + 1);
        // The next member in list order, used as mention target, contact card and merged-forward
        // partner; in a one-member chat it is the sender.
        const DevMember *other = people[(i + 1) % qint64(people.size())];

        // A bot sender skips the content-type cycle: every fourth index (i%4==3) is a notify card,
        // the rest rotate through kBotLines.
        if (sender->isBot) {
            if (i % 4 == 3) {
                message.contentType = QStringLiteral("card");
                message.cardPayload = Json { { "kind", "notify" },
                    { "title", QStringLiteral("审批提醒 #%1").arg(n).toStdString() },
                    { "desc", "您有一条报销单待审批" },
                    { "url", ("/veyra/consult/approval/" + n).toStdString() } };
            } else {
                message.content = QString::fromUtf8(kBotLines[i % std::size(kBotLines)]);
            }
            m_messages.push_back(std::move(message));
            continue;
        }

        // Twenty indexes form one cycle of content types, so a count of at least 20 from human
        // senders covers image, audio, file, video, contact, merged, notice card and text.
        switch (i % 20) {
        case 3:
            message.contentType = QStringLiteral("image");
            // These addresses sit under the uploads folder, so hold counts them as named files and
            // reports them to FileUses.
            message.mediaUrl = QStringLiteral("/uploads/demo/photo-%1.jpg").arg(n);
            message.mediaThumbnailUrl = QStringLiteral("/uploads/demo/photo-%1_thumb.jpg").arg(n);
            message.contentHash = QStringLiteral("sha256-photo-%1").arg(n);
            break;
        case 7:
            message.contentType = QStringLiteral("audio");
            message.mediaUrl = QStringLiteral("/uploads/demo/voice-%1.m4a").arg(n);
            // Durations vary with the index: 2 to 56 seconds for audio, 5 to 94 for video below.
            message.audioDurationSeconds = 2 + i % 55;
            break;
        case 11:
            message.contentType = QStringLiteral("file");
            message.content = QStringLiteral("季度报告-%1.pdf").arg(n);
            message.mediaUrl = QStringLiteral("/uploads/demo/report-%1.pdf").arg(n);
            break;
        case 13:
            message.contentType = QStringLiteral("video");
            message.mediaUrl = QStringLiteral("/uploads/demo/clip-%1.webm").arg(n);
            message.mediaThumbnailUrl = QStringLiteral("/uploads/demo/clip-%1_thumb.jpg").arg(n);
            message.videoDurationSeconds = 5 + i % 90;
            break;
        case 15: {
            // An unknown user still gets a card, with empty nickname and login id.
            const DevUser *card = state.userById(other->userId);
            message.contentType = QStringLiteral("card");
            message.cardPayload
                = Json { { "kind", "contact" }, { "user_id", other->userId.toStdString() },
                      { "nickname", card ? card->nickname.toStdString() : "" },
                      { "login_id", card ? card->loginId.toStdString() : "" } };
            break;
        }
        case 17: {
            Json items = Json::array();
            // Three items from the first members, repeating when there are fewer, e.g. members A,
            // B give A, B, A; their times are a day before the message, a minute apart.
            for (int k = 0; k < 3; ++k) {
                items.push_back(Json {
                    { "sender_name", nicknameOf(people[k % people.size()]->userId).toStdString() },
                    { "content", kLines[(i + k) % std::size(kLines)] },
                    { "created_at",
                        timeText(message.createdAt.addDays(-1).addSecs(k * 60)).toStdString() } });
            }
            message.contentType = QStringLiteral("merged");
            message.cardPayload = Json { { "title", "聊天记录" }, { "items", items } };
            break;
        }
        case 19:
            // Every other pass through index 19 of the cycle is a location, the rest a maintenance
            // notice card.
            if (i % 40 == 19) {
                message.contentType = QStringLiteral("location");
                message.content = QStringLiteral("上海市黄浦区人民大道 200 号");
            } else {
                message.contentType = QStringLiteral("card");
                message.cardPayload = Json { { "kind", "notify" }, { "title", "系统维护通知" },
                    { "desc", "本周六 02:00–04:00 服务维护" } };
            }
            break;
        default:
            message.content = QString::fromUtf8(kLines[i % std::size(kLines)]);
            // Mentions only happen in groups with a distinct other member; the text gets an
            // @nickname prefix and the id is listed as mentioned.
            if (i % 20 == 9 && chat.isGroup() && other != sender) {
                message.content = QLatin1Char('@') + nicknameOf(other->userId) + QLatin1Char(' ')
                    + *message.content;
                message.mentionedUserIds = QStringList { other->userId };
            }
            // Index 5 answers the message just pushed, if that belongs to this chat; replyTo keeps
            // a snapshot of its id, sender, content and type.
            if (i % 20 == 5 && !m_messages.empty() && m_messages.back().chatId == chat.id) {
                const DevMessage &answered = m_messages.back();
                message.replyToMsgId = answered.id;
                message.replyTo = Json { { "id", answered.id.toStdString() },
                    { "sender_id", textJson(answered.senderId) },
                    { "content", textJson(answered.content) },
                    { "content_type", answered.contentType.toStdString() } };
            }
            break;
        }
        m_messages.push_back(std::move(message));
    }
}

// Linear scans; each lookup returns the first chat that matches.
DevChat *ChatState::chatById(const QString &id)
{
    for (DevChat &chat : m_chats) {
        if (chat.id == id)
            return &chat;
    }
    return nullptr;
}

DevChat *ChatState::groupByNo(const QString &groupNo)
{
    for (DevChat &chat : m_chats) {
        // Private chats are skipped, so only a group's number can be found here.
        if (chat.isGroup() && chat.groupNo == groupNo)
            return &chat;
    }
    return nullptr;
}

DevChat *ChatState::privateChat(const QString &userA, const QString &userB)
{
    for (DevChat &chat : m_chats) {
        // Returns the first private chat holding both users.
        if (!chat.isGroup() && chat.member(userA) && chat.member(userB))
            return &chat;
    }
    return nullptr;
}

DevChat &ChatState::addChat(DevChat chat)
{
    // Ids come from the shared counter, e.g. "c7", skipping any id already used by a chat.
    while (chat.id.isEmpty() || chatById(chat.id))
        chat.id = QStringLiteral("c%1").arg(m_nextId++);
    if (chat.isGroup()) {
        // A number the caller chose that is taken throws; only an empty number is assigned, from
        // 100001 up, skipping taken ones.
        if (!chat.groupNo.isEmpty() && groupByNo(chat.groupNo))
            throw std::logic_error("group number already taken");
        while (chat.groupNo.isEmpty() || groupByNo(chat.groupNo))
            chat.groupNo = QString::number(m_nextGroupNo++);
    }
    for (const DevMember &member : chat.members)
        countAddedByOther(m_addedByOthers, chat, member, 1);
    m_chats.push_back(std::move(chat));
    // The reference stays valid as later chats are appended, but not across removeChat, whose
    // erase moves elements.
    return m_chats.back();
}

void ChatState::removeChat(const QString &id)
{
    // Members added by others are counted out before the chat goes, so groupsAddedByOthers drops
    // for each of them.
    std::erase_if(m_chats, [this, &id](const DevChat &chat) {
        if (chat.id != id)
            return false;
        for (const DevMember &member : chat.members)
            countAddedByOther(m_addedByOthers, chat, member, -1);
        return true;
    });
    // Each message is released as it is erased, taking its bytes out of the totals and letting
    // FileUses hear of files no longer named.
    std::erase_if(m_messages, [this, &id](const DevMessage &message) {
        if (message.chatId != id)
            return false;
        release(message);
        return true;
    });
}

DevMessage *ChatState::messageById(const QString &id)
{
    for (DevMessage &message : m_messages) {
        if (message.id == id)
            return &message;
    }
    return nullptr;
}

DevMessage &ChatState::addMessage(DevMessage message, const QDateTime &now)
{
    // Any id the caller set is replaced.
    message.id = newMessageId();
    QDateTime created = now.toUTC();
    // Example: a last creation at 10:00:00.000 and now also 10:00:00.000 gives 10:00:00.001; this
    // keeps times unique and the deque sorted for visiblePage.
    if (m_lastCreated.isValid() && created <= m_lastCreated)
        created = m_lastCreated.addMSecs(1);
    message.createdAt = created;
    m_lastCreated = created;
    m_messages.push_back(std::move(message));
    // hold counts the message in without checking the bounds; callers ask roomFor first.
    hold(m_messages.back());
    return m_messages.back();
}

QString ChatState::newMessageId()
{
    // The counter never goes back, so only the seed's own ids need looking up.
    QString id;
    // The counter is shared with chat and report ids, so message numbers have gaps; seed ids such
    // as "m3" are skipped.
    do
        id = QStringLiteral("m%1").arg(m_nextId++);
    while (m_issuedIds.contains(id));
    return id;
}

bool ChatState::removeMessage(const QString &id)
{
    // Release runs on the message before it is erased, while its content is still there to be
    // measured.
    return std::erase_if(m_messages, [this, &id](const DevMessage &message) {
        if (message.id != id)
            return false;
        release(message);
        return true;
    }) > 0;
}

void ChatState::recall(DevMessage &message, const QDateTime &now)
{
    // Released before anything is cleared, so exactly the bytes and files counted in are counted
    // out; releasing afterwards would leave the totals off by the cleared size.
    release(message);
    message.isRecalled = true;
    message.recalledAt = now;
    message.content.reset();
    message.mediaUrl.reset();
    message.mediaThumbnailUrl.reset();
    message.contentHash.reset();
    message.fileSize.reset();
    // Reply snapshot, mentions and forward id stay, so they still count towards the re-held size.
    message.cardPayload = Json();
    // Held again in its shrunk form: the record charge and remaining texts still count, and files
    // only this message named are now unnamed.
    hold(message);
}

ChatState::Room ChatState::roomFor(const DevMessage &message, bool betweenFriends) const
{
    const qint64 size = heldSize(message, filesNamedBy(message));
    const QString holder = message.holder();
    // The holder's own share is checked first; a message without a holder (seed notices) skips
    // this check and can never use the reserve.
    if (!holder.isEmpty() && heldBytesOf(holder) + size > kMaxHeldMessageBytesPerAccount)
        return Room::None;
    // Reserve bytes are left out of the store's use. Example: bound 1000, held 950 of which 100 in
    // the reserve, size 120: 850 + 120 = 970, so it fits the store.
    if (m_heldBytes - m_reserveHeld + size <= m_maxHeldBytes)
        return Room::Store;
    // Past the store's bound only friends' messages may go, and only within both the whole reserve
    // and the holder's slice of it.
    if (betweenFriends && !holder.isEmpty() && m_reserveHeld + size <= m_maxReserveBytes
        && m_reserveHeldBy.value(holder) + size <= kFriendsReserveBytesPerAccount)
        return Room::FriendsReserve;
    return Room::None;
}

// Counts the message's bytes into (`by` 1) or out of (-1) what it is held against.
void ChatState::countHeld(const DevMessage &message, qint64 size, qint64 by)
{
    // An entry that falls to zero or below is erased, so the hashes keep no zero counts.
    const auto add = [size, by](QHash<QString, qint64> &counts, const QString &key) {
        const auto held = counts.find(key);
        if (held == counts.end())
            counts.insert(key, by * size);
        else if ((*held += by * size) <= 0)
            counts.erase(held);
    };
    m_heldBytes += by * size;
    add(m_heldBy, message.holder());
    // The reserve is counted by the message's own flag, so the flag must be the same when released
    // as when held, or the reserve totals drift.
    if (message.inFriendsReserve) {
        m_reserveHeld += by * size;
        add(m_reserveHeldBy, message.holder());
    }
}

void ChatState::release(const DevMessage &message)
{
    const QSet<QString> files = filesNamedBy(message);
    countHeld(message, heldSize(message, files), -1);
    for (const QString &path : files) {
        const auto named = m_namedFiles.find(path);
        // A path not in the map is skipped; one still named by other messages is only counted
        // down.
        if (named == m_namedFiles.end() || --*named > 0)
            continue;
        m_namedFiles.erase(named);
        // FileUses hears only of the last reference going, and only if a listener is set.
        if (m_fileUses)
            m_fileUses->unnamed(path);
    }
}

void ChatState::hold(const DevMessage &message)
{
    const QSet<QString> files = filesNamedBy(message);
    countHeld(message, heldSize(message, files), 1);
    for (const QString &path : files) {
        // Every message naming the file tells the listener, with that message's holder, not only
        // the first.
        ++m_namedFiles[path];
        if (m_fileUses)
            m_fileUses->named(path, message.holder());
    }
}

void ChatState::addMember(DevChat &chat, DevMember member)
{
    // Counted before the push; members should be added only through here and removed only through
    // removeMember, or the counts drift.
    countAddedByOther(m_addedByOthers, chat, member, 1);
    chat.members.push_back(std::move(member));
}

void ChatState::removeMember(DevChat &chat, const QString &userId)
{
    // Removes every entry with the id; the seed check keeps ids unique within a chat.
    std::erase_if(chat.members, [this, &chat, &userId](const DevMember &member) {
        if (member.userId != userId)
            return false;
        countAddedByOther(m_addedByOthers, chat, member, -1);
        return true;
    });
}

bool ChatState::choseToMeet(const QString &userId, const QString &otherId) const
{
    for (const DevChat &chat : m_chats) {
        // Private chats never count; only a shared group can show the choice.
        if (!chat.isGroup())
            continue;
        // Members are kept in the order they came.
        const auto at = [&chat](const QString &id) {
            const auto found = std::find_if(chat.members.begin(), chat.members.end(),
                [&id](const DevMember &member) { return member.userId == id; });
            return found == chat.members.end() ? -1 : found - chat.members.begin();
        };
        const auto self = at(userId);
        const auto other = at(otherId);
        // A group the account was put in by someone else says nothing of its choice.
        if (self < 0 || other < 0 || chat.members[size_t(self)].addedByOther())
            continue;
        // Example: members A, then B added by A, then C who joined by number: (A, B) is true by
        // the addedBy, (C, A) true as A came first, (A, C) false in this group.
        if (other < self || chat.members[size_t(other)].addedBy == userId)
            return true;
    }
    return false;
}

namespace {

bool seenBy(const DevMessage &message, const DevChat &chat, const DevMember &member)
{
    // Messages of other chats, and ones the member deleted for itself, are hidden.
    if (message.chatId != chat.id || message.deletedFor.contains(member.userId))
        return false;
    // After clearing, only messages created strictly later show.
    return !member.clearedAt.isValid() || message.createdAt > member.clearedAt;
}

} // namespace

std::vector<DevMessage *> ChatState::visibleMessages(const DevChat &chat, const QString &userId)
{
    std::vector<DevMessage *> seen;
    const DevMember *member = chat.member(userId);
    // A non-member sees nothing, as an empty list.
    if (!member)
        return seen;
    for (DevMessage &message : m_messages) {
        if (seenBy(message, chat, *member))
            seen.push_back(&message);
    }
    return seen;
}

std::vector<DevMessage *> ChatState::visiblePage(
    const DevChat &chat, const QString &userId, const QDateTime &before, int limit)
{
    std::vector<DevMessage *> page;
    const DevMember *member = chat.member(userId);
    if (!member || limit < 1)
        return page;
    // Messages are kept in creation order, so the cursor is found by halving and the page is
    // read backwards from it: a page costs what lies between the cursor and its oldest message,
    // not the whole history.
    auto end = m_messages.end();
    // Messages are sorted by creation time, which partition_point needs to find the first one at
    // or after the cursor.
    if (before.isValid())
        end = std::partition_point(m_messages.begin(), m_messages.end(),
            [&](const DevMessage &message) { return message.createdAt < before; });
    for (auto it = end; it != m_messages.begin() && qsizetype(page.size()) < limit;) {
        DevMessage &message = *--it;
        // Everything further back is at least as old, so the first message at or before the clear
        // mark ends the walk.
        if (member->clearedAt.isValid() && message.createdAt <= member->clearedAt)
            break;
        if (seenBy(message, chat, *member))
            page.push_back(&message);
    }
    // Collected newest first while walking back, then reversed so the page reads oldest first.
    std::reverse(page.begin(), page.end());
    return page;
}

bool ChatState::isRead(
    const DevChat &chat, const DevMessage &message, const QString &viewerId) const
{
    // For the viewer's own message, one other member's mark at or past it is enough.
    if (message.senderId == viewerId) {
        return std::any_of(chat.members.begin(), chat.members.end(), [&](const DevMember &member) {
            return member.userId != viewerId && member.readAt.isValid()
                && member.readAt >= message.createdAt;
        });
    }
    // A server notice has no sender, so it is judged by the viewer's own mark like any other
    // member's message.
    const DevMember *viewer = chat.member(viewerId);
    return viewer && viewer->readAt.isValid() && viewer->readAt >= message.createdAt;
}

int ChatState::unreadCount(const DevChat &chat, const QString &userId)
{
    int count = 0;
    for (const DevMessage *message : visibleMessages(chat, userId)) {
        // The member's own messages and recalled ones are never counted as unread.
        if (message->senderId != userId && !message->isRecalled && !isRead(chat, *message, userId))
            ++count;
    }
    return count;
}

DevReport &ChatState::addReport(const QString &reporterId, const QString &messageId,
    const std::optional<QString> &reason, const QDateTime &now)
{
    DevReport report;
    // Report ids draw on the same counter as chats and messages, e.g. "r12".
    report.id = QStringLiteral("r%1").arg(m_nextId++);
    report.reporterId = reporterId;
    report.messageId = messageId;
    report.reason = reason;
    report.createdAt = now.toUTC();
    // The reference stays valid as later reports are appended to the deque.
    m_reports.push_back(std::move(report));
    return m_reports.back();
}

DevReport *ChatState::reportById(const QString &id)
{
    for (DevReport &report : m_reports) {
        if (report.id == id)
            return &report;
    }
    return nullptr;
}

} // namespace veyra::devserver
