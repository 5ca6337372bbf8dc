/*
 * Reads typed fields out of JSON objects and writes texts, lists and times back. Every reader goes
 * through fieldOf(), which tells a missing or null key apart from one of the wrong type. The time
 * helpers keep every time in UTC with milliseconds.
 */
#include "devserver/json_fields.h"

#include <QTimeZone>

namespace veyra::devserver {

namespace {

// `test` checks the JSON type, and `get` converts only after that check passed, so get<>() never
// meets the wrong type.
template<typename T, typename Test, typename Get>
Field<T> fieldOf(const Json &object, const char *key, Test test, Get get)
{
    Field<T> field;
    // A non-object reads as absent, not as wrong.
    if (!object.is_object())
        return field;
    const auto it = object.find(key);
    // An explicit null counts as not given, so {"note": null} and {} read alike.
    if (it == object.end() || it->is_null())
        return field;
    field.present = true;
    if (!test(*it)) {
        field.wrongType = true;
        return field;
    }
    field.value = get(*it);
    return field;
}

} // namespace

Field<QString> textField(const Json &object, const char *key)
{
    return fieldOf<QString>(
        object, key, [](const Json &value) { return value.is_string(); },
        [](const Json &value) { return QString::fromStdString(value.get<std::string>()); });
}

Field<bool> boolField(const Json &object, const char *key)
{
    return fieldOf<bool>(
        object, key, [](const Json &value) { return value.is_boolean(); },
        [](const Json &value) { return value.get<bool>(); });
}

Field<qint64> intField(const Json &object, const char *key)
{
    // A JSON float such as 2.0 or 1.5 is the wrong type here; only integer literals pass.
    return fieldOf<qint64>(
        object, key, [](const Json &value) { return value.is_number_integer(); },
        [](const Json &value) { return value.get<qint64>(); });
}

Field<QStringList> textListField(const Json &object, const char *key)
{
    return fieldOf<QStringList>(
        object, key,
        [](const Json &value) {
            // One non-text element, as in ["a", 1], makes the whole list wrong; an empty array
            // passes as an empty list.
            return value.is_array()
                && std::all_of(
                    value.begin(), value.end(), [](const Json &item) { return item.is_string(); });
        },
        [](const Json &value) {
            QStringList texts;
            for (const Json &item : value)
                texts.append(QString::fromStdString(item.get<std::string>()));
            return texts;
        });
}

QString textOf(const Json &object, const char *key)
{
    return textField(object, key).value;
}

qsizetype serializedSize(const Json &value)
{
    return qsizetype(value.dump(-1, ' ', false, Json::error_handler_t::replace).size());
}

Json textJson(const QString &text)
{
    return text.toStdString();
}

Json textJson(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json();
}

Json textListJson(const QStringList &texts)
{
    Json list = Json::array();
    for (const QString &text : texts)
        list.push_back(text.toStdString());
    return list;
}

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

Json timeJson(const QDateTime &time)
{
    return time.isValid() ? Json(timeText(time).toStdString()) : Json();
}

QDateTime parseTime(const QString &text)
{
    QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!time.isValid())
        return {};
    // A text without a zone parses as local time; setting UTC keeps its clock reading and reads it
    // as UTC rather than as the host's local time.
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeZone(QTimeZone::utc());
    return time.toUTC();
}

} // namespace veyra::devserver
