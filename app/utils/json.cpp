/*
 * Turns JSON text into nlohmann documents and reads typed members. parse() refuses text that nests
 * too deep, tries the SIMD parser, falls back to the general parser driven by the FirstKeyWins
 * builder, and retries both once with lone surrogate escapes replaced. Both build paths keep only
 * the first value of a repeated key. In each object under "card_payload", they keep at most
 * kCardItemsKept entries of its "items" array and append a count member when that list was cut or
 * a larger count was stated. The strict readers throw DecodeError on a value of the wrong type;
 * the lenient ones treat it as absent.
 */
#include "utils/json.h"

#include "utils/card_items.h"
#include "utils/simd_json.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace veyra {

// The message names the expected type only when one is given; key() hands back the key alone for
// callers that report the field.
DecodeError::DecodeError(const QString &key, const QString &expected)
    : std::runtime_error((expected.isEmpty()
            ? QStringLiteral("wrong type for \"%1\"").arg(key)
            : QStringLiteral("wrong type for \"%1\": expected %2").arg(key, expected))
                             .toStdString())
    , m_key(key)
{ }

namespace json {

namespace {

// The pointer is valid only while `object` lives unchanged. A non-object, an absent key and a JSON
// null all give null, so every reader below treats null as absent.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char *key, const char *expected)
{
    throw DecodeError(QString::fromUtf8(key), QString::fromLatin1(expected));
}

constexpr const char *kCardPayloadKey = "card_payload";
constexpr const char *kCardItemsKey = "items";

// A stated count above what a signed 64-bit number holds is no count of messages, and would turn
// negative wherever it serves as a size: it is dropped as if it had not been given.
std::optional<std::uint64_t> countable(std::uint64_t stated)
{
    // Example: 9223372036854775807 is kept, while 9223372036854775808, one past the signed
    // maximum, gives none.
    if (stated > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return stated;
}

} // namespace

// The list's length, raised to the stated count when that is larger: 3 entries with a stated 40
// give 40, and 3 entries with a stated 2 give 3. A non-object, or no array under "items", counts
// 0.
std::size_t cardItemCount(const Json &payload)
{
    if (!payload.is_object())
        return 0;
    const auto items = payload.find(kCardItemsKey);
    if (items == payload.end() || !items->is_array())
        return 0;
    const auto total = payload.find(kCardItemsTotal);
    // nlohmann holds non-negative integers as unsigned, so a negative or fractional count fails
    // here and the list's length is used; a count too large for countable() falls back to it too.
    if (total == payload.end() || !total->is_number_unsigned())
        return items->size();
    return std::max<std::uint64_t>(
        items->size(), countable(total->get<std::uint64_t>()).value_or(0));
}

QString toQString(const Json &value)
{
    // get_ref throws nlohmann's type_error on a non-string, so callers check the type first.
    const auto &text = value.get_ref<const std::string &>();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Json fromQString(const QString &text)
{
    return Json(text.toStdString());
}

Json fromStringList(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &item : list)
        array.push_back(item.toStdString());
    return array;
}

namespace {

// The number of items a card holds by what was read of it: the entries of its list, or what the
// document says it was sent with when that is more (the list's entries are what a server kept).
// Written after the card's other members, as kCardItemsTotal, only when the list read holds fewer.
struct CardCounter
{
    std::optional<std::size_t> listed; // none until the card's list is read
    // The first count member's value, when counts are taken and it is a whole number in range;
    // none otherwise.
    std::optional<std::uint64_t> stated;
    bool statedRead = false; // of a repeated count the first one counts

