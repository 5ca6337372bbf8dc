/*
 * Moments feed page. It fetches page 1 into m_posts, adds later pages when a scroll or wheel comes
 * to rest near the end, and rebuilds the painted rows from m_posts after every change. The
 * loading, error, empty and content states come from m_loading, m_errorText and m_posts in that
 * order of priority. m_feedGeneration lets a reload void answers that are still on their way.
 * Likes change the list first and are rolled back if the server refuses. Detail, publish, author,
 * video and picture pages are pushed through the navigator or the route table, and a detail or
 * publish page that reports a change leads to a reload.
 */
#include "screens/moments/moments_screen.h"

#include "l10n.h"
#include "providers/account_state.h"
#include "screens/moments/moment_actions.h"
#include "screens/moments/moment_card.h"
#include "screens/moments/moment_detail_screen.h"
#include "screens/moments/moment_image_viewer.h"
#include "screens/moments/moment_rules.h"
#include "screens/moments/publish_moment_screen.h"
#include "screens/page/page_frame.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/root/store_access.h"
#include "screens/routes.h"
#include "services/api_service.h"
#include "services/auth_service.h"
#include "services/media_token_service.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/log_categories.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/pull_to_refresh.h"

#include <QEvent>
#include <QHash>
#include <QScrollBar>
#include <QToolButton>

