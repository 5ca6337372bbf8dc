#pragma once

#include "widgets/multi_line_field.h"

class QIcon;

namespace veyra {

// A field for one line of text that the server takes thousands of units of (an address, a list
// of tags). Qt 6.4.2's single-line field measures the box of its whole text at every paint, each
// colour emoji's picture decoded anew for it, where no public call reaches: a key in such a line
// full of emoji held the window for a second or two. This is the plain multi-line field instead,
// the line one paragraph wrapped at the field's width, its glyphs kept: a typed key shapes the
// paragraph once, a move or a blink shapes nothing. It is that field in all but what makes it a
// line:
// - Return and Enter break no line: each is returnPressed(), and goes on to the field's parent,
//   as a QLineEdit has them.
// - A line break in what the user pastes, drops or commits (each character the document starts a
//   new line at, a CR LF as one) comes in as `breakAs`: the separator of the list the field holds,
//   or a space, as a QLineEdit showed one. A text set whole is shown as it was set.
// - Tab moves the focus on.
// - It stands one line high, as tall as a single-line field (a pixel more where the font's height
//   rounds down), and grows with its wrapped lines up to `lines`; past them it scrolls.
class WrappedLineField : public VeyPlainTextEdit
{
    Q_OBJECT

public:
    WrappedLineField(qsizetype units, QChar breakAs, int lines, QWidget *parent = nullptr);

    // An icon at the start of the line, where a single-line field shows a leading action's.
    void setLeadingIcon(const QIcon &icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void returnPressed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class LeadingIcon;

    void followLines();
    // A line's height as the document lays it out: its spacing rounded up to a whole pixel.
    int lineHeight() const;
    // Sets the text area inside the frame: where a single-line field sets its text, after the
    // icon where there is one.
    void placeText();
    void placeIcon();

    QChar m_breakAs;
    int m_lines;
    // The lines it stands high: those its text takes, from one up to its most.
    int m_shown = 1;
    LeadingIcon *m_icon = nullptr;
};

} // namespace veyra
