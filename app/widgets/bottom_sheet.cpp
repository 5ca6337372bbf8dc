/*
 * Builds a modal bottom sheet on ModalOverlay. The constructor turns each SheetRow into a Row
 * inside a scroll area under an optional title, all inside a Panel that paints the rounded surface
 * and the handle. Clicking a row calls finish with that row's value, and choose opens a new sheet
 * and awaits that answer. The panelGeometry override sizes an ordinary sheet to its content and a
 * tall one to a share of the window's height; dragging the Panel's top strip changes that share
 * through dragTo and setHeightFraction. applyTheme sets fonts, margins and colours on the title
 * and every row before the base class does its own part.
 */
#include "widgets/bottom_sheet.h"

#include "theme/theme.h"
#include "utils/text_cut.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veyra {

namespace {

int whole(double length)
{
    // Rounds to the nearest whole pixel, with halves going away from zero.
    return int(std::lround(length));
}

} // namespace

// The sheet's body: the surface colour with rounded top corners, the handle, and for a tall
// sheet the drag on its top strip.
class BottomSheet::Panel : public QWidget
{
public:
    Panel(BottomSheet *sheet, bool handle)
        : m_sheet(sheet)
        , m_handle(handle)
    {
        setObjectName(QStringLiteral("sheetPanel"));
    }

