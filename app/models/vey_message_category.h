#pragma once

#include <QString>

#include <optional>

namespace veyra {

// The category of a message-center text, chosen by its first character.
enum class VeyMessageCategory
{
    grant,
    consult,
    receipt
};

// "VeyMessageCategory.grant" and so on.
QString toString(VeyMessageCategory category);

// The first code point after leading white space, both halves of a surrogate pair together;
// empty when nothing is left.
QString firstRuneOf(const QString &text);

// "📥" grant, "💬" consult, anything else (the empty text too) receipt.
VeyMessageCategory classifyVeyMessage(const std::optional<QString> &text);

} // namespace veyra
