#pragma once

class QLineEdit;
class QTextEdit;

namespace veyra {

// Keeps a field's text to `limit` user-perceived characters (grapheme clusters), cutting what
// typing or a paste adds beyond it. QLineEdit::setMaxLength counts UTF-16 units instead, so an
// emoji would take two of the limit and a cut could leave half of one.
void limitCharacters(QLineEdit *field, int limit);
void limitCharacters(QTextEdit *field, int limit);

} // namespace veyra
