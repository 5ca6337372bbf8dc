/*
 * Paints a model's rows through one RowDelegate straight onto a scroll area's viewport. m_tops
 * holds the content top of each row plus the end, and m_measured says which heights are real
 * rather than estimates. Model signals splice inserted, removed or changed rows into m_tops while
 * it still matches the model, else relayout sizes every row again. Before each change
 * captureAnchor records the first row on screen and its offset, or that a bottom-up list sat at
 * its end, and placeRows restores that after the range moves. measureNearView replaces estimates
 * near the view, and placeLoader puts the spinner or retry button in the header or footer and asks
 * for more rows.
 */
#include "widgets/list/painted_list_view.h"

#include "l10n.h"
#include "widgets/kit_look.h"
#include "widgets/list/keyed_list_model.h"
#include "widgets/list/keyed_view_state.h"
#include "widgets/spinner.h"

#include <QAbstractItemModel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veyra {

// The spinner and the retry button live on the viewport, so placeLoader sets their geometry in
// viewport coordinates. Both stay hidden until it decides otherwise.
PaintedListView::PaintedListView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_state(new KeyedViewState(this))
    , m_loader(new Spinner(viewport()))
    , m_retry(new QPushButton(viewport()))
{
    setObjectName(QStringLiteral("paintedList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_loader->setObjectName(QStringLiteral("listLoader"));
    m_loader->hide();
    m_retry->setObjectName(QStringLiteral("listLoaderRetry"));
    VeyTheme::setRole(m_retry, VeyRole::TextButton);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->hide();
    connect(m_retry, &QPushButton::clicked, this, &PaintedListView::retryMore);
    // paintEvent fills every pixel it is asked for, with the ground or the surface colour, so Qt
    // need not clear the area first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Any change in a row's pressed, selected or swiped look repaints the whole viewport, whatever
    // the key.
    connect(m_state, &KeyedViewState::changed, viewport(), qOverload<>(&QWidget::update));
}

PaintedListView::~PaintedListView() = default;

// The old model's connections to this view are cut first, or its signals would still reach it. A
// bottom-up list then starts at its end.
void PaintedListView::setModel(QAbstractItemModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    m_state->setModel(model);
    connectModel();
    relayout();
    if (m_flow == Flow::BottomUp)
        scrollToBottom();
}

// The model's connections are rebuilt too, because connectModel is also where the delegate gets
// the view state and the model to watch.
void PaintedListView::setDelegate(RowDelegate *delegate)
{
    if (m_delegate)
        disconnect(m_delegate, &RowDelegate::repaintNeeded, viewport(), nullptr);
    m_delegate = delegate;
    // Avatars and pictures arrive after the rows are first painted.
    if (m_delegate)
        connect(m_delegate, &RowDelegate::repaintNeeded, viewport(), qOverload<>(&QWidget::update));
    // Disconnecting first keeps connectModel from doubling each connection, which would run every
    // handler twice per signal.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    connectModel();
    relayout();
}

void PaintedListView::connectModel()
{
    if (m_delegate) {
        m_delegate->setViewState(m_state);
        // The delegate forgets a changed row's geometry before this view lays the rows out.
        m_delegate->watch(m_model);
    }
    if (!m_model)
        return;
    QAbstractItemModel *model = m_model;
    // Each structural change captures the anchor while the old rows are still laid out, so the
    // position is read against them.
    for (auto before :
        { &QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved })
        connect(model, before, this, &PaintedListView::captureAnchor);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &PaintedListView::captureAnchor);
    connect(
        model, &QAbstractItemModel::layoutAboutToBeChanged, this, &PaintedListView::captureAnchor);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &PaintedListView::captureAnchor);
    // Rows put in, taken out or changed are measured alone: a page of older rows costs what the
    // page holds, not what the list already holds.
    connect(model, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex &, int first, int last) { rowsPutIn(first, last); });
    connect(model, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex &, int first, int last) { rowsTakenOut(first, last); });
    // Moves, layout changes and resets give no row range to splice, so every row is sized again.
    connect(model, &QAbstractItemModel::rowsMoved, this, &PaintedListView::relayout);
    connect(model, &QAbstractItemModel::layoutChanged, this, &PaintedListView::relayout);
    connect(model, &QAbstractItemModel::modelReset, this, &PaintedListView::relayout);
    // Only the rows of the range count here; the columns are ignored.
    connect(model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex &first, const QModelIndex &last) {
            captureAnchor();
            rowsChanged(first.row(), last.row());
        });
}

