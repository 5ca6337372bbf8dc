#pragma once

#include <QtGlobal>

class QPlainTextEdit;
class QTextEdit;

namespace veyra {

// Up to this many UTF-16 units in a document, its blocks keep their shaped glyphs; past it,
// none does. At about 25 bytes a unit that is 1.6 MiB a field at most, many times what any bound
// of a written text lets the user type.
inline constexpr qsizetype kKeptGlyphUnits = 64 * 1024;

// Qt 6.4.2 drops a block's shaped glyphs after every layout and every paint of it, and shapes the
// whole paragraph again for the next paint or caret position. A colour emoji's glyph is a picture
// the font engine never caches: shaping a paragraph of thousands of them decodes every picture
// anew for its width, so a caret blink, an arrow key or a scroll stood a paragraph of emoji on a
// core for a fifth of a second. Kept, the glyphs are shaped only when the paragraph's text
// changes. What is drawn does not change: Qt draws from the same glyphs, kept or shaped again.
// Set once on a field; blocks made later (a Return, a paste, an undo) keep theirs too.
// Past the budget, where each blink shapes the caret's paragraph again, the field keeps its caret
// steady while it stands in a paragraph that costs more than a line field may blink over
// (steadiesCaret).
void keepShapedGlyphs(QPlainTextEdit *edit);
void keepShapedGlyphs(QTextEdit *edit);

} // namespace veyra
