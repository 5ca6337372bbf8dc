/*
 * Turns loosely typed server JSON into display text and byte sizes. valueText renders any value
 * recursively and can mask secret keys. adminText, adminCountText and adminTextList build on it
 * and fall back when a value is missing. wholeSize and oneDecimal turn a size of any JSON type
 * into a whole count and a one-decimal figure for adminFileSize. adminKeyIsSecret splits a key
 * into words and decides what adminConfigText masks.
 */
#include "screens/admin/admin_values.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace veyra {

namespace {

// Shown in place of a secret value, at any depth.
const QString kMasked = QStringLiteral("••••••");

// Reached from valueText only for the number types, which dump() prints without quotes.
QString numberText(const Json &value)
{
    return QString::fromStdString(value.dump());
}

// `masking` hides the values of secret keys at every depth.
QString valueText(const Json &value, bool masking)
{
    // Null and discarded both read "null" and binary gives empty text; every type left after these
    // cases is a number, printed by numberText.
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("null");
    case Json::value_t::string:
        return json::toQString(value);
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Masking is checked for each member key and passed down, so an object with host and password
    // members reads {host: h, password: <the mask>}.
    case Json::value_t::object: {
        QStringList entries;
        for (const auto &[key, item] : value.items()) {
            const QString name = QString::fromStdString(key);
            entries << name + QStringLiteral(": ")
                    + (masking && adminKeyIsSecret(name) ? kMasked : valueText(item, masking));
        }
        return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    case Json::value_t::array: {
        QStringList items;
        for (const Json &item : value)
            items << valueText(item, masking);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Json::value_t::binary:
        return QString();
    default:
        return numberText(value);
    }
}

// n / unit rounded to one decimal, an exact half up, without overflow for any size.
QString oneDecimal(qint64 n, qint64 unit)
{
    // Splitting into whole and rest keeps every product small. For 1300 / 1024, whole is 1, rest
    // 276 and tenths 10 + 2760/1024 = 12. The leftover 2760 % 1024 = 712 is at least half of 1024,
    // so tenths becomes 13 and the text is "1.3".
    const qint64 whole = n / unit;
    const qint64 rest = n % unit;
    qint64 tenths = whole * 10 + rest * 10 / unit;
    if ((rest * 10 % unit) * 2 >= unit)
        ++tenths;
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

// Floats are truncated toward zero and clamped to the qint64 range, so 2.9 gives 2; NaN and
// infinity give nothing.
std::optional<qint64> wholeSize(const Json &value)
{
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (!std::isfinite(number))
            return std::nullopt;
        const double cut = std::trunc(number);
        if (cut >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        if (cut <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        return qint64(cut);
    }
    // Unsigned values above the qint64 maximum clamp to it.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > std::uint64_t(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : qint64(number);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    // Any other type, a string in particular, counts only as an optional sign and digits after
    // trimming. "2048" gives 2048, while "2.5", "true" and null give nothing.
    const QString text = value.is_null() ? QString() : valueText(value, false).trimmed();
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    // A digit string that overflows qint64 clamps by its sign instead of failing.
    if (!ok)
        return text.startsWith(QLatin1Char('-')) ? std::numeric_limits<qint64>::min()
                                                 : std::numeric_limits<qint64>::max();
    return parsed;
}

} // namespace

// Non-object elements become empty objects rather than being dropped, so the list keeps one entry
// per element of the server's list.
QList<Json> adminMapList(const Json &value)
{
    QList<Json> list;
    if (!value.is_array())
        return list;
    list.reserve(qsizetype(value.size()));
    for (const Json &item : value)
        list.append(adminMap(item));
    return list;
}

Json adminMap(const Json &value)
{
    return value.is_object() ? value : Json::object();
}

QString adminText(const Json &value, const QString &fallback)
{
    // The text is trimmed first, so whitespace-only text also falls back; 0 and false stay "0" and
    // "false".
    if (value.is_null() || value.is_discarded())
        return fallback;
    const QString text = valueText(value, false).trimmed();
    return text.isEmpty() ? fallback : text;
}

QString adminText(const Json &object, const char *key, const QString &fallback)
{
    if (!object.is_object())
        return fallback;
    const auto found = object.find(key);
    return found == object.end() ? fallback : adminText(*found, fallback);
}

QString adminMediaName(const QString &url)
{
    // For example "media/a/b.png?s=1" gives "b.png". With no "/", lastIndexOf is -1 and the whole
    // path is kept. An address ending in "/" leaves nothing, so the whole address is returned.
    const QString path = url.section(QLatin1Char('?'), 0, 0);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.isEmpty() ? url : name;
}

QString adminFileSize(const Json &value)
{
    const std::optional<qint64> size = wholeSize(value);
    // Zero, negatives and anything wholeSize rejects read "-".
    if (!size || *size <= 0)
        return QStringLiteral("-");
    constexpr qint64 kKilo = 1024;
    constexpr qint64 kMega = kKilo * kKilo;
    // Units are 1024-based. 1023 reads "1023 B", 1300 reads "1.3 KB" and 5368709120 reads "5120.0
    // MB".
    if (*size >= kMega)
        return oneDecimal(*size, kMega) + QStringLiteral(" MB");
    if (*size < kKilo)
        return QString::number(*size) + QStringLiteral(" B");
    return oneDecimal(*size, kKilo) + QStringLiteral(" KB");
}

QString adminValueText(const Json &value)
{
    return valueText(value, false);
}

QString adminConfigText(const QString &key, const Json &value)
{
    // A secret key masks the whole value; under any other key, secrets inside objects are masked
    // member by member.
    return adminKeyIsSecret(key) ? kMasked : valueText(value, true);
}

bool adminKeyIsSecret(const QString &key)
{
    // Words of snake, kebab and camel case: "smtp_password", "apiKey", "JWT-Secret".
    static const QRegularExpression boundary(
        QStringLiteral("[^A-Za-z0-9]+|(?<=[a-z0-9])(?=[A-Z])"));
    // "apikey" and "secretkey" are listed whole because a run of capitals is never split, so
    // "APIKey" stays one word.
    static const QSet<QString> secretWords { QStringLiteral("password"), QStringLiteral("passwd"),
        QStringLiteral("pwd"), QStringLiteral("secret"), QStringLiteral("token"),
        QStringLiteral("key"), QStringLiteral("apikey"), QStringLiteral("secretkey") };
    // Splits at runs of non-alphanumerics and wherever a lower-case letter or digit is followed by
    // a capital, so "smtpPasswordHash" gives smtp, Password, Hash.
    const QStringList words = key.split(boundary, Qt::SkipEmptyParts);
    for (const QString &word : words) {
        // Only a whole word matches, so "keyboard" and "monkey" are not secret while "API_KEY" is.
        if (secretWords.contains(word.toLower()))
            return true;
    }
    return false;
}

QString adminCountText(const Json &object, const char *key)
{
    // find runs only on an object. A member that is present but null reads "0", as an absent one
    // does, while any other value, 0 or text, prints as it is.
    const auto found = object.is_object() ? object.find(key) : object.end();
    if (!object.is_object() || found == object.end() || found->is_null())
        return QStringLiteral("0");
    return adminValueText(*found);
}

QStringList adminTextList(const Json &value)
{
    QStringList texts;
    if (!value.is_array())
        return texts;
    for (const Json &item : value)
        texts << adminValueText(item);
    return texts;
}

QList<std::pair<QString, QString>> adminArchiveRows(const Json &result, bool withRetention)
{
    // The row order is fixed, and a count the result lacks reads "0".
    QList<std::pair<QString, QString>> rows {
        { QStringLiteral("处理数量"), adminCountText(result, "total_processed") },
        { QStringLiteral("归档文件"), adminCountText(result, "archived_files") },
        { QStringLiteral("隐藏消息"), adminCountText(result, "hidden_db_records") },
        { QStringLiteral("保留Floatly"), adminCountText(result, "preserved_moments") },
    };
    // The retention row always goes last, after the four counts.
    if (withRetention)
        rows.append({ QStringLiteral("保留策略"), adminCountText(result, "retention") });
    return rows;
}

} // namespace veyra