void PaintedListView::setFlow(Flow flow)
{
    m_flow = flow;
    relayout();
    if (flow == Flow::BottomUp)
        scrollToBottom();
}

// The loader row appears or goes, changing the content height, so the position is captured first.
// Clearing m_loaderWasShown lets a loader already in view ask at once.
void PaintedListView::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    captureAnchor();
    m_hasMore = hasMore;
    m_loaderWasShown = false;
    m_failed = false;
    placeRows();
}

// Only a failed load needs the loader placed again, to swap the retry button for the spinner.
// After a success m_loaderWasShown stays as it was, so the loader asks again only once it has left
// the view and come back.
void PaintedListView::finishLoading()
{
    m_loading = false;
    if (std::exchange(m_failed, false))
        placeLoader();
}

void PaintedListView::failLoading()
{
    m_loading = false;
    m_failed = true;
    placeLoader();
}

// Does nothing unless a load failed, none runs and more rows can come. placeLoader may already ask
// when the row has just come into view.
void PaintedListView::retryMore()
{
    if (!m_failed || m_loading || !m_hasMore)
        return;
    m_failed = false;
    placeLoader();
    if (!m_loaderWasShown)
        return; // out of view: it asks when it comes back
    askForMore();
}

// m_loading is set before the queued signal, so placeLoader calls made before it fires do not ask
// a second time.
void PaintedListView::askForMore()
{
    m_loading = true;
    // Asked from the event loop: the owner may change the rows at once, and this view may be in
    // the middle of laying them out.
    QTimer::singleShot(0, this, &PaintedListView::moreRequested);
}

// The loader takes space only at the end that loads: the top when bottom-up, the bottom when
// top-down.
int PaintedListView::headerHeight() const
{
    return m_hasMore && m_flow == Flow::BottomUp
        ? KitLook::at(this).scaled(KitLook::at(this).metrics.listLoaderHeight)
        : 0;
}

int PaintedListView::footerHeight() const
{
    return m_hasMore && m_flow == Flow::TopDown
        ? KitLook::at(this).scaled(KitLook::at(this).metrics.listLoaderHeight)
        : 0;
}

int PaintedListView::contentHeight() const
{
    return headerHeight() + (m_tops.empty() ? 0 : m_tops.back()) + footerHeight();
}

// Example: a 600-high viewport over 400 of content gives 200, so a short history sits against the
// bottom.
int PaintedListView::bottomShift() const
{
    if (m_flow != Flow::BottomUp)
        return 0;
    return std::max(0, viewport()->height() - contentHeight());
}

// Converts a row's content top into viewport y, through the shift, the header and the scroll
// value.
int PaintedListView::rowTop(int row) const
{
    return bottomShift() + headerHeight() + m_tops[row] - verticalScrollBar()->value();
}

QStyleOptionViewItem PaintedListView::optionFor(int row) const
{
    QStyleOptionViewItem option;
    option.initFrom(viewport());
    option.widget = this;
    // A row outside m_tops gets a zero height rather than reading past the end.
    const int height = row < int(m_tops.size()) - 1 ? m_tops[row + 1] - m_tops[row] : 0;
    option.rect = QRect(0, 0, viewport()->width(), height);
    return option;
}

