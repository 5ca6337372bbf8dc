/*
 * Decodes and encodes messages and derives the texts the chat shows for them. fromJson gathers the
 * object's members once in Members and hands them to the shared messageFrom. toJson writes fields
 * back under the same keys. displayText, senderLabelFrom, isProgressMessage and progressSummary
 * work only from the decoded fields.
 */
#include "models/message_model.h"

#include "models/content_preview.h"
#include "models/message_fields.h"
#include "utils/text_cut.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace veyra {

namespace {

using namespace message_fields;

// The message's non-null members, found in one pass over the object. A history page holds
// thousands of messages, and one lookup per key would scan the members again for every key.
class Members
{
public:
    explicit Members(const Json &object)
    {
        // For a non-object, every slot stays null, so each member reads as absent.
        if (!object.is_object())
            return;
        for (auto it = object.begin(); it != object.end(); ++it) {
            // Skipping nulls here is what makes null and absent read alike.
            if (it->is_null())
                continue;
            const std::string &name = it.key();
            // Each member name is compared with each of the 23 known names in turn; an unknown
            // member matches none and is ignored.
            for (size_t k = 0; k < kKeyCount; ++k) {
                if (kKeyNames[k] == name) {
                    // These are pointers into object, so a Members must not outlive the Json it
                    // was built from.
                    m_values[k] = &*it;
                    break;
                }
            }
        }
    }