    // Example: 3 entries listed with a stated 10 give 10, and 3 listed with nothing stated give
    // none, since the list says it all. A list longer than kCardItemsKept always gives a total,
    // because only kCardItemsKept of it are built.
    std::optional<std::size_t> total() const
    {
        if (!listed)
            return std::nullopt;
        const std::size_t count = std::max<std::uint64_t>(*listed, stated.value_or(0));
        return count > std::min(*listed, kCardItemsKept) ? std::optional(count) : std::nullopt;
    }
};

// Declared ahead because readSimd and cardItemsFromSimd call each other.
Json readSimd(simdjson::dom::element element, bool cardPayload, StatedCount counts);

// A card's list of items: the first ones built, the rest counted.
Json cardItemsFromSimd(simdjson::dom::array source, StatedCount counts)
{
    Json array = Json::array();
    auto &items = array.get_ref<Json::array_t &>();
    items.reserve(std::min(source.size(), kCardItemsKept));
    // Entries past kCardItemsKept are never converted; the caller takes the full length from the
    // source array's size.
    for (const simdjson::dom::element item : source) {
        if (items.size() == kCardItemsKept)
            break;
        // An entry is never itself a card payload, though a "card_payload" member inside it still
        // is.
        items.push_back(readSimd(item, false, counts));
    }
    return array;
}

// Negative integers, fractions (12.0 included) and values that countable() drops give none.
std::optional<std::uint64_t> wholeCount(simdjson::dom::element value)
{
    switch (value.type()) {
    case simdjson::dom::element_type::UINT64:
        return countable(std::uint64_t(value));
    case simdjson::dom::element_type::INT64:
        if (const std::int64_t signedValue(value); signedValue >= 0)
            return std::uint64_t(signedValue);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Copies the simdjson element tree into Json, since the element points into the parser's buffer,
// which the next parse reuses.
Json readSimd(simdjson::dom::element element, bool cardPayload, StatedCount counts)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        const simdjson::dom::array source(element);
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(source.size());
        for (const simdjson::dom::element item : source)
            items.push_back(readSimd(item, false, counts));
        return array;
    }
    case Type::OBJECT: {
        const simdjson::dom::object source(element);
        Json object = Json::object();
        auto &members = object.get_ref<Json::object_t &>();
        members.reserve(source.size());
        // Of a repeated key the first value wins, as in the general parser below. Most objects
        // are small, and a set of their keys would cost more than looking through them.
        constexpr size_t kFewMembers = 16;
        const bool few = source.size() <= kFewMembers;
        std::unordered_set<std::string_view> seen;
        CardCounter counter;
        for (const auto field : source) {
            // The count member is checked before repeats, so later copies of it are dropped too,
            // and it is never copied: the count is rewritten at the end from what was read. With
            // counts Ignored, only its presence is noted.
            if (cardPayload && field.key == kCardItemsTotal) {
                if (!counter.statedRead && counts == StatedCount::Taken)
                    counter.stated = wholeCount(field.value);
                counter.statedRead = true;
                continue;
            }
            // The keys in `seen` are views into the parser's document, which outlives this loop.
            const bool repeated = few ? std::any_of(members.begin(), members.end(),
                                      [&](const auto &member) { return member.first == field.key; })
                                      : !seen.insert(field.key).second;
            if (repeated)
                continue;
            // Only an "items" array is cut. An "items" of another type is copied as it is and
            // leaves `listed` unset, so no count is written for this card.
            if (cardPayload && field.key == kCardItemsKey && field.value.is_array()) {
                const simdjson::dom::array list(field.value);
                members.emplace_back(std::string(field.key), cardItemsFromSimd(list, counts));
                // The full length, not the kept one, so total() sees how many were sent.
                counter.listed = list.size();
                continue;
            }
            // Only an object under "card_payload" is read as a card payload.
            members.emplace_back(std::string(field.key),
                readSimd(
                    field.value, field.key == kCardPayloadKey && field.value.is_object(), counts));
        }
        // Written after every member, just where FirstKeyWins writes it.
        if (const std::optional<std::size_t> total = counter.total())
            members.emplace_back(kCardItemsTotal, *total);
        return object;
    }
    case Type::INT64:
        return Json(std::int64_t(element));
    case Type::UINT64:
        return Json(std::uint64_t(element));
    case Type::DOUBLE:
        return Json(double(element));
    case Type::STRING:
        return Json(std::string(std::string_view(element)));
    case Type::BOOL:
        return Json(bool(element));
    case Type::NULL_VALUE:
        break;
    }
    return Json(nullptr);
}

} // namespace

// Always takes stated counts.
Json fromSimd(simdjson::dom::element element, bool cardPayload)
{
    return readSimd(element, cardPayload, StatedCount::Taken);
}

// Documents up to kKeptParserBytes go through `kept`, whose buffer grows once and is then reused.
// A larger one gets its own parser in `once`, sized to it, so one big answer does not leave a
// large buffer held. The element returned points into whichever parser was used, so that parser
// must outlive it.
simdjson::simdjson_result<simdjson::dom::element> parseSimd(simdjson::dom::parser &kept,
    std::optional<simdjson::dom::parser> &once, const char *text, std::size_t size, bool padded)
{
    simdjson::dom::parser *parser = &kept;
    std::size_t capacity = kKeptParserBytes;
    if (size > kKeptParserBytes) {
        parser = &once.emplace();
        capacity = size;
    }
    if (parser->capacity() < capacity) {
        // A failed allocation comes back as the error instead of being thrown; the nesting limit
        // is the one parse() checks first.
        if (const simdjson::error_code error = parser->allocate(capacity, kMaxNestingDepth))
            return error;
    }
    // The last argument lets simdjson copy unpadded text into a padded buffer of its own.
    return parser->parse(text, size, !padded);
}

namespace {

// The general parser's document builder, except that of a repeated key the first value wins and
// the later ones are skipped whole, so every reader sees one value per key, and that a card's items
// and count are kept as fromSimd() keeps them.
class FirstKeyWins
{
public:
    // With exceptions off, a syntax error marks `root` discarded instead of throwing, which
    // parseOnce checks.
    FirstKeyWins(Json &root, StatedCount counts)
        : m_dom(root, false)
        , m_counts(counts)
    { }

