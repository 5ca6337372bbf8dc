/*
 * Implements the request lookups, the JSON answers and the query splitting. Routes read a
 * DevRequest through header(), queryValue() and jsonObject(), and answer with DevResponse::json()
 * or error().
 */
#include "devserver/exchange.h"

#include "utils/json.h"

namespace veyra::devserver {

namespace {

QString formDecode(QByteArray component)
{
    // '+' must become a space before percent-decoding; if it were done after, an encoded "%2B"
    // would also turn into a space.
    component.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(component));
}

} // namespace

std::optional<QByteArray> DevRequest::header(const QByteArray &name) const
{
    // The first header with the name wins.
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<QString> DevRequest::queryValue(const QString &key) const
{
    for (const auto &[name, value] : query) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

std::optional<Json> DevRequest::jsonObject() const
{
    // A card's count is the items the sender posted, whatever it says.
    std::optional<Json> value = json::parse(body, nullptr, json::StatedCount::Ignored);
    if (!value || !value->is_object())
        return std::nullopt;
    return value;
}

DevResponse DevResponse::json(const Json &value, int status)
{
    // Invalid UTF-8 in a text is written as a replacement character instead of throwing.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return DevResponse { status, QByteArray::fromStdString(text), "application/json", {} };
}

DevResponse DevResponse::error(int status, const QString &detail)
{
    return json(Json { { "detail", detail.toStdString() } }, status);
}

QueryPairs decodeQuery(const QByteArray &rawQuery)
{
    QueryPairs pairs;
    for (const QByteArray &pair : rawQuery.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        // Only the first '=' splits: "a=b=c" gives ("a", "b=c"), and "flag" without one gives
        // ("flag", "").
        if (equals < 0)
            pairs.append({ formDecode(pair), QString() });
        else
            pairs.append({ formDecode(pair.left(equals)), formDecode(pair.mid(equals + 1)) });
    }
    return pairs;
}

} // namespace veyra::devserver
