#pragma once

#include <QString>
#include <QStringView>

#include <functional>

class QKeyEvent;
class QWidget;

namespace veyra {

// A field a user writes in holds what the server takes of it, measured as the server measures it
// (UTF-16 units), and no less. A text set whole (a stored one, opened to be edited) is shown whole
// even past the bound: the field then shows it over, and what sends it refuses with a word rather
// than cut it; the user may edit it, but not make it longer. What the user adds (typed, pasted,
// dropped, committed by an input method) is cut to the room left before it reaches the field,
// between two characters as the user sees them, and the user is told how much was left out.
// Every number shown beside a bound (a counter, a refusal, the notice of a cut) is in that
// bound's measure, so a counter under its bound never refuses; where the measure is units and an
// emoji of the text counts two or more, the words say so.

// The most the server keeps of a text a user writes (a message, a description, a reason), in
// UTF-16 units.
constexpr qsizetype kWrittenTextLimit = 5000;

// What a bound counts: UTF-16 units, as the server counts them (an emoji takes two or more), or
// characters as the user sees them (an emoji, a flag, a letter with its marks is one), for a field
// whose use is told in those (a remark of 16).
enum class BoundMeasure
{
    Units,
    Characters,
};

// A bound on a field's text, in its measure.
struct TextBound
{
    qsizetype most = kWrittenTextLimit;
    BoundMeasure measure = BoundMeasure::Units;

    // The text's length in this bound's measure.
    qsizetype lengthOf(QStringView text) const;
};

// A field whose text is a list (ids, addresses): an entry ends at any of the separators. A cut of
// what the user adds keeps whole entries only, so no fragment of an address or an id is sent.
struct EntryList
{
    QString separators;
};

// How much of an addition keeps within `room` UTF-16 units: the units kept from its start, and
// those left out.
struct RoomCut
{
    qsizetype kept = 0;
    qsizetype leftOut = 0;
};
RoomCut cutToRoom(QStringView added, qsizetype room, const EntryList *list = nullptr);

// The kind of Qt text control a key reaches: a single line, or lines, which take a tab too.
enum class TypedInto
{
    Line,
    Lines,
};
// The text a key event puts in a field, as Qt's text controls tell a key that types from a
// command: a printable character, an emoji (a surrogate pair), a joiner or a direction mark
// (whatever the modifiers), a character of a private font, a tab where lines are typed; none with
// Ctrl alone or Ctrl+Shift held (AltGr, which is Ctrl+Alt, types). A key refused at the bound is
// then exactly one that would have typed.
QString typedText(const QKeyEvent *event, TypedInto into);

// Whether an emoji of the text counts more than one UTF-16 unit (nearly every one does: a face,
// a flag, a family): a number of units beside it then says so.
bool holdsWideEmoji(QStringView text);

// What of an addition a cut left out: the addition from `from` on.
struct LeftOut
{
    // Shared with the addition, never copied: a paste of megabytes is not copied again.
    QString added;
    qsizetype from = 0;
    // The field holds a CR LF as one break (a multi-line field's document does): one unit.
    bool crLfOneBreak = false;
};
// Tells the user so, in the measure of the bound that cut (in units, saying that an emoji counts
// two or more where the field holds one with what was kept, `heldEmoji`, or one was left out), over
// the field's window where it hides neither the field nor its caret. `counted`, where given, hears
// how many were left out in that measure. Counting what was left out, or looking through it for an
// emoji, reads every unit of it: a long one (a paste of megabytes) is read over the turns after,
// and told, and counted, then.
void tellLeftOut(QWidget *field, TextBound bound, const LeftOut &leftOut, bool heldEmoji,
    std::function<void(qsizetype)> counted = {});
// A field's counter: the text's length over its bound ("12/2000"), in the bound's measure.
QString counterText(QStringView text, TextBound bound);
// Why a text may not be sent against its bound: the refusal naming the text's length and the
// bound, empty when it may.
QString overBoundRefusal(QStringView text, TextBound bound);

} // namespace veyra