namespace veyra {

namespace {

// A missing or null argument gives nullopt, so a feed built without "userId" behaves as the main
// pane.
std::optional<QString> argument(const QVariantMap &arguments, const char *name)
{
    const QVariant value = arguments.value(QString::fromLatin1(name));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

MomentsScreen::MomentsScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    build();
}

// This form has no parent widget.
MomentsScreen::MomentsScreen(const ScreenContext &context, const QVariantMap &arguments)
    : QWidget(nullptr)
    , m_context(context)
    , m_userId(argument(arguments, "userId"))
    , m_title(argument(arguments, "title"))
{
    build();
}

MomentsScreen::~MomentsScreen() = default;

// The context's clock is used when it is set, else the system clock.
Clock &MomentsScreen::clock() const
{
    return m_context.program->clock ? *m_context.program->clock : Clock::system();
}

// The list, its model and delegate go in first, because the pull-to-refresh wraps the list and the
// frame's content is that wrapper. m_loading starts true, so the first redraw shows the spinner
// until the first load returns.
void MomentsScreen::build()
{
    setObjectName(QStringLiteral("momentsScreen"));
    m_frame = new PageFrame(this, m_title.value_or(L10n::tr(QStringLiteral("n022"))));
    AppBar *bar = m_frame->bar();
    bar->setObjectName(QStringLiteral("momentsBar"));
    // The pane sits under the main screen's own title; a per-author feed is a page with a back
    // arrow.
    if (!m_userId) {
        bar->setLeading(AppBar::Leading::None);
        QToolButton *add = bar->addAction(
            KitIcon::Plus, QStringLiteral("发布"), QStringLiteral("publishButton"));
        connect(add, &QToolButton::clicked, this,
            [this] { startDetached(_publish(), QStringLiteral("_MomentsScreenState._publish")); });
    }

    m_list = new PaintedListView;
    m_list->setObjectName(QStringLiteral("momentList"));
    // The row model is owned by the list and only mirrors m_posts; showRows rebuilds it.
    m_rows = new MomentCardModel(m_list);
    auto *delegate = new MomentCardDelegate(*m_context.media->pictures, m_list);
    delegate->watch(m_rows);
    m_list->setModel(m_rows);
    m_list->setDelegate(delegate);
    // Wheel events on the viewport are watched so that a wheel coming to rest can ask for the next
    // page, just as a released slider does.
    m_list->viewport()->installEventFilter(this);
    connect(m_list->verticalScrollBar(), &QScrollBar::sliderReleased, this,
        &MomentsScreen::scrollEnded);
    connect(m_list, &PaintedListView::rowClicked, this, [this](const QModelIndex &index) {
        // Rows are built one-to-one from m_posts, so the row number indexes m_posts directly. The
        // check covers a click that lands while the list is being replaced.
        if (index.row() < m_posts.size())
            startDetached(_showDetail(m_posts.at(index.row())),
                QStringLiteral("_MomentsScreenState._showDetail"));
    });
    connect(m_list, &PaintedListView::partClicked, this,
        [this](const QModelIndex &index, const RowPart &part) { onPart(index.row(), part); });
    m_pull = new PullToRefresh(m_list);
    m_pull->setObjectName(QStringLiteral("momentsPull"));
    // The refresher keeps only a weak pointer. Once the page is gone it hands back a task that
    // does nothing, so the pull can still await it.
    m_pull->setRefresher([self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            return self->_loadFeed();
        return []() -> QCoro::Task<> { co_return; }();
    });

    m_frame->addLoading(QStringLiteral("loadingSpinner"));
    m_frame->addFailed({ .name = QStringLiteral("momentsError"),
                           .textName = QStringLiteral("errorText"),
                           .textRole = VeyRole::Error,
                           .retryName = QStringLiteral("retryButton"),
                           .retryText = QStringLiteral("重试"),
                           .retryRole = VeyRole::OutlinedButton },
        [this] { startDetached(_loadFeed(), QStringLiteral("_MomentsScreenState._loadFeed")); });
    // The empty state's text and action label are set in redraw, so they follow a language change.
    m_empty = m_frame->addEmpty(KitIcon::Book, QString(), QStringLiteral("momentsEmpty"));
    connect(m_empty, &EmptyState::actionTriggered, this,
        [this] { startDetached(_publish(), QStringLiteral("_MomentsScreenState._publish")); });
    m_frame->addContent(m_pull);

    // followLook calls redraw whenever the look changes, which also renews the title and empty
    // texts.
    followLook(this, &MomentsScreen::redraw);
    redraw();
    startDetached(_loadFeed(), QStringLiteral("_MomentsScreenState._loadFeed"));
}

void MomentsScreen::redraw()
{
    // The main screen names the pane already; a per-author feed names its author.
    m_frame->bar()->setTitle(
        m_userId ? m_title.value_or(L10n::tr(QStringLiteral("n022"))) : QString());
    // The texts are set before the state checks so they are current in whichever state is shown
    // next.
    m_empty->setText(
        L10n::tr(QStringLiteral("n023")) + QLatin1Char('\n') + L10n::tr(QStringLiteral("n024")));
    m_empty->setAction(L10n::tr(QStringLiteral("n029")));
    if (m_loading) {
        m_frame->showLoading();
        return;
    }
    if (m_errorText) {
        m_frame->showFailed(*m_errorText);
        return;
    }
    if (m_posts.isEmpty()) {
        m_frame->showEmpty();
        return;
    }
    // Rows are rebuilt only when the content state is shown. showRows is also called directly
    // where only row contents change.
    showRows();
    m_frame->showContent();
}

void MomentsScreen::showRows()
{
    // With no account store or no signed-in user, no row counts as the user's own.
    const std::optional<UserModel> &me
        = m_context.store->account ? m_context.store->account->currentUser() : std::nullopt;
    // One instant is used for every row, so all the relative times in one rebuild agree.
    const QDateTime now = clock().now();
    QList<MomentRow> rows;
    rows.reserve(m_posts.size());
    QHash<QString, int> seen;
    for (const MomentModel &post : std::as_const(m_posts)) {
        MomentRow row = momentRowOf(post);
        // A post that a later page repeats still needs a key of its own.
        const int repeat = seen[post.id]++;
        row.key = repeat == 0 ? post.id : post.id + QStringLiteral("#%1").arg(repeat);
        row.timeLabel = momentTimeLabel(post.createdAt, now);
        row.own = me && me->id == post.user.id;
        // On one author's feed the author link is turned off for that author's own posts, since it
        // would open the same feed again.
        row.authorAction = !(m_userId && *m_userId == post.user.id);
        rows.append(row);
    }
    m_rows->setRows(rows);
    m_list->setHasMore(m_hasMore);
}

void MomentsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The token is asked for only if none is held and no request is already under way, so repeated
    // shows do not pile up requests.
    if (!m_context.media->addresses->hasToken() && !m_readingToken)
        startDetached(_ensureMediaToken(), QStringLiteral("_MomentsScreenState._ensureMediaToken"));
}

QCoro::Task<> MomentsScreen::_ensureMediaToken()
{
    QPointer self(this);
    // The flag is set before the wait, so a show during the wait does not start a second request.
    // If the page is gone, the flag is left as it is.
    m_readingToken = true;
    MediaTokenService &addresses = *m_context.media->addresses;
    co_await addresses.ensureToken(QStringLiteral("_MomentsScreenState._mediaToken"));
    if (!self)
        co_return;
    m_readingToken = false;
    // Rows may have been painted without pictures while the token was missing, so the viewport
    // repaints once the token is there.
    if (addresses.hasToken())
        m_list->viewport()->update();
}

void MomentsScreen::reloadFailed()
{
    // Only a feed showing its error is reloaded. A load that is running or a feed that is showing
    // posts is left alone.
    if (m_errorText && !m_loading)
        startDetached(_loadFeed(), QStringLiteral("_MomentsScreenState._loadFeed"));
}

QCoro::Task<> MomentsScreen::_loadFeed()
{
    // Creating this guard starts a new generation, which is what makes an older _loadMore drop its
    // page.
    const StillShown shown(this, m_feedGeneration);
    m_loading = true;
    m_errorText.reset();
    // Only page 1 is fetched; m_posts is replaced as a whole on success and left as it was on
    // failure, though the error state hides it.
    m_page = 1;
    redraw();
    std::optional<QString> error;
    try {
        const ApiResponse response = co_await m_context.server->api->getMomentFeed(1, m_userId);
        if (!shown)
            co_return;
        // A failed answer or one without data becomes the error text. A malformed "items" is
        // thrown and comes back as the exception text in the catch below.
        if (!response.isSuccess() || !response.data) {
            error = response.errorOr(QStringLiteral("加载失败"));
        } else {
            QList<MomentModel> posts;
            const Json &data = *response.data;
            const auto items = data.is_object() ? data.find("items") : data.end();
            if (items == data.end() || !items->is_array())
                throw DecodeError(QStringLiteral("\"items\" is not a list"));
            for (const Json &item : *items)
                posts.append(MomentModel::fromJson(item));
            const auto more = data.find("has_more");
            m_posts = posts;
            // A missing or non-boolean "has_more" means no more pages.
            m_hasMore = more != data.end() && more->is_boolean() && more->get<bool>();
            m_page = 1;
        }
    } catch (...) {
        if (!shown)
            co_return;
        error = QStringLiteral("加载出错: ") + exceptionText(std::current_exception());
    }
    m_errorText = error;
    m_loading = false;
    redraw();
    // The list keeps its first shown post in place when rows come in above it; a reload instead
    // shows the feed from the top, where a new post lands.
    if (!error)
        m_list->scrollToTop();
}

QCoro::Task<> MomentsScreen::_loadMore()
{
    // Only one further page is fetched at a time, and none once the server has said there are no
    // more.
    if (m_loadingMore || !m_hasMore)
        co_return;
    QPointer self(this);
    // The generation is read without starting a new one, so this call does not void a reload that
    // is running.
    const quint64 generation = m_feedGeneration.current();
    m_loadingMore = true;
    try {
        const ApiResponse response
            = co_await m_context.server->api->getMomentFeed(m_page + 1, m_userId);
        // When the page is no longer placed, the answer is dropped but the busy flag is still
        // cleared if the object survives.
        if (!self || !StillShown::isStillPlaced(this)) {
            if (self)
                m_loadingMore = false;
            co_return;
        }
        // A page of a feed that a reload has replaced since belongs to no list shown.
        if (generation == m_feedGeneration.current() && response.isSuccess() && response.data) {
            const Json &data = *response.data;
            const auto items = data.is_object() ? data.find("items") : data.end();
            if (items == data.end() || !items->is_array())
                throw DecodeError(QStringLiteral("\"items\" is not a list"));
            QList<MomentModel> posts;
            for (const Json &item : *items)
                posts.append(MomentModel::fromJson(item));
            const auto more = data.find("has_more");
            m_posts.append(posts);
            m_hasMore = more != data.end() && more->is_boolean() && more->get<bool>();
            // m_page counts the pages appended so far and sets the number asked for next.
            m_page += 1;
        }
    } catch (...) {
        // A failing further page is only reported. The shown list stays, and m_hasMore stays true
        // so a later scroll tries again.
        reportError(QStringLiteral("_MomentsScreenState._loadMore"), std::current_exception());
    }
    if (!self)
        co_return;
    m_loadingMore = false;
    redraw();
}

void MomentsScreen::scrollEnded()
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // With a maximum of 5000, a scroll that stops at 4800 or lower down asks for the next page.
    if (bar->value() >= bar->maximum() - kLoadMoreReach)
        startDetached(_loadMore(), QStringLiteral("_MomentsScreenState._loadMore"));
}

