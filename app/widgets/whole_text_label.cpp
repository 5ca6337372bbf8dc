#include "widgets/whole_text_label.h"

#include "theme/theme.h"
#include "widgets/kit_look.h"
#include "widgets/layout_share.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace veyra {

namespace {

quint64 nextSerial()
{
    static std::atomic<quint64> serial { 0 };
    return ++serial;
}

} // namespace

WholeTextLabel::WholeTextLabel(const QString &text, QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void WholeTextLabel::setText(const QString &text)
{
    if (m_serial != 0 && text == m_text)
        return;
    m_text = text;
    m_pieces = textPieces(text);
    forgetLayout();
}

void WholeTextLabel::forgetLayout()
{
    m_serial = nextSerial();
    m_width = -1;
    m_tops.clear();
    m_laid.clear();
    m_toldHeights.clear();
    m_hintWidth = -1;
    updateGeometry();
    update();
}

double WholeTextLabel::lineHeight() const
{
    return VeyTheme::of(this)->textTheme.bodyMedium.height;
}

QString WholeTextLabel::keyOf(int piece, int width) const
{
    return QStringLiteral("whole|%1|%2|%3|%4|%5")
        .arg(m_serial)
        .arg(piece)
        .arg(width)
        .arg(lineHeight())
        .arg(font().key());
}

std::shared_ptr<const LaidPiece> WholeTextLabel::laidPiece(int piece, int width, bool lay) const
{
    const QString key = keyOf(piece, width);
    if (std::shared_ptr<const LaidPiece> kept = LaidPiece::kept(key))
        return kept;
    // A text of one piece is laid out at once, so a short text is never told, only measured.
    if (!lay && m_pieces.size() > 1)
        return nullptr;
    return LaidPiece::layOut(
        key, pieceText(m_text, m_pieces.at(piece)), font(), width, lineHeight());
}

void WholeTextLabel::measureAtWidth() const
{
    const int width = std::max(1, contentsRect().width());
    if (width == m_width && m_tops.size() == size_t(m_pieces.size()) + 1)
        return;
    m_width = width;
    const LaidPiece::Widths widths = LaidPiece::widthsOf(font(), lineHeight());
    m_tops.assign(size_t(m_pieces.size()) + 1, 0);
    m_laid.assign(size_t(m_pieces.size()), false);
    for (int i = 0; i < m_pieces.size(); ++i) {
        int height = 0;
        if (const std::shared_ptr<const LaidPiece> laid = laidPiece(i, width, false)) {
            height = laid->height();
            m_laid[size_t(i)] = true;
        } else {
            height = LaidPiece::estimatedHeight(m_pieces.at(i), widths, width);
        }
        m_tops[size_t(i) + 1] = m_tops[size_t(i)] + height;
    }
}

int WholeTextLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int inner = std::max(1, width - margins.left() - margins.right());
    if (m_pieces.isEmpty())
        return margins.top() + margins.bottom();
    if (inner == std::max(1, contentsRect().width())) {
        measureAtWidth();
        return m_tops.back() + margins.top() + margins.bottom();
    }
    // Another width, asked by a layout before it resizes the label: told, not laid out.
    const auto told = m_toldHeights.constFind(inner);
    if (told != m_toldHeights.cend())
        return *told + margins.top() + margins.bottom();
    int height = 0;
    if (m_pieces.size() == 1) {
        height = laidPiece(0, inner, true)->height();
    } else {
        const LaidPiece::Widths widths = LaidPiece::widthsOf(font(), lineHeight());
        for (const TextPiece &piece : m_pieces)
            height += LaidPiece::estimatedHeight(piece, widths, inner);
    }
    m_toldHeights.insert(inner, height);
    return height + margins.top() + margins.bottom();
}

QSize WholeTextLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    if (m_hintWidth < 0) {
        // As wide as its widest paragraph, up to a reading line's length.
        const LaidPiece::Widths widths = LaidPiece::widthsOf(font(), lineHeight());
        const double readingLine = QFontMetricsF(font()).averageCharWidth() * 80;
        double widest = 0;
        for (const TextPiece &piece : m_pieces) {
            for (const TextPiece::Run &run : piece.runs)
                widest = std::max(widest, run.narrow * widths.narrow + run.wide * widths.wide);
            if (widest >= readingLine)
                break;
        }
        m_hintWidth = int(std::ceil(std::min(widest, readingLine)));
    }
    const int width = m_hintWidth + margins.left() + margins.right();
    return { width, heightForWidth(width) };
}

