#include "widgets/field_bound.h"

#include "utils/text_cut.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace veyra {

namespace {

// The document ends a paragraph at a CR LF as at a single break: counted as it will be held.
QString asHeld(QStringView added)
{
    QString text = added.toString();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// The start of a long addition as the field would hold it, long enough to tell where a cut to
// `room` units ends: the addition itself is neither copied nor read further.
struct HeldStart
{
    QString held;
    // How much of the addition it is.
    qsizetype read = 0;
};

HeldStart heldStart(QStringView added, qsizetype room)
{
    // A held unit takes at most two of the addition's; where a cut ends is told by what follows
    // it, a character at most.
    qsizetype read = std::min(added.size(), 2 * (room + kCharacterLimit + 2));
    // Never between the two of a CR LF.
    if (read > 0 && read < added.size() && added.at(read - 1) == u'\r' && added.at(read) == u'\n')
        ++read;
    return { asHeld(added.first(read)), read };
}

// How much of the addition the first `held` units of it as held take.
qsizetype addedUnits(QStringView added, qsizetype held)
{
    qsizetype at = 0;
    for (qsizetype i = 0; i < held; ++i)
        at += added.sliced(at).startsWith(u"\r\n") ? 2 : 1;
    return at;
}

qsizetype selectedUnits(const QTextCursor &cursor)
{
    return cursor.selectionEnd() - cursor.selectionStart();
}

} // namespace

FieldBound::FieldBound(QWidget *field, QTextDocument *document)
    : QObject(field)
    , m_field(field)
    , m_document(document)
    , m_bound(kWrittenTextLimit)
{
    setObjectName(QStringLiteral("veyFieldBound"));
    connect(document, &QTextDocument::contentsChanged, this, [this] { m_wideEmoji.reset(); });
}

bool FieldBound::textHoldsWideEmoji()
{
    if (!m_wideEmoji)
        m_wideEmoji = holdsWideEmoji(m_document->toRawText());
    return *m_wideEmoji;
}

qsizetype FieldBound::length() const
{
    // Each paragraph break is one character of the document, as it is one unit of the text.
    return m_document->characterCount() - 1;
}

qsizetype FieldBound::roomReplacing(qsizetype replaced) const
{
    // A text past the bound may be edited, but not grown.
    const qsizetype held = length();
    return std::max(m_bound, held) - (held - replaced);
}

qsizetype FieldBound::fit(qsizetype replaced, const QString &added)
{
    const qsizetype room = roomReplacing(replaced);
    if (added.size() <= room && !added.contains(u'\r'))
        return added.size();
    const HeldStart start = heldStart(added, room);
    const qsizetype kept = cutToRoom(start.held, room, m_list ? &*m_list : nullptr).kept;
    if (start.read == added.size() && kept == start.held.size())
        return kept;
    // The field holds an emoji counting more than one unit, with what is kept of the addition:
    // the notice says that an emoji counts two or more.
    const bool emoji = holdsWideEmoji(QStringView(start.held).first(kept)) || textHoldsWideEmoji();
    const QPointer<FieldBound> self(this);
    tellLeftOut(m_field, TextBound { m_bound }, LeftOut { added, addedUnits(added, kept), true },
        emoji, [self](qsizetype leftOut) {
            if (self)
                Q_EMIT self->cut(leftOut);
        });
    return kept;
}

void FieldBound::insert(QTextCursor &cursor, const QString &added)
{
    const qsizetype kept = fit(selectedUnits(cursor), added);
    if (kept == 0)
        return;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(asHeld(QStringView(added).first(addedUnits(added, kept))));
    cursor.endEditBlock();
}

bool FieldBound::takeKey(QTextCursor &cursor, const QKeyEvent *event)
{
    // A break the user sees is one unit, whichever the key puts in (a paragraph's, or a line's
    // within it).
    const bool breaks = event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator);
    const QString typed = breaks ? QStringLiteral("\n") : typedText(event, TypedInto::Lines);
    const qsizetype replaced = selectedUnits(cursor);
    if (typed.isEmpty() || typed.size() <= roomReplacing(replaced))
        return false;
    // What fits of a key's text goes in as the field types it, an undo step with the typing
    // around it.
    if (const qsizetype kept = fit(replaced, typed); kept > 0)
        cursor.insertText(typed.left(kept));
    return true;
}

std::optional<QString> FieldBound::fittedCommit(
    const QTextCursor &cursor, const QInputMethodEvent &event)
{
    // The field takes the selection away first, then what the commit replaces around the caret
    // of what is left.
    const qsizetype selected = selectedUnits(cursor);
    const qsizetype left = length() - selected;
    const qsizetype caret = cursor.selectionStart();
    const qsizetype from = std::clamp<qsizetype>(caret + event.replacementStart(), 0, left);
    const qsizetype to = std::clamp<qsizetype>(from + event.replacementLength(), 0, left);
    const qsizetype replaced = selected + std::abs(to - from);
    const QString commit = event.commitString();
    if (commit.size() - commit.count(QStringLiteral("\r\n")) <= roomReplacing(replaced))
        return std::nullopt;
    return commit.left(addedUnits(commit, fit(replaced, commit)));
}

} // namespace veyra
