#include "widgets/field_bound.h"

#include <QKeyEvent>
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

} // namespace

FieldBound::FieldBound(QWidget *field, QTextDocument *document)
    : QObject(field)
    , m_field(field)
    , m_document(document)
    , m_bound(kWrittenTextLimit)
{
    setObjectName(QStringLiteral("veyFieldBound"));
}

qsizetype FieldBound::length() const
{
    // Each paragraph break is one character of the document, as it is one unit of the text.
    return m_document->characterCount() - 1;
}

qsizetype FieldBound::roomAt(const QTextCursor &cursor) const
{
    const qsizetype replaced = cursor.selectionEnd() - cursor.selectionStart();
    // A text past the bound may be edited, but not grown.
    const qsizetype held = length();
    return std::max(m_bound, held) - (held - replaced);
}

RoomCut FieldBound::fit(const QTextCursor &cursor, QStringView added)
{
    const RoomCut fit = cutToRoom(added, roomAt(cursor), m_list ? &*m_list : nullptr);
    if (fit.leftOut > 0) {
        tellLeftOut(m_field, m_bound, added.mid(fit.kept));
        Q_EMIT cut(fit.leftOut);
    }
    return fit;
}

void FieldBound::insert(QTextCursor &cursor, QStringView added)
{
    const QString held = asHeld(added);
    const RoomCut fitted = fit(cursor, held);
    if (fitted.kept == 0)
        return;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(held.left(fitted.kept));
    cursor.endEditBlock();
}

bool FieldBound::takeKey(QTextCursor &cursor, const QKeyEvent *event)
{
    if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        if (roomAt(cursor) > 0)
            return false;
        fit(cursor, u"\n");
        return true;
    }
    const QString typed = typedText(event);
    if (typed.isEmpty() || typed.size() <= roomAt(cursor))
        return false;
    insert(cursor, typed);
    return true;
}

std::optional<QString> FieldBound::fittedCommit(const QTextCursor &cursor, const QString &commit)
{
    const QString held = asHeld(commit);
    if (held.size() <= roomAt(cursor))
        return std::nullopt;
    return held.left(fit(cursor, held).kept);
}

} // namespace veyra
