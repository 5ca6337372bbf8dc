/*
 * Typed readers over the seed's JSON. Each goes through a field helper from json_fields and
 * through `checked`, which turns a value of the wrong type into an exception. Callers therefore
 * see a value, no value for an absent or null key, or a std::runtime_error whose message names the
 * list and the key. `list` checks the shape of a whole top-level list before its entries are read.
 */
#include "devserver/seed_reading.h"

#include "devserver/json_fields.h"

#include <stdexcept>

namespace veyra::devserver::seed {

namespace {

template<typename T>
Field<T> checked(Field<T> field, const char *list, const char *key, const char *what)
{
    if (field.wrongType)
        fail(list, std::string("\"") + key + "\" " + what);
    return field;
}

} // namespace

void fail(const char *list, const std::string &what)
{
    // For example the list "users" and the text "x" give the message "seed users: x".
    throw std::runtime_error(std::string("seed ") + list + ": " + what);
}

Json list(const Json &seed, const char *key)
{
    const auto it = seed.find(key);
    // Absent or null yields an empty array, so the caller's loop runs zero times.
    if (it == seed.end() || it->is_null())
        return Json::array();
    if (!it->is_array())
        throw std::runtime_error(std::string("the seed's \"") + key + "\" is not a list");
    for (const Json &entry : *it) {
        if (!entry.is_object())
            throw std::runtime_error(
                std::string("an entry of the seed's \"") + key + "\" is not a JSON object");
    }
    return *it;
}

QString text(const Json &entry, const char *list, const char *key, bool required)
{
    const std::optional<QString> value = optionalText(entry, list, key);
    if (!value && required)
        fail(list, std::string("\"") + key + "\" is missing");
    return value.value_or(QString());
}

std::optional<QString> optionalText(const Json &entry, const char *list, const char *key)
{
    return checked(textField(entry, key), list, key, "is not a text").given();
}

QStringList texts(const Json &entry, const char *list, const char *key)
{
    return checked(textListField(entry, key), list, key, "is not a list of texts").value;
}

bool flag(const Json &entry, const char *list, const char *key, bool fallback)
{
    return checked(boolField(entry, key), list, key, "is not true or false")
        .given()
        .value_or(fallback);
}

std::optional<qint64> number(const Json &entry, const char *list, const char *key)
{
    return checked(intField(entry, key), list, key, "is not a whole number").given();
}

QDateTime time(const Json &entry, const char *list, const char *key)
{
    // An empty text counts as absent here and gives an invalid QDateTime rather than a parse
    // failure.
    const QString value = text(entry, list, key, false);
    if (value.isEmpty())
        return {};
    const QDateTime parsed = parseTime(value);
    if (!parsed.isValid())
        fail(list, std::string("\"") + key + "\" is not an ISO-8601 time");
    return parsed;
}

} // namespace veyra::devserver::seed
