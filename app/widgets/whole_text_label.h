#pragma once

#include "utils/text_pieces.h"
#include "widgets/laid_piece.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <vector>

namespace veyra {

// Plain text of any length, whole, wrapped to the label's width: where a page exists to read a
// text, the text as it came, however long. It is read by scrolling what holds it (a page, a
// dialog's body, a box that scrolls inside), and it lays out only the pieces of the text in sight
// (TextPiece): the others stand at a height told from their characters until they come into sight
// and are laid out, and where a frame's share of laying out runs short (LayoutShare), the rest of
// what is in sight follows in the next frames. The font and colour are the widget's (body text by
// default), its lines at the line height of the theme in force at its place.
class WholeTextLabel : public QWidget
{
    Q_OBJECT

public:
    explicit WholeTextLabel(const QString &text = {}, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    void setText(const QString &text);
    // What the user sees of it: the lines drawn within the part of the label in sight, top to
    // bottom, one line of the text per line.
    QString textInSight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double lineHeight() const;
    QString keyOf(int piece, int width) const;
    // The piece laid out at the width: kept, else laid out now when `lay` (or it is the only one),
    // else none.
    std::shared_ptr<const LaidPiece> laidPiece(int piece, int width, bool lay) const;
    // The heights of the pieces at the label's width: laid out where kept, else told.
    void measureAtWidth() const;
    int pieceAt(int y) const;
    // Records a piece's laid-out height; answers whether it changed.
    bool settle(int piece, int height) const;
    // Everything laid out or told so far is dropped (a new text, font or line height).
    void forgetLayout();

    QString m_text;
    QList<TextPiece> m_pieces;
    quint64 m_serial = 0; // names this text in the keys of the pieces kept
    mutable int m_width = -1; // the width m_tops holds the pieces at; -1: none yet
    mutable std::vector<int> m_tops; // each piece's top, and the end after the last
    mutable std::vector<bool> m_laid; // whether each piece's height was laid out
    mutable QHash<int, int> m_toldHeights; // the whole height told at other widths
    mutable int m_hintWidth = -1; // the width it asks for, less its margins; -1: not worked out
};

} // namespace veyra
