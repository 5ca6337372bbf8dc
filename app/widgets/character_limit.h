#pragma once

#include <QString>
#include <QStringView>

class QKeyEvent;
class QWidget;

namespace veyra {

// A field a user writes in holds what the server takes of it, measured as the server measures it
// (UTF-16 units), and no less. A text set whole (a stored one, opened to be edited) is shown whole
// even past the bound: the field then shows it over, and what sends it refuses with a word rather
// than cut it; the user may edit it, but not make it longer. What the user adds (typed, pasted,
// dropped, committed by an input method) is cut to the room left before it reaches the field,
// between two characters as the user sees them, and the user is told how much was left out.

// The most the server keeps of a text a user writes (a message, a description, a reason), in
// UTF-16 units.
constexpr qsizetype kWrittenTextLimit = 5000;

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

// The text a key event would put in a field, if any: none for a command (Ctrl or Meta held, but
// not AltGr, which types). The text control takes commands before it types.
QString typedText(const QKeyEvent *event);

// The notice that `leftOut` characters (as the user counts them) of what the user added did not
// fit within the field's bound. The bound is named in the measure the field is held to.
QString leftOutText(qsizetype bound, qsizetype leftOut);
// Tells the user so, over the field's window where it hides neither the field nor its caret.
// `leftOut` is what was left out; the user is told how many characters it holds. Counting them
// reads every unit of it: a long one (a paste of megabytes) is counted over the turns after, and
// told then.
void tellLeftOut(QWidget *field, qsizetype bound, QStringView leftOut);
// A field's counter: how many characters the text holds as the user counts them, over the bound
// the field is held to ("12/2000").
QString counterText(QStringView text, qsizetype bound);
// The refusal to send a text of `length` characters against its bound.
QString overBoundText(qsizetype length, qsizetype bound);
// Why a text held to `units` UTF-16 units, and where given to `characters` characters as the
// user sees them, may not be sent: the refusal naming the bound it passes, empty when it may.
QString overBoundRefusal(const QString &text, qsizetype units, int characters = 0);

} // namespace veyra
