#include "models/message_page.h"

#include "models/message_fields.h"
#include "utils/simd_json.h"

#include <array>
#include <cstdint>
#include <limits>
#include <simdjson.h>

namespace veyra {

namespace {

using namespace message_fields;
using simdjson::dom::element;
using Type = simdjson::dom::element_type;

[[noreturn]] void wrongType(Key key, const char *expected)
{
    throw DecodeError(QString::fromUtf8(keyName(key)), QString::fromLatin1(expected));
}

QString toQString(element value)
{
    const std::string_view text(value);
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The texts that most messages of a page share (the chat, its few senders and their devices,
// the content types), kept as made so that equal texts share one string: a page of 10,000
// messages then allocates a few hundred of these instead of tens of thousands.
class SharedTexts
{
public:
    static bool applies(Key key)
    {
        switch (key) {
        case kChatId:
        case kSenderId:
        case kSenderNickname:
        case kSenderDeviceId:
        case kSenderDeviceType:
        case kAvatarUrl:
        case kContentType:
            return true;
        default:
            return false;
        }
    }

    // The text of `value`, which must be a string.
    QString text(Key key, element value)
    {
        const std::string_view bytes(value);
        if (!applies(key))
            return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        auto &recent = m_recent[key];
        for (const auto &[seen, made] : recent) {
            if (seen.data() && seen == bytes)
                return made;
        }
        auto &slot = recent[m_next[key]++ % recent.size()];
        // The bytes belong to the parser's document, which outlives this page's decoding.
        slot = { bytes, QString::fromUtf8(bytes.data(), qsizetype(bytes.size())) };
        return slot.second;
    }

private:
    std::array<std::array<std::pair<std::string_view, QString>, 4>, kKeyCount> m_recent {};
    std::array<unsigned, kKeyCount> m_next {};
};

// One message's members, found in one pass. Of a repeated key the first one counts, null or not,
// as in json::parse.
class SimdMembers
{
public:
    SimdMembers(simdjson::dom::object object, SharedTexts &texts)
        : m_texts(texts)
    {
        for (const auto field : object) {
            const Key key = keyOf(field.key);
            if (key == kKeyCount || m_seen[key])
                continue;
            m_seen[key] = true;
            if (!field.value.is_null())
                m_values[key] = field.value;
        }
    }

    std::optional<QString> text(Key key) const
    {
        const auto value = present(key);
        if (!value)
            return std::nullopt;
        if (value->type() != Type::STRING)
            wrongType(key, "string");
        return m_texts.text(key, *value);
    }
    std::optional<bool> flag(Key key) const
    {
        const auto value = present(key);
        if (!value)
            return std::nullopt;
        if (value->type() != Type::BOOL)
            wrongType(key, "boolean");
        return bool(*value);
    }
    std::optional<qint64> whole(Key key) const
    {
        const auto value = present(key);
        if (!value)
            return std::nullopt;
        switch (value->type()) {
        case Type::INT64:
            return qint64(std::int64_t(*value));
        case Type::UINT64:
            if (std::uint64_t(*value) > std::uint64_t(std::numeric_limits<qint64>::max()))
                wrongType(key, "64-bit integer");
            return qint64(std::uint64_t(*value));
        default:
            wrongType(key, "integer");
        }
    }
    std::optional<Json> object(Key key) const
    {
        const auto value = present(key);
        if (!value || value->type() != Type::OBJECT)
            return std::nullopt;
        return json::fromSimd(*value, key == kCardPayload);
    }
    std::optional<QString> nickname() const
    {
        const auto value = present(kSenderNickname);
        if (!value || value->type() != Type::STRING)
            return std::nullopt;
        return m_texts.text(kSenderNickname, *value);
    }
    QStringList mentions() const
    {
        QStringList ids;
        const auto value = present(kMentionedUserIds);
        if (!value || value->type() != Type::ARRAY)
            return ids;
        for (const element item : simdjson::dom::array(*value)) {
            if (item.type() == Type::STRING && !std::string_view(item).empty())
                ids.append(toQString(item));
        }
        return ids;
    }

private:
    static Key keyOf(std::string_view name)
    {
        for (size_t k = 0; k < kKeyCount; ++k) {
            if (kKeyNames[k] == name)
                return Key(k);
        }
        return kKeyCount;
    }

    // Absent and null alike give none.
    const std::optional<element> &present(Key key) const { return m_values[key]; }

    SharedTexts &m_texts;
    std::array<std::optional<element>, kKeyCount> m_values {};
    std::array<bool, kKeyCount> m_seen {};
};

MessageModel messageFromSimd(element value, SharedTexts &texts)
{
    if (value.type() == Type::NULL_VALUE)
        return MessageModel::fromJson(Json());
    if (value.type() != Type::OBJECT)
        throw DecodeError(QStringLiteral("MessageModel"), QStringLiteral("object"));
    return messageFrom(SimdMembers(simdjson::dom::object(value), texts));
}

} // namespace

QList<MessageModel> decodeMessagePage(const Json &page)
{
    if (!page.is_array())
        throw DecodeError(QStringLiteral("data"), QStringLiteral("list"));
    QList<MessageModel> messages;
    messages.reserve(qsizetype(page.size()));
    for (const Json &item : page)
        messages.append(MessageModel::fromJson(item));
    return messages;
}

std::optional<QList<MessageModel>> decodeMessagePage(const QByteArray &bytes)
{
    // The parser reads a little past the end; a buffer with room to spare is read in place.
    const bool padded = bytes.capacity() - bytes.size() >= qsizetype(simdjson::SIMDJSON_PADDING);
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> once;
    element root;
    if (json::parseSimd(kept, once, bytes.constData(), size_t(bytes.size()), padded).get(root)
        != simdjson::SUCCESS) {
        // Documents the SIMD parser refuses (integers beyond 64 bits, nesting deeper than the
        // limit among them) take the general path, which decides.
        const std::optional<Json> document = json::parse(bytes);
        if (!document)
            return std::nullopt;
        return decodeMessagePage(*document);
    }
    if (root.type() != Type::ARRAY)
        throw DecodeError(QStringLiteral("data"), QStringLiteral("list"));
    const simdjson::dom::array items(root);
    QList<MessageModel> messages;
    messages.reserve(qsizetype(items.size()));
    SharedTexts texts;
    for (const element item : items)
        messages.append(messageFromSimd(item, texts));
    return messages;
}

} // namespace veyra
