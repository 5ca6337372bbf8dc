#pragma once

#include <QtGlobal>

class QFont;
class QTextDocument;
class QTextEdit;
class QTextLayout;

namespace veyra {

// The theme's line height (a multiple of the font size, set by the text-size level) as text is
// drawn: multi-line labels, text fields and message bubbles all take it from here. Qt's own
// proportional line height multiplies the font's natural height instead, which for the CJK fonts
// of the themes is already near 1.45 of the size, so the lines would stand far too loose.
class VeyLineHeight
{
public:
    // The distance between two baselines, in logical pixels.
    static double lineSpacing(const QFont &font, double lineHeight);

    // Lays out the text of `layout` (its font and text set) in lines of at most `width`, each
    // `lineSpacing` below the one before, the glyphs centred in their line box. Answers the
    // height of all lines.
    static double layOut(QTextLayout &layout, double width, double lineHeight);

    // Every block of the document at the line height of its default font.
    static void apply(QTextDocument *document, double lineHeight);

    // Keeps a multi-line text field at the body line height of the theme in force at its place:
    // through a change of theme, of the text size, and text set anew.
    static void follow(QTextEdit *field);
};

} // namespace veyra
