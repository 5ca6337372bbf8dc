#pragma once

#include "widgets/list/row_delegate.h"

#include <QAbstractScrollArea>
#include <QPersistentModelIndex>
#include <QPointer>

#include <functional>
#include <vector>

class QAbstractItemModel;
class QPushButton;

namespace veyra {

class KeyedViewState;
class Spinner;

// A long list painted by one row delegate, with no widget per row. Row heights come from the
// delegate's cached geometry, so scrolling measures nothing again. A row whose layout costs much
// (a long text) stands at the delegate's estimate while it is far from the view and is measured
// once it comes within a view's height of it; the first row on screen (or the list's end, when it
// is there) stays put as the estimates give way.
//
// Top-down, it is a feed: while more rows can come (setHasMore), a loader row closes the list
// and asks for them once when it scrolls into view. Bottom-up, it is a history: the rows sit at
// the bottom, the list stays at its end when rows arrive there, the loader row heads it and
// asks for older rows, and rows put in above the viewport (older pages) leave the rows on
// screen where they are. The loader asks again only after the owner reported the load finished
// and the loader has left the view and come back. A load that failed leaves a retry button in
// the loader row's place: it asks again when pressed, when the row comes into view again, or when
// the owner retries (retryMore) after something else went well.
class PaintedListView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    enum class Flow
    {
        TopDown,
        BottomUp,
    };

    explicit PaintedListView(QWidget *parent = nullptr);
    ~PaintedListView() override;

    // The view does not own the model or the delegate.
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }
    void setDelegate(RowDelegate *delegate);
    RowDelegate *delegate() const { return m_delegate; }
    KeyedViewState *viewState() const { return m_state; }

    void setFlow(Flow flow);
    // Paints the ground under the rows (a chat's colour or picture) in place of the surface colour;
    // given the viewport's rectangle and the part to paint.
    void setGroundPainter(
        std::function<void(QPainter &, const QRect &whole, const QRect &part)> ground);
    Flow flow() const { return m_flow; }

    // Whether a loader row stands at the far end (the top when bottom-up).
    void setHasMore(bool hasMore);
    bool hasMore() const { return m_hasMore; }
    // The load moreRequested() started has ended, with rows or without.
    void finishLoading();
    // The load moreRequested() started has failed: the loader row offers to try again.
    void failLoading();
    bool isLoading() const { return m_loading; }
    bool hasFailed() const { return m_failed; }
    // After a failed load, asks again at once while the loader row is in view.
    void retryMore();

    QModelIndex indexAt(const QPoint &viewportPoint) const;
    // In viewport coordinates.
    QRect visualRect(const QModelIndex &index) const;
    QModelIndex firstVisibleIndex() const;
    void scrollToTop();
    void scrollToBottom();
    bool isAtBottom() const;

Q_SIGNALS:
    void moreRequested();
    void rowClicked(const QModelIndex &index);
    void partClicked(const QModelIndex &index, const RowPart &part);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void connectModel();
    void captureAnchor();
    // Measures every row anew.
    void relayout();
    void rowsPutIn(int first, int last);
    void rowsTakenOut(int first, int last);
    void rowsChanged(int first, int last);
    // The row's height, measured or (far from the view) estimated.
    int sizeRow(int row);
    int measure(int row);
    // Measures the estimated rows within a view's height of the view.
    void measureNearView();
    // Whether m_tops holds the given number of rows, so a change can be spliced into it.
    bool measuredRowsAre(int rows) const;
    void shiftTopsFrom(size_t at, int by);
    // The scroll range and position, the loader and a repaint, after the rows were measured.
    void placeRows();
    int rowAtContentY(int y) const;
    int headerHeight() const;
    int footerHeight() const;
    int contentHeight() const;
    // How far the content starts below the viewport's top when it is lower than the viewport.
    int bottomShift() const;
    int rowTop(int row) const; // in viewport coordinates
    void placeLoader();
    void askForMore();
    QStyleOptionViewItem optionFor(int row) const;

    QPointer<QAbstractItemModel> m_model;
    QPointer<RowDelegate> m_delegate;
    KeyedViewState *m_state;
    Spinner *m_loader;
    QPushButton *m_retry;
    Flow m_flow = Flow::TopDown;
    bool m_hasMore = false;
    bool m_loading = false;
    bool m_failed = false;
    bool m_loaderWasShown = false;
    std::vector<int> m_tops; // the content top of each row, and the end after the last
    std::vector<bool> m_measured; // whether each row's height in m_tops is measured
    bool m_measuringNearView = false;

    // What stays put across a change of the rows.
    bool m_anchorCaptured = false;
    bool m_stickToBottom = false;
    QPersistentModelIndex m_anchor;
    int m_anchorOffset = 0;

    QPersistentModelIndex m_pressed;
    std::function<void(QPainter &, const QRect &, const QRect &)> m_ground;
};

} // namespace veyra