// The first capture holds until placeRows clears the flag, so several signals before one placement
// keep the position from before the first. m_anchor is persistent, so it follows its row when rows
// go in or out above it.
void PaintedListView::captureAnchor()
{
    if (m_anchorCaptured)
        return;
    m_anchorCaptured = true;
    m_stickToBottom = m_flow == Flow::BottomUp && isAtBottom();
    const QModelIndex first = firstVisibleIndex();
    m_anchor = first;
    // The row's viewport top, which is negative when the row is partly scrolled out above.
    m_anchorOffset = first.isValid() ? rowTop(first.row()) : 0;
}

// heightFor may return an estimate, and m_measured records whether it did. Without a delegate a
// row counts as measured with no height.
int PaintedListView::sizeRow(int row)
{
    if (!m_delegate) {
        m_measured[size_t(row)] = true;
        return 0;
    }
    const RowHeight height
        = m_delegate->heightFor(m_model->index(row, 0), viewport()->width(), this);
    m_measured[size_t(row)] = height.measured;
    return height.height;
}

// Unlike sizeRow, this always takes the full geometry and marks the row measured.
int PaintedListView::measure(int row)
{
    m_measured[size_t(row)] = true;
    return m_delegate
        ? m_delegate->geometry(m_model->index(row, 0), viewport()->width(), this).height
        : 0;
}

// m_tops holds one entry more than there are rows. The callers pass the row count from before the
// change: the model's new count minus inserted rows, plus removed ones.
bool PaintedListView::measuredRowsAre(int rows) const
{
    return m_model && int(m_tops.size()) - 1 == rows;
}

void PaintedListView::shiftTopsFrom(size_t at, int by)
{
    if (by == 0)
        return;
    for (size_t i = at; i < m_tops.size(); ++i)
        m_tops[i] += by;
}

// Example: with tops {0,50,100}, one 30-high row put in at 1 makes tops {0,50,50,100}, and
// shifting from index 2 by 30 gives {0,50,80,130}. first may equal the old row count, which
// appends.
void PaintedListView::rowsPutIn(int first, int last)
{
    const int count = last - first + 1;
    if (!measuredRowsAre(m_model ? m_model->rowCount() - count : -1) || first < 0
        || first >= int(m_tops.size()))
        return relayout();
    std::vector<int> tops(size_t(count), 0);
    // The new rows' flags go in first, so sizeRow writes them at the rows' new indexes.
    m_measured.insert(m_measured.begin() + first, size_t(count), false);
    int y = m_tops[size_t(first)];
    for (int i = 0; i < count; ++i) {
        tops[size_t(i)] = y;
        y += sizeRow(first + i);
    }
    const int grown = y - m_tops[size_t(first)];
    m_tops.insert(m_tops.begin() + first, tops.begin(), tops.end());
    shiftTopsFrom(size_t(first + count), grown);
    placeRows();
}

// Example: with tops {0,50,80,130}, taking out row 1 removes 30. Erasing its top leaves
// {0,80,130}, and shifting from index 1 by -30 gives {0,50,100}.
void PaintedListView::rowsTakenOut(int first, int last)
{
    const int count = last - first + 1;
    if (!measuredRowsAre(m_model ? m_model->rowCount() + count : -1) || first < 0
        || last + 1 >= int(m_tops.size()))
        return relayout();
    const int shrunk = m_tops[size_t(last) + 1] - m_tops[size_t(first)];
    m_tops.erase(m_tops.begin() + first, m_tops.begin() + last + 1);
    m_measured.erase(m_measured.begin() + first, m_measured.begin() + last + 1);
    shiftTopsFrom(size_t(first), -shrunk);
    placeRows();
}

