#pragma once

namespace veyra {

// Qt 6.4.2 makes a focused field's caret blink by repainting the field, and the repaint is never
// the caret's alone: a line field measures its whole text again in every paint, and a multi-line
// field lays the paragraph under the caret out again twice a blink, each colour emoji's picture
// decoded anew for its width. A field full of emoji held a core while nobody typed. So no caret
// of the program blinks: it stands drawn where it is, costing nothing while the field waits, and
// the field's focused border still tells which field has the keys. Called once, where the
// program prepares the application, so every field, whatever its kind and whenever it is added,
// has it.
void keepCaretsSteady();

} // namespace veyra
