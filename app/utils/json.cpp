#include "utils/json.h"

#include <simdjson.h>

namespace veyra {

DecodeError::DecodeError(const QString &key, const QString &expected)
    : std::runtime_error((expected.isEmpty()
            ? QStringLiteral("wrong type for \"%1\"").arg(key)
            : QStringLiteral("wrong type for \"%1\": expected %2").arg(key, expected))
                             .toStdString())
    , m_key(key)
{ }

namespace json {

namespace {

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

} // namespace

QString toQString(const Json &value)
{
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

Json fromSimd(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        const simdjson::dom::array source(element);
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(source.size());
        for (const simdjson::dom::element item : source)
            items.push_back(fromSimd(item));
        return array;
    }
    case Type::OBJECT: {
        const simdjson::dom::object source(element);
        Json object = Json::object();
        auto &members = object.get_ref<Json::object_t &>();
        members.reserve(source.size());
        // A repeated key is kept as the server wrote it; lookups find its first value.
        for (const auto field : source)
            members.emplace_back(std::string(field.key), fromSimd(field.value));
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

std::optional<Json> parse(const QByteArray &bytes)
{
    // History pages run to megabytes; the SIMD parser reads them several times faster. It
    // refuses a few valid documents (integers beyond 64 bits, very deep nesting), which the
    // general parser then reads.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) == simdjson::SUCCESS)
        return fromSimd(root);
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QByteArray dump(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

void requireObject(const Json &value, const char *what)
{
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
    if (value->is_number_unsigned()) {
        const auto unsignedValue = value->get<std::uint64_t>();
        if (unsignedValue > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongType(key, "64-bit integer");
        return qint64(unsignedValue);
    }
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
    for (const Json &item : *array) {
        if (!item.is_string())
            wrongType(key, "array of strings");
        list.append(toQString(item));
    }
    return list;
}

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

std::optional<QString> lenientString(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value && value->is_string() ? std::optional(toQString(*value)) : std::nullopt;
}

std::optional<qint64> lenientInt(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number_integer())
        return std::nullopt;
    if (value->is_number_unsigned()
        && value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value->get<qint64>();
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
