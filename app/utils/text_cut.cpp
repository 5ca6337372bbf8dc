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

QString oneLine(const QString &text)
{
    return leftWholeCodePoints(text, kOneLineLimit);
}

} // namespace veyra
