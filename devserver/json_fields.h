#pragma once

#include "devserver/exchange.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace veyra::devserver {

// Readers of request bodies and seed entries. A field of the wrong JSON type is reported as
// wrong, so a route can refuse it instead of guessing.
template<typename T> struct Field
{
    bool present = false; // given and not null
    bool wrongType = false;
    T value {};

    // The value when it was given with the right type.
    std::optional<T> given() const
    {
        return present && !wrongType ? std::optional<T>(value) : std::nullopt;
    }
};

Field<QString> textField(const Json &object, const char *key);
Field<bool> boolField(const Json &object, const char *key);
Field<qint64> intField(const Json &object, const char *key);
// Every element a text.
Field<QStringList> textListField(const Json &object, const char *key);

// The text of a key when it is a text, else empty.
QString textOf(const Json &object, const char *key);

// The size of a value as every answer and push frame carries it.
qsizetype serializedSize(const Json &value);

Json textJson(const QString &text);
Json textJson(const std::optional<QString> &text); // null when absent
Json textListJson(const QStringList &texts);

// Times are kept in UTC and written with milliseconds ("2025-03-01T09:00:00.000Z"), so that texts
// written by the server compare in time order.
QString timeText(const QDateTime &time);
Json timeJson(const QDateTime &time); // null when invalid
// An ISO-8601 time with or without a zone (UTC without one); invalid when it does not parse.
QDateTime parseTime(const QString &text);

} // namespace veyra::devserver
