#pragma once

#include "models/moment_model.h"
#include "screens/screen_context.h"
#include "widgets/reloadable_page.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

namespace veyra {

class Clock;
class ClockTimer;
class EmptyState;
class MomentCardModel;
class PageFrame;
class PaintedListView;
class PullToRefresh;
struct RowPart;

// The moments feed, page by page in the server's order: the main screen's pane (every post the
// user may see, with publishing), or one author's feed when built with "userId" and "title".
class MomentsScreen : public QWidget, public ReloadablePage
{
    Q_OBJECT

public:
    // How near the end (logical pixels) a scroll must stop for the next page to be asked for.
    static constexpr int kLoadMoreReach = 200;
    // The wheel counts as stopped after this long without a turn.
    static constexpr int kWheelIdleMs = 150;

    explicit MomentsScreen(const ScreenContext &context, QWidget *parent = nullptr);
    MomentsScreen(const ScreenContext &context, const QVariantMap &arguments);
    ~MomentsScreen() override;

    const QList<MomentModel> &posts() const { return m_posts; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    int page() const { return m_page; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    // A feed that failed to load is asked for again.
    void reloadFailed() override;
    PaintedListView *list() const { return m_list; }

    QCoro::Task<> _loadFeed();
    QCoro::Task<> _loadMore();
    QCoro::Task<> _toggleLike(int position);
    QCoro::Task<> _deleteMoment(int position);
    QCoro::Task<> _showDetail(MomentModel post);
    QCoro::Task<> _publish();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void redraw();
    void showRows();
    void onPart(int position, const RowPart &part);
    void openAuthor(const MomentModel &post);
    void openPictures(const MomentModel &post, int index);
    void scrollEnded();
    QCoro::Task<> _ensureMediaToken();
    Clock &clock() const;

    ScreenContext m_context;
    std::optional<QString> m_userId;
    std::optional<QString> m_title;

    QList<MomentModel> m_posts;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    int m_page = 1;
    std::optional<QString> m_errorText;
    // A reload replaces the list: an older load's answer, or a further page of it, is dropped.
    RequestGeneration m_feedGeneration;
    bool m_readingToken = false;

    PageFrame *m_frame = nullptr;
    EmptyState *m_empty = nullptr;
    PaintedListView *m_list = nullptr;
    PullToRefresh *m_pull = nullptr;
    MomentCardModel *m_rows = nullptr;
    std::unique_ptr<ClockTimer> m_wheelIdle;
};

} // namespace veyra
