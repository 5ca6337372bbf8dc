/*
 * Form-encodes and decodes query components one byte at a time over UTF-8, and formEncodeQuery
 * joins the encoded name=value pairs with "&". Decoding collects raw bytes and reads them as UTF-8
 * only once, at the end, so a character spread over several %XX escapes comes out whole.
 */
#include "utils/form_encoding.h"

#include <QByteArray>

namespace veyra {

namespace {

bool staysAsIs(char c)
{
    // A blank is not in this set, so it falls through to the "+" branch.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
        || c == '_' || c == '.' || c == '!' || c == '~' || c == '*' || c == '\'' || c == '('
        || c == ')';
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString formEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (staysAsIs(c)) {
            out.append(QLatin1Char(c));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            // Cast first: a plain char may be signed, and shifting a negative value would index
            // outside hex. For example, "é" is C3 A9 in UTF-8 and becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[byte >> 4]));
            out.append(QLatin1Char(hex[byte & 0xF]));
        }
    }
    return out;
}

QString formDecode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('+')) {
            bytes.append(' ');
            ++i;
        } else if (c == QLatin1Char('%') && i + 2 < text.size() && hexValue(text.at(i + 1)) >= 0
            && hexValue(text.at(i + 2)) >= 0) {
            // For example, "%2B" gives 2*16+11 = 43, which is the byte "+".
            bytes.append(char(hexValue(text.at(i + 1)) * 16 + hexValue(text.at(i + 2))));
            i += 3;
        } else {
            // Copy a whole run, so surrogate pairs are converted together.
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end) != QLatin1Char('+')
                && text.at(end) != QLatin1Char('%'))
                ++end;
            bytes.append(text.mid(i, end - i).toUtf8());
            i = end;
        }
    }
    return QString::fromUtf8(bytes);
}

QString formEncodeQuery(const QList<QPair<QString, QString>> &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const auto &[name, value] : pairs)
        parts.append(formEncode(name) + QLatin1Char('=') + formEncode(value));
    return parts.join(QLatin1Char('&'));
}

} // namespace veyra
