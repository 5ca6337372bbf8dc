#include "devserver/seed_reading.h"

#include <stdexcept>

namespace veyra::devserver::seed {

namespace {

[[noreturn]] void refuse(const char *list, const char *key, const char *what)
{
    throw std::runtime_error(std::string("seed ") + list + ": \"" + key + "\" " + what);
}

const Json *member(const Json &entry, const char *key)
{
    const auto it = entry.find(key);
    return it == entry.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

Json list(const Json &seed, const char *key)
{
    const auto it = seed.find(key);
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
        refuse(list, key, "is missing");
    return value.value_or(QString());
}

std::optional<QString> optionalText(const Json &entry, const char *list, const char *key)
{
    const Json *value = member(entry, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        refuse(list, key, "is not a text");
    return QString::fromStdString(value->get<std::string>());
}

QStringList texts(const Json &entry, const char *list, const char *key)
{
    const Json *value = member(entry, key);
    if (!value)
        return {};
    if (!value->is_array())
        refuse(list, key, "is not a list");
    QStringList result;
    for (const Json &item : *value) {
        if (!item.is_string())
            refuse(list, key, "holds a value that is not a text");
        result.append(QString::fromStdString(item.get<std::string>()));
    }
    return result;
}

bool flag(const Json &entry, const char *list, const char *key, bool fallback)
{
    const Json *value = member(entry, key);
    if (!value)
        return fallback;
    if (!value->is_boolean())
        refuse(list, key, "is not true or false");
    return value->get<bool>();
}

std::optional<qint64> number(const Json &entry, const char *list, const char *key)
{
    const Json *value = member(entry, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        refuse(list, key, "is not a whole number");
    return value->get<qint64>();
}

} // namespace veyra::devserver::seed
