#include "widgets/steady_caret.h"

#include "utils/emoji_rule.h"

#include <QGuiApplication>
#include <QSignalBlocker>
#include <QStyleHints>

namespace veyra {

namespace {

// Below two milliseconds Qt starts no blink and shows the caret.
constexpr int kNoBlink = 0;

// Back to the platform's own rate (-1), unless the program had set one of its own; told to the
// caret that blinks or stands now (the focused field's) when `loud`.
void restoreRate(int rate, bool loud)
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const QSignalBlocker quiet(loud ? nullptr : hints);
    hints->setCursorFlashTime(-1);
    if (hints->cursorFlashTime() != rate)
        hints->setCursorFlashTime(rate);
}

} // namespace

bool steadiesCaret(QStringView text)
{
    return text.size() + kEmojiLayoutCost * emojiCountIn(text).separate > kBlinkingLineCost;
}

SteadyCaret::SteadyCaret(bool steady)
{
    if (!steady)
        return;
    QStyleHints *hints = QGuiApplication::styleHints();
    m_rate = hints->cursorFlashTime();
    const QSignalBlocker quiet(hints);
    hints->setCursorFlashTime(kNoBlink);
}

SteadyCaret::~SteadyCaret()
{
    if (m_rate >= 0)
        restoreRate(m_rate, false);
}

void stopCaretBlink()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const int rate = hints->cursorFlashTime();
    // The field whose caret blinks listens for the platform's rate to change, and stops.
    hints->setCursorFlashTime(kNoBlink);
    restoreRate(rate, false);
}

void restartCaretBlink()
{
    QStyleHints *hints = QGuiApplication::styleHints();
    const int rate = hints->cursorFlashTime();
    {
        const QSignalBlocker quiet(hints);
        hints->setCursorFlashTime(kNoBlink);
    }
    restoreRate(rate, true);
}

} // namespace veyra