    // Each scalar handler first asks skipScalar() whether the value lies in something being
    // skipped, and builds it only if not.
    bool null() { return skipScalar() || m_dom.null(); }
    bool boolean(bool value) { return skipScalar() || m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value)
    {
        return skipScalar() || m_dom.number_integer(value);
    }
    // Whole numbers from 0 up come here.
    bool number_unsigned(Json::number_unsigned_t value)
    {
        // The count is stored only when it is the skipped value itself and follows the first count
        // key with counts taken. A negative or fractional count arrives through another handler
        // and leaves `stated` none.
        if (m_skipping && m_openInSkip == 0 && !m_open.empty() && m_open.back().readingStated)
            m_open.back().counter.stated = countable(value);
        return skipScalar() || m_dom.number_unsigned(value);
    }
    bool number_float(Json::number_float_t value, const Json::string_t &text)
    {
        return skipScalar() || m_dom.number_float(value, text);
    }
    bool string(Json::string_t &value) { return skipScalar() || m_dom.string(value); }
    bool binary(Json::binary_t &value) { return skipScalar() || m_dom.binary(value); }

    bool start_object(std::size_t size)
    {
        if (skipOpen())
            return true;
        // The parent must be an object, where a key always precedes the value, so m_key is this
        // value's key; an object in an array is never a card payload.
        const bool cardPayload = m_key == kCardPayloadKey && inObject();
        m_open.push_back({ .object = true, .cardPayload = cardPayload });
        // Each object gets its own set, so repeats are checked within one object only.
        m_keys.emplace_back();
        return m_dom.start_object(size);
    }
    bool key(Json::string_t &name)
    {
        // Keys met during a skip belong to an object inside the skipped value; they are neither
        // checked nor recorded.
        if (m_skipping)
            return true;
        Open &open = m_open.back();
        // Cleared at every key, so only the value right after the count key can set `stated`.
        open.readingStated = false;
        // A card's count is read, never built: the builder writes its own at the card's end.
        if (open.cardPayload && name == kCardItemsTotal) {
            open.readingStated = !open.counter.statedRead && m_counts == StatedCount::Taken;
            open.counter.statedRead = true;
            m_skipping = true;
            return true;
        }
        // The key is never passed to the builder, so the object gets neither it nor its value.
        if (!m_keys.back().insert(name).second) {
            m_skipping = true; // the value that follows, with all it holds
            return true;
        }
        // Remembered so start_object and start_array can tell a card payload or its items list.
        m_key = name;
        return m_dom.key(name);
    }
    bool end_object()
    {
        if (skipClose())
            return true;
        // Read before popping, since the counter belongs to the object closing now.
        const std::optional<std::size_t> total = m_open.back().counter.total();
        m_open.pop_back();
        m_keys.pop_back();
        if (total) {
            // Copied, because the builder's key() takes a modifiable string.
            std::string key = kCardItemsTotal;
            if (!m_dom.key(key) || !m_dom.number_unsigned(*total))
                return false;
        }
        return m_dom.end_object();
    }
    bool start_array(std::size_t size)
    {
        if (skipOpen())
            return true;
        const bool items = m_key == kCardItemsKey && inObject() && m_open.back().cardPayload;
        m_open.push_back({ .cardItems = items });
        return m_dom.start_array(size);
    }
    bool end_array()
    {
        if (skipClose())
            return true;
        // A copy, as pop_back destroys the element.
        const Open closed = m_open.back();
        m_open.pop_back();
        // `entries` counted every entry, skipped ones too, so the card gets the list's full
        // length.
        if (closed.cardItems)
            m_open.back().counter.listed = closed.entries;
        return m_dom.end_array();
    }