// Sizes each row in the range again. Tops inside the range are rewritten as it goes, and those
// after it move once by the range's total change. Example: with tops {0,50,100,150}, rows 0–1
// becoming 60 and 40 set tops[1] to 60, and nothing after moves.
void PaintedListView::rowsChanged(int first, int last)
{
    if (!measuredRowsAre(m_model ? m_model->rowCount() : -1) || first < 0
        || last + 1 >= int(m_tops.size()))
        return relayout();
    int y = m_tops[size_t(first)];
    for (int row = first; row <= last; ++row) {
        const int oldBottom = m_tops[size_t(row) + 1];
        y += sizeRow(row);
        if (row < last)
            m_tops[size_t(row) + 1] = y;
        else
            shiftTopsFrom(size_t(row) + 1, y - oldBottom);
    }
    placeRows();
}

// Rows far from the view may stand at estimates here; placeRows then measures the ones near it.
void PaintedListView::relayout()
{
    const int rows = m_model ? m_model->rowCount() : 0;
    m_tops.assign(size_t(rows) + 1, 0);
    m_measured.assign(size_t(rows), false);
    for (int row = 0; row < rows; ++row)
        m_tops[size_t(row) + 1] = m_tops[size_t(row)] + sizeRow(row);
    placeRows();
}

// With an anchor, the scroll value puts the anchor row back at its old viewport top. Example: a
// 200-high page put in above moves its content top from 300 to 500; with an offset of 20 the value
// becomes 480, and the row shows at 20 again.
void PaintedListView::placeRows()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(int(KitLook::at(this).metrics.listScrollStep));
    const int oldMaximum = bar->maximum();
    {
        // Moving the range must not count as the user scrolling.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
        if (m_anchorCaptured) {
            if (m_stickToBottom)
                bar->setValue(bar->maximum());
            else if (m_anchor.isValid())
                bar->setValue(bottomShift() + headerHeight() + m_tops[size_t(m_anchor.row())]
                    - m_anchorOffset);
        }
        measureNearView();
    }
    // The range itself is told: the scroll area shows or hides its bar on it, and would keep a
    // bar the rows no longer need, or none where they overflow.
    if (bar->maximum() != oldMaximum)
        Q_EMIT bar->rangeChanged(bar->minimum(), bar->maximum());
    // Cleared so the next change captures a fresh position.
    m_anchorCaptured = false;
    m_anchor = QPersistentModelIndex();
    placeLoader();
    viewport()->update();
}

// Re-entry is refused while a pass runs. The window reaches one viewport height past each side of
// the view. Example: a 600 viewport at offset 1000 measures content from 400 to 2200.
void PaintedListView::measureNearView()
{
    // A view neither shown nor sized has no width of its own yet: what it would measure now is
    // measured again once it has one.
    if (m_measuringNearView || !m_model || m_tops.size() < 2
        || (!isVisible() && !testAttribute(Qt::WA_Resized)))
        return;
    m_measuringNearView = true;
    QScrollBar *bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    const int rows = int(m_tops.size()) - 1;
    // Each round measures a row at least; rows that shrink bring others near.
    for (bool measuredAny = true; measuredAny;) {
        measuredAny = false;
        const int reach = viewport()->height();
        const int offset = bar->value() - bottomShift() - headerHeight();
        const int end = offset + viewport()->height() + reach;
        // rowAtContentY gives -1 when the window starts past the last row, and the pass stops
        // there.
        const int first = offset - reach <= 0 ? 0 : rowAtContentY(offset - reach);
        if (first < 0)
            break;
        // At either end of the rows the list stays there, as it was scrolled to it.
        const bool atEnd = m_flow == Flow::BottomUp && isAtBottom();
        const bool atStart = bar->value() == 0;
        // Elsewhere the first row on screen whose height is known stays put; rows still estimated
        // above it in the view grow or shrink upwards.
        const QModelIndex firstShown = firstVisibleIndex();
        // If no measured row is on screen, the first row shown serves as the anchor; with none
        // shown, anchor stays -1.
        int anchor = firstShown.isValid() ? firstShown.row() : -1;
        for (int below = anchor; below >= 0 && below < rows && rowTop(below) < viewport()->height();
             ++below) {
            if (m_measured[size_t(below)]) {
                anchor = below;
                break;
            }
        }
        // Read before any height changes, so the anchor can be put back where it was.
        const int anchorTop = anchor >= 0 ? rowTop(anchor) : 0;
        int grown = 0;
        int row = first;
        // grown is what the rows measured so far added, and each row's top is moved by it as the
        // walk reaches the row. The estimate is that old top difference. Example: a row estimated
        // at 40 and measured at 70 adds 30 for every row after it.
        for (; row < rows; ++row) {
            m_tops[size_t(row)] += grown;
            if (m_tops[size_t(row)] >= end)
                break;
            if (m_measured[size_t(row)])
                continue;
            const int estimate = m_tops[size_t(row) + 1] + grown - m_tops[size_t(row)];
            grown += measure(row) - estimate;
            measuredAny = true;
        }
        // The rows past where the walk stopped move once. When it ran off the last row, min leaves
        // only the end entry m_tops[rows] to move.
        shiftTopsFrom(size_t(std::min(row + 1, rows)), grown);
        if (!measuredAny)
            break;
        // The range and position are set again on each round, since shrinking rows pull more rows
        // into the window for the next one.
        bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
        if (atEnd)
            bar->setValue(bar->maximum());
        else if (!atStart && anchor >= 0)
            bar->setValue(bottomShift() + headerHeight() + m_tops[size_t(anchor)] - anchorTop);
    }
    m_measuringNearView = false;
}