    bool hasHandle() const { return m_handle; }
    // The strip above the title that holds the handle and takes the drag.
    int handleStrip() const
    {
        const VeyOverlayTheme &o = VeyTheme::of(this)->overlay;
        // The handle plus the row padding's top above and below it: a 4-pixel handle with 8 of
        // padding gives 20. Without a handle the strip is 0.
        return m_handle ? whole(o.sheetHandle.height()) + 2 * o.sheetRowPadding.top() : 0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = VeyTheme::of(this);
        const VeyOverlayTheme &o = theme->overlay;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double r = o.sheetRadius;
        // Only the top corners are rounded. The path rises from the bottom-left, arcs through each
        // top corner and drops straight down the right side.
        QPainterPath path;
        path.moveTo(0, height());
        path.lineTo(0, r);
        path.arcTo(QRectF(0, 0, 2 * r, 2 * r), 180, -90);
        path.lineTo(width() - r, 0);
        path.arcTo(QRectF(width() - 2 * r, 0, 2 * r, 2 * r), 90, -90);
        path.lineTo(width(), height());
        path.closeSubpath();
        painter.fillPath(path, theme->dialog.background);
        if (m_handle) {
            const QSizeF size = o.sheetHandle;
            const QRectF handle(
                (width() - size.width()) / 2, o.sheetRowPadding.top(), size.width(), size.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(o.sheetHandleColor);
            painter.drawRoundedRect(handle, size.height() / 2, size.height() / 2);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a tall sheet drags. With no handle the strip is 0, and the max of 1 still leaves
        // the top pixel row to grab. An ignored press goes on to the parent widget.
        m_dragging = m_sheet->isTall() && event->position().y() < std::max(handleStrip(), 1);
        if (!m_dragging)
            event->ignore();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (m_dragging)
            m_sheet->dragTo(mapTo(m_sheet, event->position().toPoint()).y());
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

private:
    BottomSheet *m_sheet;
    bool m_handle;
    bool m_dragging = false;
};

// One choice: icon, title and subtitle, the caller's trailing widget, a tick when current.
class BottomSheet::Row : public QWidget
{
public:
    Row(const SheetRow &spec, bool current, bool iconColumn, std::function<void()> chosen)
        : m_current(current)
        , m_danger(spec.danger)
        , m_chosen(std::move(chosen))
        , m_iconSpec(spec.icon)
        , m_icon(new QLabel)
        , m_title(new QLabel(oneLine(spec.title)))
        , m_subtitle(new QLabel(oneLine(spec.subtitle)))
        , m_layout(new QHBoxLayout(this))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        // Titles line up when any row of the sheet has an icon.
        m_icon->setVisible(iconColumn);
        m_title->setTextFormat(Qt::PlainText);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_title->setObjectName(QStringLiteral("sheetRowTitle"));
        m_subtitle->setObjectName(QStringLiteral("sheetRowSubtitle"));
        // Hidden when empty so a one-line row reserves no second line.
        m_subtitle->setVisible(!spec.subtitle.isEmpty());
        auto *texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(0);
        texts->addWidget(m_title);
        texts->addWidget(m_subtitle);
        m_layout->addWidget(m_icon);
        m_layout->addLayout(texts, 1);
        if (spec.trailing)
            m_layout->addWidget(spec.trailing);
        m_tickSpace = new QWidget;
        // A hidden widget takes no room in the layout, so only the current row sets aside the
        // square the tick is painted into.
        m_tickSpace->setVisible(current);
        m_layout->addWidget(m_tickSpace);
    }

    bool isCurrent() const { return m_current; }

    void applyTheme()
    {
        const auto theme = VeyTheme::of(this);
        const VeyOverlayTheme &o = theme->overlay;
        const double scale = VeyTheme::textScaleAt(this);
        const int icon = whole(o.sheetIconSize);
        m_layout->setContentsMargins(o.sheetRowPadding);
        m_layout->setSpacing(o.sheetRowPadding.left());
        setMinimumHeight(whole(o.sheetRowHeight));
        m_icon->setFixedSize(icon, icon);
        if (!m_iconSpec.isNull())
            m_icon->setPixmap(m_iconSpec.pixmap(QSize(icon, icon), devicePixelRatioF()));
        m_tickSpace->setFixedSize(icon, icon);
        m_title->setFont(theme->textTheme.bodyLarge.font(scale));
        if (m_danger) {
            QPalette palette = m_title->palette();
            palette.setColor(QPalette::WindowText, theme->colorScheme.error);
            m_title->setPalette(palette);
        }
        QPalette secondary = m_subtitle->palette();
        secondary.setColor(QPalette::WindowText, theme->palette.secondaryText);
        m_subtitle->setPalette(secondary);
        m_subtitle->setFont(theme->textTheme.bodySmall.font(scale));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto theme = VeyTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), theme->overlay.sheetRowHover);
        if (m_current) {
            // A tick drawn in the tick's reserved square.
            const QRectF box = m_tickSpace->geometry();
            // A 24-pixel square gives a 2.4-pixel pen, and the tick's points land at (4.8, 12.48),
            // (10.08, 17.28) and (19.2, 7.2) within it.
            QPen pen(theme->palette.primary, box.width() / 10);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            const QPointF points[]
                = { box.topLeft() + QPointF(box.width() * 0.2, box.height() * 0.52),
                      box.topLeft() + QPointF(box.width() * 0.42, box.height() * 0.72),
                      box.topLeft() + QPointF(box.width() * 0.8, box.height() * 0.3) };
            painter.drawPolyline(points, 3);
        }
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release inside the row chooses it. Dragging off the row before release chooses
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_chosen();
    }
    // The press is accepted so that the release comes back to this row.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

private:
    bool m_current;
    bool m_danger;
    std::function<void()> m_chosen;
    QIcon m_iconSpec;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_tickSpace;
    QHBoxLayout *m_layout;
};

