#include "utils/redact.h"

#include <QRegularExpression>

namespace veyra {

QString redactUrlQueries(const QString &text)
{
    // scheme://authority/path, then "?..." up to white space or a closing quote/bracket.
    static const QRegularExpression url(
        QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.\-]*://[^\s?#"'<>]*)[?#][^\s"'<>]*)"));
    QString result = text;
    result.replace(url, QStringLiteral("\\1"));
    return result;
}

} // namespace veyra
