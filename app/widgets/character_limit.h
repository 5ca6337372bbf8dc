#pragma once

#include <QtGlobal>

class QLineEdit;
class QTextDocument;

namespace veyra {

// Keeps a field's text to `limit` user-perceived characters (grapheme clusters), cutting what
// typing or a paste adds beyond it. QLineEdit::setMaxLength counts UTF-16 units instead, so an
// emoji would take two of the limit and a cut could leave half of one.
void limitCharacters(QLineEdit *field, int limit);

// The most the server keeps of a text a user writes (a message, a description, a reason), in
// UTF-16 units, the measure it bounds texts by.
constexpr qsizetype kWrittenTextLimit = 5000;

// Keeps a multi-line field's text within `units` UTF-16 units, the measure the server bounds it
// by, so what the field takes the server takes too: of what an edit adds, what goes beyond them is
// cut between two characters as the user sees them, and the text already there stays whole. A
// text set whole keeps its start. A second call replaces the bound.
void limitUnits(QTextDocument *document, qsizetype units);

} // namespace veyra
