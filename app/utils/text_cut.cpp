#include "utils/text_cut.h"

namespace veyra {

QString leftWholeCodePoints(const QString &text, qsizetype units)
{
    if (units <= 0)
        return {};
    if (units >= text.size())
        return text;
    if (text.at(units - 1).isHighSurrogate() && text.at(units).isLowSurrogate())
        --units;
    return text.left(units);
}

std::optional<QString> nonBlank(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

QString oneLine(const QString &text)
{
    return leftWholeCodePoints(text, kOneLineLimit);
}

} // namespace veyra
