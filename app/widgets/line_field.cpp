#include "widgets/line_field.h"

#include "utils/text_cut.h"
#include "widgets/character_limit.h"
#include "widgets/steady_caret.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

namespace veyra {

LineField::LineField(qsizetype units, QWidget *parent)
    : QLineEdit(parent)
    , m_units(units)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) {
        const bool steady = steadiesCaret(text);
        if (steady == m_steadyCaret)
            return;
        m_steadyCaret = steady;
        if (!hasFocus())
            return;
        if (steady)
            stopCaretBlink();
        else
            restartCaretBlink();
    });
}

bool LineField::event(QEvent *event)
{
    switch (event->type()) {
    // Where Qt starts a caret's blink again; a key press starts it too, but its release follows.
    // Not around the press: a key may move the focus (Tab, a Return that opens a page), and the
    // field taking it would read the rate of this one.
    case QEvent::FocusIn:
    case QEvent::Show:
    case QEvent::KeyRelease: {
        const SteadyCaret caret(m_steadyCaret);
        return QLineEdit::event(event);
    }
    default:
        return QLineEdit::event(event);
    }
}

TextBound LineField::namedBound() const
{
    const TextBound units { m_units, BoundMeasure::Units };
    if (m_characters <= 0)
        return units;
    const QString held = text();
    const TextBound characters { m_characters, BoundMeasure::Characters };
    return qint64(held.size()) * m_characters > qint64(characterCount(held)) * m_units ? units
                                                                                       : characters;
}

QString LineField::counterText() const
{
    return veyra::counterText(text(), namedBound());
}

bool LineField::isOverBound() const
{
    return text().size() > m_units || (m_characters > 0 && characterCount(text()) > m_characters);
}

QString LineField::refusal() const
{
    // The bound named is passed wherever the other is.
    return overBoundRefusal(text(), namedBound());
}

qsizetype LineField::fit(const QString &added, const QString &replaced)
{
    // A text past a bound may be edited, but not grown.
    const QString held = text();
    RoomCut fit
        = cutToRoom(added, std::max(m_units, held.size()) - (held.size() - replaced.size()));
    TextBound cutBy { m_units, BoundMeasure::Units };
    if (m_characters > 0) {
        const int count = characterCount(held);
        const int room = std::max(m_characters, count) - (count - characterCount(replaced));
        // Read no further than where the units cut and a character past it: a cut there by the
        // characters left is all that matters.
        const qsizetype kept
            = room > 0 ? leftCharacters(added.left(fit.kept + kCharacterLimit), room).size() : 0;
        // The notice names the bound that cut; the one in characters where both cut as much.
        if (kept < added.size() && kept <= fit.kept) {
            fit = { kept, added.size() - kept };
            cutBy = { m_characters, BoundMeasure::Characters };
        }
    }
    if (fit.leftOut > 0) {
        const bool emoji
            = holdsWideEmoji(held) || holdsWideEmoji(QStringView(added).first(fit.kept));
        tellLeftOut(this, cutBy, LeftOut { added, fit.kept }, emoji);
        Q_EMIT cut(fit.leftOut);
    }
    return fit.kept;
}

void LineField::closeUndoStep()
{
    // QLineEdit closes an undo step where its cursor moves (and where it is cleared, the one
    // thing left to do to an empty text): moved a place and back, with the selection as it was.
    const int cursor = cursorPosition();
    if (text().isEmpty()) {
        clear();
        return;
    }
    const int start = selectionStart();
    const auto selected = int(selectedText().size());
    setCursorPosition(cursor > 0 ? cursor - 1 : cursor + 1);
    if (start < 0)
        setCursorPosition(cursor);
    else if (cursor == start)
        setSelection(start + selected, -selected);
    else
        setSelection(start, selected);
}

void LineField::insertAsPasted(const QString &text)
{
    closeUndoStep();
    insert(text);
    closeUndoStep();
}

void LineField::pasteFitted(bool selection)
{
    const QString clip = QGuiApplication::clipboard()->text(
        selection ? QClipboard::Selection : QClipboard::Clipboard);
    const qsizetype kept = fit(clip, selectedText());
    // What fits whole goes in as Qt puts it in.
    if (kept == clip.size() && !selection)
        paste();
    else if (kept > 0)
        insertAsPasted(clip.left(kept));
}

void LineField::keyPressEvent(QKeyEvent *event)
{
    if (!isReadOnly()) {
        if (event->matches(QKeySequence::Paste)) {
            pasteFitted(false);
            event->accept();
            return;
        }
        const QString typed = typedText(event, TypedInto::Line);
        if (!typed.isEmpty()) {
            const qsizetype kept = fit(typed, selectedText());
            if (kept < typed.size()) {
                if (kept > 0)
                    insert(typed.left(kept));
                event->accept();
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void LineField::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    if (!isReadOnly() && !commit.isEmpty()) {
        // The field takes the selection away first, then what the commit replaces around the
        // caret of what is left.
        QString left = text();
        int caret = cursorPosition();
        QString replaced = selectedText();
        if (hasSelectedText()) {
            caret = selectionStart();
            left.remove(caret, replaced.size());
        }
        const qsizetype from
            = std::clamp<qsizetype>(caret + event->replacementStart(), 0, left.size());
        const qsizetype to
            = std::clamp<qsizetype>(from + event->replacementLength(), from, left.size());
        replaced += QStringView(left).sliced(from, to - from);
        const qsizetype kept = fit(commit, replaced);
        if (kept < commit.size()) {
            // What fits takes the place of what the commit replaces; where nothing fits, the text
            // stays as it was rather than lose what the commit would have replaced.
            QInputMethodEvent fitted(event->preeditString(), event->attributes());
            if (kept > 0)
                fitted.setCommitString(
                    commit.left(kept), event->replacementStart(), event->replacementLength());
            QLineEdit::inputMethodEvent(&fitted);
            return;
        }
    }
    QLineEdit::inputMethodEvent(event);
}

void LineField::mouseReleaseEvent(QMouseEvent *event)
{
    // The middle button pastes the X selection where the press put the cursor.
    if (event->button() == Qt::MiddleButton && !isReadOnly()
        && QGuiApplication::clipboard()->supportsSelection()) {
        deselect();
        pasteFitted(true);
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void LineField::dropEvent(QDropEvent *event)
{
    const QString dropped = event->mimeData()->text();
    if (isReadOnly() || dropped.isEmpty()) {
        QLineEdit::dropEvent(event);
        return;
    }
    // A drop goes in beside the selection; moved within the field, it leaves its old place.
    const bool moved = event->source() == this && event->dropAction() == Qt::MoveAction;
    const qsizetype kept = fit(dropped, moved ? dropped : QString());
    if (kept == 0) {
        event->ignore();
        return;
    }
    QMimeData fitted;
    fitted.setText(dropped.left(kept));
    QDropEvent within(event->position(), event->possibleActions(), &fitted, event->buttons(),
        event->modifiers(), event->type());
    within.setDropAction(event->dropAction());
    QLineEdit::dropEvent(&within);
    if (within.isAccepted())
        event->acceptProposedAction();
}

void LineField::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createStandardContextMenu();
    // The menu's paste goes through the bound too. Qt 6.4 names none of the standard actions;
    // the paste is told by its text, as QLineEdit makes it.
    const QString paste = QLineEdit::tr("&Paste");
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() != paste && !action->text().startsWith(paste + u'\t'))
            continue;
        action->disconnect(this);
        connect(action, &QAction::triggered, this, [this] { pasteFitted(false); });
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace veyra
