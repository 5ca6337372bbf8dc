#pragma once

#include "utils/text_pieces.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <memory>

class QPainter;

namespace veyra {

// One piece of a long text (TextPiece) laid out in lines of at most a width, at the theme's line
// height, with its glyphs kept for every paint that follows. The pieces laid out lately are kept
// for the whole program, up to kKeptUnits of text, under keys their views make: scrolling back
// to a piece draws it again without laying it out again.
class LaidPiece
{
public:
    static constexpr qsizetype kKeptUnits = 48 * kPieceUnits;

    // The widths a piece's runs are told at, for a font.
    struct Widths
    {
        double narrow = 1;
        double wide = 1;
        double lineSpacing = 1;
    };
    static Widths widthsOf(const QFont &font, double lineHeight);
    // The piece's height at the width, told from its runs without laying it out.
    static int estimatedHeight(const TextPiece &piece, const Widths &widths, double width);

    // The piece kept under the key, or none.
    static std::shared_ptr<const LaidPiece> kept(const QString &key);
    // How many UTF-16 units of text the pieces kept hold.
    static qsizetype keptUnits();
    // Lays the text out and keeps it under the key. Text wraps at word boundaries, anywhere in a
    // word too long for a line; a line break starts a new line.
    static std::shared_ptr<const LaidPiece> layOut(
        const QString &key, QStringView text, const QFont &font, double width, double lineHeight);

    int height() const { return m_height; }
    // The width of its widest line.
    double naturalWidth() const { return m_naturalWidth; }
    // The text of its lines that reach into [top, bottom) of its height.
    QString linesWithin(double top, double bottom) const;
    // Draws its lines that reach into the clip (in the painter's coordinates), its top at `at`.
    void draw(QPainter &painter, const QPointF &at, const QRectF &clip) const;

private:
    LaidPiece() = default;

    QTextLayout m_layout;
    int m_height = 0;
    double m_naturalWidth = 0;
};

} // namespace veyra
