#pragma once

#include <QStringView>

namespace veyra {

// Qt 6.4.2's single-line field takes the bounding box of its whole text in every paint, each
// colour emoji's picture decoded anew for it (twice: for its width and for its box), and a caret
// blink is such a paint twice a second. So a line field whose text costs more than this to lay
// out, in Latin letters' worth (an emoji counts kEmojiLayoutCost), keeps its caret steady while it
// holds that text, shown where it is: a long line or a few emoji would hold a core's tenth while
// nobody types. The multi-line fields keep their glyphs and blink whatever they hold, up to the
// budget of kept glyphs (kept_glyphs.h).
inline constexpr qsizetype kBlinkingLineCost = 1000;

bool steadiesCaret(QStringView text);

// Qt starts or stops a field's caret blink only as the field takes the focus, is shown or takes a
// key, reading the platform's rate then. While alive, with `steady`, that rate reads as none (the
// caret stands shown); no field is told of it, and the platform's rate holds again after.
class SteadyCaret
{
public:
    explicit SteadyCaret(bool steady);
    ~SteadyCaret();
    SteadyCaret(const SteadyCaret &) = delete;
    SteadyCaret &operator=(const SteadyCaret &) = delete;

private:
    int m_rate = -1;
};

// Stops the blink running now (the focused field's), which leaves its caret shown.
void stopCaretBlink();
// Starts the focused field's blink again at the platform's rate.
void restartCaretBlink();

} // namespace veyra