    template<typename Exception>
    bool parse_error(std::size_t position, const std::string &token, const Exception &error)
    {
        // With exceptions off, the builder records the error and returns false, which ends the
        // parse.
        return m_dom.parse_error(position, token, error);
    }

private:
    // An array or object being built.
    struct Open
    {
        bool object = false;
        bool cardPayload = false; // an object under "card_payload"
        bool cardItems = false; // the "items" list of a card payload
        // Entries begun directly in a card's items list, kept and skipped alike.
        std::size_t entries = 0;
        CardCounter counter = {}; // of a card payload
        bool readingStated = false; // the value that comes is the card's stated count
    };

    bool inObject() const { return !m_open.empty() && m_open.back().object; }

    // A value begins: one past the kept items of a card is skipped whole.
    void countEntry()
    {
        if (m_skipping || m_open.empty() || !m_open.back().cardItems)
            return;
        // The entry counted from 0 as kCardItemsKept, and each after it, is skipped whole; the
        // post-increment keeps counting them all.
        if (m_open.back().entries++ >= kCardItemsKept)
            m_skipping = true;
    }
    // Returns whether the scalar is dropped. A scalar that is itself the whole skipped value ends
    // the skip; one inside a skipped container leaves it running.
    bool skipScalar()
    {
        countEntry();
        if (m_skipping && m_openInSkip == 0)
            m_skipping = false;
        else if (!m_skipping)
            return false;
        return true;
    }
    // A container begun in a skip raises the depth that skipClose brings down; the skip ends when
    // the outermost skipped container closes.
    bool skipOpen()
    {
        countEntry();
        if (m_skipping)
            ++m_openInSkip;
        return m_skipping;
    }
    bool skipClose()
    {
        if (!m_skipping)
            return false;
        if (--m_openInSkip == 0)
            m_skipping = false;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    StatedCount m_counts;
    // One set per open object: the keys already kept in it.
    std::vector<std::unordered_set<std::string>> m_keys;
    std::vector<Open> m_open;
    // The key of the value that comes next in the innermost object.
    std::string m_key;
    bool m_skipping = false;
    // Containers open inside the current skip; 0 while the skipped value is a scalar.
    int m_openInSkip = 0;
};

} // namespace

// Brackets inside strings, escaped quotes included, are not counted. It stops at the first level
// over the limit: with limit 2, "[[[" returns true at its third bracket.
bool nestsDeeperThan(const QByteArray &bytes, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

namespace {

std::optional<int> hexUnit(const QByteArray &bytes, qsizetype at)
{
    if (at + 6 > bytes.size() || bytes[at] != '\\' || bytes[at + 1] != 'u')
        return std::nullopt;
    bool ok = false;
    const int unit = bytes.mid(at + 2, 4).toInt(&ok, 16);
    return ok ? std::optional(unit) : std::nullopt;
}

std::optional<Json> parseOnce(const QByteArray &bytes, StatedCount counts)
{
    // The SIMD parser reads answers several times faster. It refuses a few valid documents
    // (integers beyond 64 bits), which the general parser then reads.
    thread_local simdjson::dom::parser kept;
    std::optional<simdjson::dom::parser> once;
    simdjson::dom::element root;
    // Any simdjson failure, not only an oversized integer, sends the text on to the general
    // parser.
    if (parseSimd(kept, once, bytes.constData(), std::size_t(bytes.size())).get(root)
        == simdjson::SUCCESS)
        return readSimd(root, false, counts);
    Json value;
    FirstKeyWins builder(value, counts);
    // A syntax error returns false, and the builder can also leave the value discarded, so both
    // are checked.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || value.is_discarded())
        return std::nullopt;
    return value;
}

// The text with every escaped half of a surrogate pair that has no other half ("\ud800") written
// as an escaped U+FFFD, as Qt's own JSON reads it; nullopt when it holds none.
std::optional<QByteArray> withLoneSurrogatesReplaced(const QByteArray &bytes)
{
    static const QByteArray replacement = QByteArrayLiteral("\\ufffd");
    QByteArray out;
    bool changed = false;
    bool inString = false;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        // Text outside strings and unescaped characters are copied, a quote toggling the string
        // state; an escaped quote never toggles it, since the escape branch consumes both its
        // bytes.
        if (!inString || c != '\\') {
            if (c == '"')
                inString = !inString;
            out.append(c);
            ++i;
            continue;
        }
        const std::optional<int> unit = hexUnit(bytes, i);
        if (!unit) {
            // At the text's end this copies a lone backslash, and i passes the end, stopping the
            // loop.
            out.append(bytes.mid(i, 2)); // any other escape, kept as it is
            i += 2;
            continue;
        }
        // A high half followed at once by an escaped low half is a valid pair, copied as both
        // escapes.
        if (QChar::isHighSurrogate(char16_t(*unit))) {
            const std::optional<int> next = hexUnit(bytes, i + 6);
            if (next && QChar::isLowSurrogate(char16_t(*next))) {
                out.append(bytes.mid(i, 12));
                i += 12;
                continue;
            }
        }
        if (QChar::isSurrogate(char16_t(*unit))) {
            out.append(replacement);
            changed = true;
        } else {
            out.append(bytes.mid(i, 6));
        }
        i += 6;
    }
    // Unchanged text gives none, so parse() does not run both parsers again on the same bytes.
    return changed ? std::optional(out) : std::nullopt;
}

} // namespace

std::optional<Json> parse(const QByteArray &bytes, QString *whyNot, StatedCount counts)
{
    // Checked before either parser, so neither builds a deep document.
    if (nestsDeeperThan(bytes, kMaxNestingDepth)) {
        if (whyNot)
            *whyNot = QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxNestingDepth);
        return std::nullopt;
    }
    if (std::optional<Json> value = parseOnce(bytes, counts))
        return value;
    // Both parsers refuse an escaped half of a surrogate pair, which any sender can put into a
    // name; one such text must not cost the whole answer.
    if (const std::optional<QByteArray> repaired = withLoneSurrogatesReplaced(bytes)) {
        if (std::optional<Json> value = parseOnce(*repaired, counts))
            return value;
    }
    if (whyNot)
        *whyNot = QStringLiteral("not valid JSON");
    return std::nullopt;
}

QByteArray dump(const Json &value)
{
    // Indent -1 gives compact text, ensure_ascii false keeps UTF-8 as it is, and replace writes
    // U+FFFD for invalid bytes.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void requireObject(const Json &value, const char *what)
{
    // Null passes, as the readers treat a null object like one with no members.
    if (!value.is_object() && !value.is_null())
        wrongType(what, "object");
}

std::optional<QString> stringValue(const Json *value, const char *key)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "string");
    return toQString(*value);
}