BottomSheet::BottomSheet(const SheetOptions &options, QWidget *parent)
    : ModalOverlay(parent)
    , m_sheetPanel(new Panel(this, options.handle))
    , m_title(new QLabel(options.title))
    , m_scroll(new QScrollArea)
    , m_layout(new QVBoxLayout(m_sheetPanel))
    , m_captionTitle(options.captionTitle)
    , m_tall(options.tall)
{
    setObjectName(QStringLiteral("bottomSheet"));
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setVisible(!options.title.isEmpty());
    m_layout->setSpacing(0);
    m_layout->addWidget(m_title);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("sheetRows"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const bool iconColumn = std::any_of(options.rows.begin(), options.rows.end(),
        [](const SheetRow &row) { return !row.icon.isNull(); });
    for (qsizetype i = 0; i < options.rows.size(); ++i) {
        const SheetRow &spec = options.rows[i];
        // Two invalid QVariants compare equal. Without the validity check, an unset current would
        // tick every row that has no value.
        const bool current = options.current.isValid() && spec.value == options.current;
        const QVariant value = spec.value;
        // The value is copied into the callback, so the row still answers it after options are
        // gone.
        auto *row = new Row(spec, current, iconColumn, [this, value] { finish(value); });
        row->setObjectName(
            spec.objectName.isEmpty() ? QStringLiteral("sheetRow%1").arg(i) : spec.objectName);
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Caller content takes the spare height. Without content, a stretch keeps the rows at the top.
    if (options.content)
        rows->addWidget(options.content, 1);
    if (!options.content)
        rows->addStretch();
    m_scroll->setObjectName(QStringLiteral("sheetScroll"));
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The sheet's own colour shows through the list.
    m_scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_layout->addWidget(m_scroll, 1);
    setPanel(m_sheetPanel);
}

QCoro::Task<std::optional<QVariant>> BottomSheet::choose(QWidget *context, SheetOptions options)
{
    auto *sheet = new BottomSheet(options);
    co_return co_await sheet->open(context);
}

void BottomSheet::setHeightFraction(double fraction)
{
    // Clamped to the tall range: 1.2 becomes 0.95 and 0.1 becomes 0.35.
    m_fraction = std::clamp(fraction, kTallMinimum, kTallMaximum);
    placePanel();
}

void BottomSheet::dragTo(double panelTopY)
{
    // The share is what lies below the pointer: in an 800-pixel window a pointer at 300 gives
    // 500/800, or 0.625. A zero height is skipped so nothing is divided by it.
    if (height() > 0)
        setHeightFraction((height() - panelTopY) / height());
}

QRect BottomSheet::panelGeometry() const
{
    const VeyOverlayTheme &o = VeyTheme::of(this)->overlay;
    // Capped at the theme's maximum width and centred horizontally by the x below.
    const int width = std::min(this->width(), whole(o.sheetMaxWidth));
    const int tallest = int(height() * kTallMaximum);
    int wanted = 0;
    if (m_tall) {
        // Starts at 0.75, so an 800-pixel window gives a 600-pixel sheet.
        wanted = int(height() * m_fraction);
    } else {
        const QMargins margins = m_layout->contentsMargins();
        const QWidget *list = m_scroll->widget();
        // The content's own height: the layout margins, the whole list and the title when shown.
        // It is capped below at 95 % of the window, 760 in an 800-pixel one, and the scroll area
        // holds the rest.
        wanted = margins.top() + margins.bottom() + list->sizeHint().height()
            + (m_title->isVisible() ? m_title->sizeHint().height() : 0);
    }
    const int height = std::min(wanted, tallest);
    return QRect((this->width() - width) / 2, this->height() - height, width, height);
}

void BottomSheet::applyTheme()
{
    const auto theme = VeyTheme::of(this);
    const VeyOverlayTheme &o = theme->overlay;
    const QMargins pad = o.sheetRowPadding;
    const int strip = m_sheetPanel->handleStrip();
    m_layout->setContentsMargins(
        0, m_sheetPanel->hasHandle() ? strip : pad.top() + pad.bottom(), 0, pad.bottom());
    const double scale = VeyTheme::textScaleAt(this);
    if (m_captionTitle) {
        m_title->setFont(theme->textTheme.bodySmall.font(scale));
        QPalette palette = m_title->palette();
        palette.setColor(QPalette::WindowText, theme->palette.muted);
        m_title->setPalette(palette);
    } else {
        m_title->setFont(theme->textTheme.titleMedium.font(scale));
    }
    m_title->setContentsMargins(pad.left(), 0, pad.right(), pad.bottom());
    for (Row *row : std::as_const(m_rows))
        row->applyTheme();
    // Applied now so the margins and fonts just set are in the sizes panelGeometry reads once the
    // base class does its part.
    m_layout->activate();
    ModalOverlay::applyTheme();
}

} // namespace veyra