bool MomentsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Wheel) {
        // Each wheel turn replaces the timer, so scrollEnded runs once, 150 ms after the last
        // turn. The event itself still goes on to the list.
        m_wheelIdle = clock().singleShot(std::chrono::milliseconds(kWheelIdleMs), [this] {
            m_wheelIdle.reset();
            scrollEnded();
        });
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> MomentsScreen::_toggleLike(int position)
{
    // The position is checked again because the call may come after the list has changed.
    if (position < 0 || position >= m_posts.size())
        co_return;
    QPointer self(this);
    // The post as it was is kept so that a refusal can put it back.
    const MomentModel kept = m_posts.at(position);
    m_posts[position] = withLikeToggled(kept);
    showRows();
    // The flipped state is shown before the request. A true answer means the request failed and
    // the flip must be undone.
    const bool undo = co_await sendMomentLike(
        m_context.server->api, kept.id, QStringLiteral("_MomentsScreenState._toggleLike"));
    if (!self || !undo)
        co_return;
    // A reload may have moved the post meanwhile; then the reload's state stands.
    if (position < m_posts.size() && m_posts.at(position).id == kept.id) {
        m_posts[position] = kept;
        showRows();
    }
}

// The id is read before the confirmation, and every post with that id is removed afterwards,
// repeats from later pages included, so the list's changes in between do not matter.
QCoro::Task<> MomentsScreen::_deleteMoment(int position)
{
    if (position < 0 || position >= m_posts.size())
        co_return;
    const QString id = m_posts.at(position).id;
    QPointer self(this);
    const bool deleted = co_await askAndDeleteMoment(this, m_context.server->api, id);
    if (!self || !deleted)
        co_return;
    m_posts.removeIf([&id](const MomentModel &post) { return post.id == id; });
    redraw();
}

// The detail page's result is true when the post was deleted there. The feed is reloaded after the
// page closes either way, so its likes and comments show up.
QCoro::Task<> MomentsScreen::_showDetail(MomentModel post)
{
    if (!m_context.program->navigator)
        co_return;
    const StillShown shown(this);
    const QVariant result
        = co_await m_context.program->navigator->push(new MomentDetailScreen(m_context, post));
    if (!shown)
        co_return;
    if (result.toBool()) {
        m_posts.removeIf([&post](const MomentModel &shownPost) { return shownPost.id == post.id; });
        redraw();
    }
    co_await _loadFeed();
}

QCoro::Task<> MomentsScreen::_publish()
{
    if (!m_context.program->navigator)
        co_return;
    const StillShown shown(this);
    const QVariant result
        = co_await m_context.program->navigator->push(new PublishMomentScreen(m_context));
    // The feed reloads only when the publish page says a post was made.
    if (shown && result.toBool())
        co_await _loadFeed();
}

void MomentsScreen::onPart(int position, const RowPart &part)
{
    // The same bounds check as in the click handler. The post is copied because the actions below
    // can change m_posts.
    if (position < 0 || position >= m_posts.size())
        return;
    const MomentModel post = m_posts.at(position);
    if (part.kind == RowPart::Kind::Avatar) {
        openAuthor(post);
    } else if (part.id == QLatin1String("like")) {
        startDetached(_toggleLike(position), QStringLiteral("_MomentsScreenState._toggleLike"));
    } else if (part.id == QLatin1String("comment")) {
        startDetached(_showDetail(post), QStringLiteral("_MomentsScreenState._showDetail"));
    } else if (part.id == QLatin1String("video")) {
        pushPage(m_context, Route::MomentVideo,
            { { QStringLiteral("url"), m_context.media->addresses->mediaUrl(post.videoUrl) } });
    } else if (part.id.startsWith(QLatin1String("image:"))) {
        // "image:" is six characters long, so "image:3" opens the viewer at picture 3; a number
        // that does not parse gives 0.
        openPictures(post, part.id.mid(6).toInt());
    } else if (part.id == QLatin1String("more")) {
        const QRect row = m_list->visualRect(m_rows->index(position));
        // The menu opens under the "more" part: the part's rect is relative to its row, and the
        // result is mapped from the viewport into this widget.
        const QPoint at = m_list->viewport()->mapTo(this, row.topLeft() + part.rect.bottomLeft());
        // The coroutine takes a weak pointer and copies of what it needs, since it runs past the
        // menu's wait and the page may close meanwhile.
        auto menu = [](QPointer<MomentsScreen> self, QPoint at, int position,
                        QString id) -> QCoro::Task<> {
            const bool chosen = co_await chooseMomentDelete(self, at);
            // The list may have changed while the menu was open.
            if (self && chosen && position < self->m_posts.size()
                && self->m_posts.at(position).id == id)
                co_await self->_deleteMoment(position);
        };
        startDetached(
            menu(this, at, position, post.id), QStringLiteral("_MomentsScreenState._deleteMoment"));
    }
}

void MomentsScreen::openAuthor(const MomentModel &post)
{
    // On an author's feed, a tap on that author's own avatar does nothing.
    if (m_userId && *m_userId == post.user.id)
        return;
    pushPage(m_context, Route::Moments,
        { { QStringLiteral("userId"), post.user.id },
            { QStringLiteral("title"), momentAuthorName(post.user) } });
}

void MomentsScreen::openPictures(const MomentModel &post, int index)
{
    if (m_context.program->navigator) {
        // The viewer's result is not awaited; the task is held only until this statement ends.
        const QCoro::Task<QVariant> unawaited = m_context.program->navigator->push(
            new MomentImageViewer(m_context, post.images, index));
    }
}

} // namespace veyra