// upper_bound finds the first top greater than y, and the row before it holds y. Example: tops
// {0,50,100} and y = 50 give row 1; y at or past the end gives -1.
int PaintedListView::rowAtContentY(int y) const
{
    if (m_tops.size() < 2 || y < 0 || y >= m_tops.back())
        return -1;
    const auto it = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return int(it - m_tops.begin()) - 1;
}

QModelIndex PaintedListView::indexAt(const QPoint &point) const
{
    if (!m_model)
        return {};
    const int y = point.y() + verticalScrollBar()->value() - bottomShift() - headerHeight();
    const int row = rowAtContentY(y);
    return row < 0 ? QModelIndex() : m_model->index(row, 0);
}

QRect PaintedListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() + 1 >= int(m_tops.size()))
        return {};
    return QRect(0, rowTop(index.row()), viewport()->width(),
        m_tops[size_t(index.row()) + 1] - m_tops[size_t(index.row())]);
}

// Returns nothing when the shift and header push row 0 below the viewport.
QModelIndex PaintedListView::firstVisibleIndex() const
{
    if (!m_model || m_tops.size() < 2)
        return {};
    // The loader row may head the view; the first row then lies below it.
    const int top = verticalScrollBar()->value() - bottomShift() - headerHeight();
    const int row = top < 0 ? 0 : rowAtContentY(top);
    if (row < 0 || m_tops[size_t(row)] - top >= viewport()->height())
        return {};
    return m_model->index(row, 0);
}

void PaintedListView::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

void PaintedListView::scrollToBottom()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

