#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace veyra {

// Object keys keep their insertion order: request bodies and stored JSON are written in a fixed
// key order.
using Json = nlohmann::ordered_json;

// A value of the wrong JSON type. Names the key so the failure can be traced to the field.
class DecodeError : public std::runtime_error
{
public:
    explicit DecodeError(const QString &key, const QString &expected = {});

    QString key() const { return m_key; }

private:
    QString m_key;
};

namespace json {

QString toQString(const Json &value); // value must be a string
Json fromQString(const QString &text);
Json fromStringList(const QStringList &list);

// Deeper documents are refused before parsing: any sender can post a card or frame, and copying,
// printing or dropping a value recurses once per level.
constexpr int kMaxNestingDepth = 256;

// Whether a reader takes the number of items a card payload says it was sent with (see
// card_items.h). A server that keeps fewer items than were forwarded says how many there were, and
// that is what the card shows; a server reading what a sender posts counts the list itself.
enum class StatedCount
{
    Taken,
    Ignored
};

// Parses bytes as JSON; nullopt for anything that is not valid JSON or nests deeper than
// kMaxNestingDepth. `whyNot`, when given, then receives the reason.
std::optional<Json> parse(
    const QByteArray &bytes, QString *whyNot = nullptr, StatedCount counts = StatedCount::Taken);
// Whether the arrays and objects of the text nest deeper than `limit`, strings skipped. Reads
// the text once and builds nothing, so it is safe on any input.
bool nestsDeeperThan(const QByteArray &bytes, int limit);
// Compact UTF-8 form. Invalid UTF-8 inside strings is replaced, never thrown.
QByteArray dump(const Json &value);

// Strict conversions of one value: null pointer (or JSON null) gives nullopt, another JSON type
// throws DecodeError naming `key`. For readers that find the members themselves.
std::optional<QString> stringValue(const Json *value, const char *key);
std::optional<qint64> intValue(const Json *value, const char *key); // refuses 12.5 and 12.0
std::optional<double> doubleValue(const Json *value, const char *key);
std::optional<bool> boolValue(const Json *value, const char *key);

// Strict readers of object members: an absent key or null gives nullopt (or the default), a value
// of another JSON type throws DecodeError. `object` must be an object or null.
std::optional<QString> optString(const Json &object, const char *key);
std::optional<qint64> optInt(const Json &object, const char *key); // refuses 12.5 and 12.0
std::optional<double> optDouble(const Json &object, const char *key); // any number
std::optional<bool> optBool(const Json &object, const char *key);
std::optional<Json> optObject(const Json &object, const char *key);
std::optional<Json> optArray(const Json &object, const char *key);
std::optional<QStringList> optStringList(
    const Json &object, const char *key); // every element a string

QString readString(const Json &object, const char *key, const QString &fallback = {});
qint64 readInt(const Json &object, const char *key, qint64 fallback = 0);
double readDouble(const Json &object, const char *key, double fallback = 0.0);
bool readBool(const Json &object, const char *key, bool fallback = false);

// Lenient readers: a value of another type counts as absent, and so does a whole number beyond
// the 64-bit range.
std::optional<qint64> lenientIntValue(const Json &value);
std::optional<QString> lenientString(const Json &object, const char *key);
std::optional<qint64> lenientInt(const Json &object, const char *key);
std::optional<Json> lenientObject(const Json &object, const char *key);
std::optional<Json> lenientArray(const Json &object, const char *key);

// Throws DecodeError when the value is neither an object nor null.
void requireObject(const Json &value, const char *what);

} // namespace json
} // namespace veyra
