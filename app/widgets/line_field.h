#pragma once

#include "widgets/character_limit.h"

#include <QLineEdit>

namespace veyra {

// Every single-line field of the program is one of these, never a bare QLineEdit, so a field
// added later is bounded as the others are. It holds at most `units` UTF-16 units, the server's
// measure, chosen by what the field's use needs and the server takes; a field whose use counts
// characters as the user sees them (a remark of 16) takes a bound in those too. What the user
// types, pastes (keys, the menu, the middle button), drops or commits through an input method
// is cut to the room left before the field takes it, between two characters as the user sees
// them, and the user is told how much was left out, in the measure of the bound that cut. A text
// set by the program (a stored one) is shown whole even past the bound; refusal() then tells what
// sends it to refuse with a word. (QLineEdit::setMaxLength would cut a stored text on setText, and
// a paste silently, inside a character.)
class LineField : public QLineEdit
{
    Q_OBJECT

public:
    explicit LineField(qsizetype units, QWidget *parent = nullptr);

    qsizetype bound() const { return m_units; }
    void setBound(qsizetype units) { m_units = units; }
    int characterBound() const { return m_characters; }
    // 0: none.
    void setCharacterBound(int characters) { m_characters = characters; }

    // The bound a counter beside the field names: of two, the one the text has gone further
    // towards, so that the counter is full where keys are refused and over where the text is.
    TextBound namedBound() const;
    // "12/16", in the measure of the bound it names.
    QString counterText() const;
    bool isOverBound() const;
    // Why the text may not be sent, naming the bound it passes; empty when it may.
    QString refusal() const;

Q_SIGNALS:
    // What the user added was cut: that many units were left out.
    void cut(qsizetype leftOut);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Of an addition that replaces `replaced` of the text, what fits: the units kept; tells of
    // the rest.
    qsizetype fit(const QString &added, const QString &replaced);
    // Puts the clipboard's text in place of the selection, as much as fits.
    void pasteFitted(bool selection);
    // Puts a text in as QLineEdit pastes one: an undo step of its own.
    void insertAsPasted(const QString &text);
    // Closes the undo step the typing so far makes.
    void closeUndoStep();

    qsizetype m_units;
    int m_characters = 0;
    // The text costs too much to blink the caret over (steadiesCaret).
    bool m_steadyCaret = false;
};

} // namespace veyra