QSize WholeTextLabel::minimumSizeHint() const
{
    // However wide it is given, it takes no fewer lines than it has paragraphs. A height told at
    // a narrower width would hold what holds it taller than the text: a blank stretch below it,
    // or a scroll bar nothing needs.
    const QMargins margins = contentsMargins();
    const LaidPiece::Widths widths = LaidPiece::widthsOf(font(), lineHeight());
    int height = 0;
    for (const TextPiece &piece : m_pieces)
        height += LaidPiece::estimatedHeight(piece, widths, QWIDGETSIZE_MAX);
    return { margins.left() + margins.right(), height + margins.top() + margins.bottom() };
}

int WholeTextLabel::pieceAt(int y) const
{
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return std::clamp(int(it - m_tops.begin()) - 1, 0, std::max(0, int(m_pieces.size()) - 1));
}

bool WholeTextLabel::settle(int piece, int height) const
{
    m_laid[size_t(piece)] = true;
    const int by = height - (m_tops[size_t(piece) + 1] - m_tops[size_t(piece)]);
    if (by == 0)
        return false;
    for (size_t i = size_t(piece) + 1; i < m_tops.size(); ++i)
        m_tops[i] += by;
    return true;
}

void WholeTextLabel::paintEvent(QPaintEvent *event)
{
    if (m_pieces.isEmpty())
        return;
    measureAtWidth();
    const QRect area = contentsRect();
    const QRect part = event->rect().intersected(area).translated(-area.topLeft());
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.translate(area.topLeft());
    bool grew = false;
    for (int i = pieceAt(part.top()); i < m_pieces.size() && m_tops[size_t(i)] <= part.bottom();
         ++i) {
        std::shared_ptr<const LaidPiece> laid = laidPiece(i, m_width, false);
        if (!laid && LayoutShare::left())
            laid = laidPiece(i, m_width, true);
        if (!laid) {
            // What is left of this frame's part comes in the next frames.
            const QRect rest
                = QRect(0, m_tops[size_t(i)], area.width(), part.bottom() + 1 - m_tops[size_t(i)])
                      .translated(area.topLeft());
            QTimer::singleShot(0, this, [this, rest] { update(rest); });
            break;
        }
        grew = settle(i, laid->height()) || grew;
        laid->draw(painter, QPointF(0, m_tops[size_t(i)]), part);
    }
    if (grew) {
        // Pieces told before lie lower or higher now: what holds the label resizes it, and what
        // was drawn of them below is drawn again.
        QTimer::singleShot(0, this, [this] {
            updateGeometry();
            update();
        });
    }
}

QString WholeTextLabel::textInSight() const
{
    if (m_pieces.isEmpty() || m_width != std::max(1, contentsRect().width()))
        return {};
    const QRect area = contentsRect();
    const QRect seen = visibleRegion().boundingRect().intersected(area).translated(-area.topLeft());
    if (seen.isEmpty())
        return {};
    QStringList lines;
    for (int i = pieceAt(seen.top()); i < m_pieces.size() && m_tops[size_t(i)] <= seen.bottom();
         ++i) {
        const std::shared_ptr<const LaidPiece> laid = LaidPiece::kept(keyOf(i, m_width));
        if (!laid)
            continue;
        const double top = m_tops[size_t(i)];
        const QString within = laid->linesWithin(seen.top() - top, seen.bottom() + 1 - top);
        if (!within.isEmpty())
            lines.append(within);
    }
    return lines.join(u'\n');
}

void WholeTextLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int before = m_width;
    measureAtWidth();
    // Pieces laid out at this width before are measured, not told as the height asked for was.
    const QMargins margins = contentsMargins();
    if (m_width != before && m_tops.back() + margins.top() + margins.bottom() != height())
        updateGeometry();
}

void WholeTextLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new theme may bring a new line height with the same font.
    if (event->type() == QEvent::FontChange || isThemeChange(event))
        forgetLayout();
}

} // namespace veyra