std::optional<qint64> intValue(const Json *value, const char *key)
{
    if (!value || value->is_null())
        return std::nullopt;
    // Non-negative integers are held as unsigned; above qint64's maximum they cannot be returned
    // and are refused.
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongType(key, "64-bit integer");
        return qint64(unsignedValue);
    }
    // A float fails here, 12.0 included, since it is held as a float.
    if (!value->is_number_integer())
        wrongType(key, "integer");
    return value->get<qint64>();
}

std::optional<double> doubleValue(const Json *value, const char *key)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number())
        wrongType(key, "number");
    return value->get<double>();
}

std::optional<bool> boolValue(const Json *value, const char *key)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_boolean())
        wrongType(key, "boolean");
    return value->get<bool>();
}

std::optional<QString> optString(const Json &object, const char *key)
{
    return stringValue(member(object, key), key);
}

std::optional<qint64> optInt(const Json &object, const char *key)
{
    return intValue(member(object, key), key);
}

std::optional<double> optDouble(const Json &object, const char *key)
{
    return doubleValue(member(object, key), key);
}

std::optional<bool> optBool(const Json &object, const char *key)
{
    return boolValue(member(object, key), key);
}

// Returns a copy of the member.
std::optional<Json> optObject(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        wrongType(key, "object");
    return *value;
}

