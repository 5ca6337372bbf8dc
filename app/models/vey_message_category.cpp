/*
 * Names the message-center categories and picks one from the first code point of a text.
 */
#include "models/vey_message_category.h"

namespace veyra {

QString toString(VeyMessageCategory category)
{
    switch (category) {
    case VeyMessageCategory::grant:
        return QStringLiteral("VeyMessageCategory.grant");
    case VeyMessageCategory::consult:
        return QStringLiteral("VeyMessageCategory.consult");
    case VeyMessageCategory::receipt:
        // Breaking out lets the return after the switch serve receipt and any value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("VeyMessageCategory.receipt");
}

QString firstRuneOf(const QString &text)
{
    qsizetype start = 0;
    // Skips leading white space; for "  📥 x" the scan stops at index 2.
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    if (start >= text.size())
        return {};
    // A code point outside the BMP takes two UTF-16 units; a lone high surrogate is returned by
    // itself.
    const bool pair = text.at(start).isHighSurrogate() && start + 1 < text.size()
        && text.at(start + 1).isLowSurrogate();
    return text.mid(start, pair ? 2 : 1);
}

VeyMessageCategory classifyVeyMessage(const std::optional<QString> &text)
{
    // A missing text reads as empty, giving an empty rune and so receipt.
    const QString rune = firstRuneOf(text.value_or(QString()));
    if (rune == QStringLiteral("\U0001F4E5"))
        return VeyMessageCategory::grant;
    if (rune == QStringLiteral("\U0001F4AC"))
        return VeyMessageCategory::consult;
    return VeyMessageCategory::receipt;
}

} // namespace veyra
