/*
 * Lays out pieces of long text with QTextLayout and keeps them in one program-wide cache whose
 * cost is the text's UTF-16 length. It can also estimate a piece's height without laying it out.
 * widthsOf gives a font's widths, and estimatedHeight multiplies them by a piece's narrow and wide
 * run counts. layOut does the real wrap, records the height and the widest line, and caches the
 * result under the caller's key, replacing any piece already there. kept reads it back. Once the
 * total passes kKeptUnits, QCache evicts the pieces used least lately, but any shared_ptr a caller
 * still holds keeps its piece alive.
 */
#include "widgets/laid_piece.h"

#include "theme/line_height.h"
#include "utils/text_cut.h"

#include <QCache>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

QCache<QString, std::shared_ptr<const LaidPiece>> &keptPieces()
{
    // Built on first use, with kKeptUnits as its total cost.
    static QCache<QString, std::shared_ptr<const LaidPiece>> pieces(LaidPiece::kKeptUnits);
    return pieces;
}

} // namespace

LaidPiece::Widths LaidPiece::widthsOf(const QFont &font, double lineHeight)
{
    const QFontMetricsF metrics(font);
    return { metrics.averageCharWidth(), metrics.horizontalAdvance(QChar(0x4E00)),
        VeyLineHeight::lineSpacing(font, lineHeight) };
}

int LaidPiece::estimatedHeight(const TextPiece &piece, const Widths &widths, double width)
{
    // The width is floored at 1, so a zero or negative width cannot divide by zero.
    const double room = std::max(1.0, width);
    qint64 lines = 0;
    for (const TextPiece::Run &run : piece.runs) {
        const double length = run.narrow * widths.narrow + run.wide * widths.wide;
        // Every run takes at least one line, even an empty one. For example, 100 narrow units at 8
        // px make 800 px, which over a room of 300 is ceil(2.67) = 3 lines.
        lines += std::max<qint64>(1, qint64(std::ceil(length / room)));
    }
    // The piece is at least one line. With 3 lines at a spacing of 18.5, that is 55.5, rounded up
    // to 56.
    return int(std::ceil(double(std::max<qint64>(1, lines)) * widths.lineSpacing));
}

std::shared_ptr<const LaidPiece> LaidPiece::kept(const QString &key)
{
    const auto *found = keptPieces().object(key);
    // A lookup marks the entry as used most lately. The result is null when the key was never
    // stored or has been evicted.
    return found ? *found : nullptr;
}

qsizetype LaidPiece::keptUnits()
{
    return keptPieces().totalCost();
}

std::shared_ptr<const LaidPiece> LaidPiece::layOut(
    const QString &key, QStringView text, const QFont &font, double width, double lineHeight)
{
    auto laid = std::shared_ptr<LaidPiece>(new LaidPiece);
    laid->m_layout.setText(withLayoutLineBreaks(text.toString()));
    laid->m_layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    laid->m_layout.setTextOption(option);
    // Keeps the shaped glyphs between draws, so each later paint skips shaping.
    laid->m_layout.setCacheEnabled(true);
    const double height = VeyLineHeight::layOut(laid->m_layout, std::max(1.0, width), lineHeight);
    // An empty piece is an empty line.
    laid->m_height = int(std::ceil(std::max(height, VeyLineHeight::lineSpacing(font, lineHeight))));
    // The widest line's natural width, or 0 when there are no lines.
    for (int i = 0; i < laid->m_layout.lineCount(); ++i)
        laid->m_naturalWidth
            = std::max(laid->m_naturalWidth, laid->m_layout.lineAt(i).naturalTextWidth());
    std::shared_ptr<const LaidPiece> shown = laid;
    // Each piece costs at least 1, so empty pieces still count towards the limit. If the cost
    // alone passed kKeptUnits, QCache would drop the entry at once, yet the caller still gets
    // `shown`.
    keptPieces().insert(
        key, new std::shared_ptr<const LaidPiece>(shown), std::max<qsizetype>(1, text.size()));
    return shown;
}

QString LaidPiece::linesWithin(double top, double bottom) const
{
    QString lines;
    const QString &text = m_layout.text();
    for (int i = 0; i < m_layout.lineCount(); ++i) {
        const QTextLine line = m_layout.lineAt(i);
        // A line whose bottom is exactly at `top`, or whose top is exactly at `bottom`, is left
        // out.
        if (line.y() + line.height() <= top || line.y() >= bottom)
            continue;
        QStringView shown = QStringView(text).mid(line.textStart(), line.textLength());
        // A line the text breaks ends in the separator the break became.
        while (!shown.isEmpty()
            && (shown.back() == QChar::LineSeparator || shown.back() == QChar(0x200B)))
            shown.chop(1);
        if (!lines.isEmpty())
            lines += u'\n';
        lines += shown;
    }
    return lines;
}

void LaidPiece::draw(QPainter &painter, const QPointF &at, const QRectF &clip) const
{
    // No selections are drawn. The clip lets QTextLayout skip lines outside it.
    m_layout.draw(&painter, at, {}, clip);
}

} // namespace veyra