    std::optional<QString> text(Key key) const
    {
        return json::stringValue(m_values[key], keyName(key));
    }
    std::optional<bool> flag(Key key) const { return json::boolValue(m_values[key], keyName(key)); }
    std::optional<qint64> whole(Key key) const
    {
        return json::intValue(m_values[key], keyName(key));
    }
    std::optional<Json> object(Key key) const
    {
        const Json *value = m_values[key];
        // A reply or card that is not an object becomes none instead of failing the message. An
        // object is copied out of the document.
        return value && value->is_object() ? std::optional<Json>(*value) : std::nullopt;
    }
    std::optional<QString> nickname() const
    {
        const Json *value = m_values[kSenderNickname];
        // A nickname of another type is dropped rather than raising a DecodeError.
        return value && value->is_string() ? std::optional(json::toQString(*value)) : std::nullopt;
    }
    QStringList mentions() const
    {
        QStringList ids;
        const Json *array = m_values[kMentionedUserIds];
        if (!array || !array->is_array())
            return ids;
        for (const Json &item : *array) {
            // Non-text and empty items are dropped: ["a", "", 7] gives ["a"].
            if (item.is_string() && !item.get_ref<const std::string &>().empty())
                ids.append(json::toQString(item));
        }
        return ids;
    }

private:
    // Indexed by Key; a slot stays null until a member of that name is found.
    std::array<const Json *, kKeyCount> m_values {};
};

// None becomes JSON null, so every key written by toJson is present.
Json orNull(const std::optional<QString> &text)
{
    return text ? json::fromQString(*text) : Json();
}

Json orNull(const std::optional<qint64> &number)
{
    return number ? Json(*number) : Json();
}

char32_t firstCodePoint(const QString &text)
{
    // Needs a non-empty text; isProgressMessage checks that before calling.
    const QChar first = text.at(0);
    // A surrogate pair is joined into one code point, so U+1F916, stored as two units, compares
    // whole. A lone high surrogate is returned as its own unit.
    if (first.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(first, text.at(1));
    return first.unicode();
}

// Only the first code point is compared, so a warning sign followed by the variation selector
// matches through 0x26A0.
constexpr std::array<char32_t, 11> kProgressMarks = {
    0x1F50D, // magnifying glass
    0x1F916, // robot
    0x1F527, // wrench
    0x2705, // check mark
    0x26A0, // warning sign
    0xFE0F, // emoji variation selector
    0x1F504, // arrows in a circle
    0x1F4CA, // bar chart
    0x1F4AD, // thought balloon
    0x1F9E0, // brain
    0x23F3, // hourglass
};

// The summary keeps at most 30 UTF-16 units of the first line.
constexpr qsizetype kSummaryUnits = 30;

} // namespace

MessageModel MessageModel::fromJson(const Json &object)
{
    json::requireObject(object, "MessageModel");
    // The temporary Members and the pointers it holds into object last only until this call
    // returns.
    return messageFrom(Members(object));
}

Json MessageModel::toJson() const
{
    // Only these keys are written; avatar_url, reply_to, card_payload and is_read are not part of
    // the output.
    Json object = Json::object();
    object["id"] = json::fromQString(id);
    object["chat_id"] = json::fromQString(chatId);
    object["sender_id"] = orNull(senderId);
    object["sender_nickname"] = orNull(senderNickname);
    object["sender_device_id"] = orNull(senderDeviceId);
    object["sender_device_type"] = orNull(senderDeviceType);
    object["content"] = orNull(content);
    object["content_type"] = json::fromQString(contentType);
    object["media_url"] = orNull(mediaUrl);
    object["media_thumbnail_url"] = orNull(mediaThumbnailUrl);
    object["video_duration_seconds"] = orNull(videoDurationSeconds);
    object["audio_duration_seconds"] = orNull(audioDurationSeconds);
    object["is_bot"] = isBot;
    object["is_recalled"] = isRecalled;
    object["recalled_at"] = orNull(recalledAt);
    object["forwarded_from_msg_id"] = orNull(forwardedFromMsgId);
    object["reply_to_msg_id"] = orNull(replyToMsgId);
    object["mentioned_user_ids"] = json::fromStringList(mentionedUserIds);
    object["created_at"] = orNull(createdAt);
    return object;
}

QString MessageModel::displayText() const
{
    if (isRecalled)
        return QStringLiteral("消息已撤回");
    // A notify card shows its title in place of the content; other cards go on to the general
    // preview.
    if (contentType == QLatin1String("card") && cardPayload) {
        const auto kind = cardPayload->find("kind");
        if (kind != cardPayload->end() && *kind == "notify") {
            const auto title = json::lenientString(*cardPayload, "title");
            // A missing or empty title gives the generic [通知] label.
            return title && !title->isEmpty() ? *title : QStringLiteral("[通知]");
        }
    }
    return contentPreview(contentType, content, PreviewPlace::Conversation);
}

std::optional<QString> MessageModel::senderLabelFrom(const QHash<QString, QString> &labels) const
{
    // A nickname made only of spaces counts as none, as it does in messageFrom.
    if (senderNickname) {
        const QString trimmed = senderNickname->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (!senderId)
        return std::nullopt;
    // Otherwise the sender id is looked up in the caller's labels; an id not found there gives
    // none.
    const auto label = labels.constFind(*senderId);
    if (label == labels.cend())
        return std::nullopt;
    return *label;
}

bool MessageModel::isProgressMessage() const
{
    // Only non-empty text messages qualify, so a card or image never counts as progress.
    if (contentType != QLatin1String("text") || !content || content->isEmpty())
        return false;
    const char32_t first = firstCodePoint(*content);
    return std::find(kProgressMarks.begin(), kProgressMarks.end(), first) != kProgressMarks.end();
}

QString MessageModel::progressSummary() const
{
    if (!content || content->isEmpty())
        return {};
    // Past the cut nothing of the text counts: a long text costs no more than a short one.
    const QString head = content->left(kSummaryUnits + kCharacterLimit + 1);
    // Only the first line counts: "🔍 Searching\nstep 2" is summarised from "🔍 Searching".
    const qsizetype lineBreak = head.indexOf(QLatin1Char('\n'));
    // The line is cut to 30 units, with "..." added when cutPreview shortens it.
    return cutPreview(
        lineBreak < 0 ? head : head.left(lineBreak), kSummaryUnits, QStringLiteral("..."));
}

} // namespace veyra
