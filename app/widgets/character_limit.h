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

// Laying out an emoji costs far more than a letter: its picture is read anew for every layout, and
// a field lays a paragraph out again on every key. So a multi-line field holds at most this many
// code points drawn as emoji, which keeps a field full of them within a frame; a chat bubble shows
// fewer still.
constexpr qsizetype kFieldEmojiLimit = 200;

// Keeps a multi-line field's text within `units` UTF-16 units, the measure the server bounds it
// by, so what the field takes the server takes too, and within kFieldEmojiLimit emoji: of what an
// edit adds, what goes beyond them is cut between two characters as the user sees them, and the
// text already there stays whole. A text set whole keeps its start. A second call replaces the
// bound in units.
void limitText(QTextDocument *document, qsizetype units);

} // namespace veyra