std::optional<Json> optArray(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_array())
        wrongType(key, "array");
    return *value;
}

std::optional<QStringList> optStringList(const Json &object, const char *key)
{
    const auto array = optArray(object, key);
    if (!array)
        return std::nullopt;
    QStringList list;
    list.reserve(qsizetype(array->size()));
    // Any non-string entry, null among them, throws, so no partial list is returned.
    for (const Json &item : *array) {
        if (!item.is_string())
            wrongType(key, "array of strings");
        list.append(toQString(item));
    }
    return list;
}

// The fallback covers only absence and null; a value of another type still throws.
QString readString(const Json &object, const char *key, const QString &fallback)
{
    return optString(object, key).value_or(fallback);
}

qint64 readInt(const Json &object, const char *key, qint64 fallback)
{
    return optInt(object, key).value_or(fallback);
}

double readDouble(const Json &object, const char *key, double fallback)
{
    return optDouble(object, key).value_or(fallback);
}

bool readBool(const Json &object, const char *key, bool fallback)
{
    return optBool(object, key).value_or(fallback);
}

// Absence, null and other types all give none; nothing throws.
std::optional<QString> lenientString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_string() ? std::optional(toQString(*value)) : std::nullopt;
}

// Unsigned numbers pass is_number_integer too, so those above qint64's maximum are turned away
// next; floats, 12.0 included, give none.
std::optional<qint64> lenientIntValue(const Json &value)
{
    if (!value.is_number_integer())
        return std::nullopt;
    if (value.is_number_unsigned()
        && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.get<qint64>();
}

std::optional<qint64> lenientInt(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? lenientIntValue(*value) : std::nullopt;
}

std::optional<Json> lenientObject(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_object() ? std::optional(*value) : std::nullopt;
}

std::optional<Json> lenientArray(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_array() ? std::optional(*value) : std::nullopt;
}

} // namespace json
} // namespace veyra