// With a zero range, a list shorter than its view always counts as at the bottom.
bool PaintedListView::isAtBottom() const
{
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// The loader row sits above the rows when bottom-up, so it starts at the shift, and below the last
// row when top-down. The spinner is centred in it, and the retry button is its size hint capped to
// the row.
void PaintedListView::placeLoader()
{
    if (!m_hasMore) {
        m_loader->hide();
        m_retry->hide();
        m_loaderWasShown = false;
        return;
    }
    const int height = m_flow == Flow::BottomUp ? headerHeight() : footerHeight();
    const int top = m_flow == Flow::BottomUp
        ? bottomShift() - verticalScrollBar()->value()
        : headerHeight() + m_tops.back() - verticalScrollBar()->value();
    const QRect row(0, top, viewport()->width(), height);
    const bool shown = row.intersects(viewport()->rect());
    const int side = int(KitLook::at(this).metrics.spinnerSize);
    m_loader->setGeometry(row.center().x() - side / 2, row.center().y() - side / 2, side, side);
    if (m_failed) {
        m_retry->setText(L10n::tr(QStringLiteral("load_failed")) + QStringLiteral(" · ")
            + L10n::tr(QStringLiteral("retry")));
        const QSize size = m_retry->sizeHint().boundedTo(row.size());
        m_retry->setGeometry(row.center().x() - size.width() / 2,
            row.center().y() - size.height() / 2, size.width(), size.height());
    }
    m_loader->setVisible(shown && !m_failed);
    m_retry->setVisible(shown && m_failed);
    // A failed load is asked again when its row comes back into view.
    if (shown && !m_loaderWasShown && !m_loading) {
        m_failed = false;
        m_loader->show();
        m_retry->hide();
        askForMore();
    }
    m_loaderWasShown = shown;
}

void PaintedListView::setGroundPainter(
    std::function<void(QPainter &, const QRect &, const QRect &)> ground)
{
    m_ground = std::move(ground);
    viewport()->update();
}

// Starts at the row holding the damaged area's top and stops at the first row below it, so only
// what was damaged is painted.
void PaintedListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const KitLook look = KitLook::at(this);
    if (m_ground)
        m_ground(painter, viewport()->rect(), event->rect());
    else
        painter.fillRect(event->rect(), look.palette().surface);
    if (!m_model || !m_delegate || m_tops.size() < 2)
        return;
    const int offset = verticalScrollBar()->value() - bottomShift() - headerHeight();
    // A damaged area above the rows clamps to row 0.
    int row = std::max(0, rowAtContentY(std::max(0, offset + event->rect().top())));
    const int rows = int(m_tops.size()) - 1;
    for (; row < rows; ++row) {
        const int top = m_tops[size_t(row)] - offset;
        if (top >= event->rect().bottom() + 1)
            break;
        QStyleOptionViewItem option = optionFor(row);
        option.rect.moveTop(top);
        m_delegate->paint(&painter, option, m_model->index(row, 0));
    }
}

// A new width changes every row's layout, so the position is captured and every row sized again.
void PaintedListView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    captureAnchor();
    relayout();
}

// The deltas are ignored: paintEvent reads the scroll value, and scrolling only brings estimated
// rows near and moves the loader.
void PaintedListView::scrollContentsBy(int, int)
{
    const QScrollBar *bar = verticalScrollBar();
    const int oldMaximum = bar->maximum();
    measureNearView();
    if (bar->maximum() != oldMaximum)
        Q_EMIT verticalScrollBar()->rangeChanged(bar->minimum(), bar->maximum());
    placeLoader();
    viewport()->update();
}

// Leaving the viewport drops the press, so a release elsewhere is no click and the pressed tint
// goes.
bool PaintedListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave && m_pressed.isValid()) {
        m_pressed = QPersistentModelIndex();
        m_state->setPressed(QString());
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// The press is held as a persistent index so it follows its row if rows change before the release.
// A press off the rows sets an empty key, which means no pressed row.
void PaintedListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressed = index;
    m_state->setPressed(index.data(KeyedListModel::KeyRole).toString());
}

// A click needs the release over the same row as the press; the point is made row-relative for the
// delegate's hit-test.
void PaintedListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    const bool same = index.isValid() && QPersistentModelIndex(index) == m_pressed;
    m_pressed = QPersistentModelIndex();
    m_state->setPressed(QString());
    if (!same || !m_delegate)
        return;
    const QRect row = visualRect(index);
    const std::optional<RowPart> part
        = m_delegate->hitTest(index, row.width(), this, point - row.topLeft());
    if (part)
        Q_EMIT partClicked(index, *part);
    else
        Q_EMIT rowClicked(index);
}

// The delegate's cached geometry depends on the theme's fonts and metrics, so it is dropped and
// every row measured again, keeping the position.
void PaintedListView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (isThemeChange(event) && m_delegate) {
        captureAnchor();
        m_delegate->clearCache();
        relayout();
    }
}

} // namespace veyra
