/*
 * Runs the media trace screen: an address field and a query button above a painted list, inside a
 * page frame that switches among its loading, failed, empty and content views. The query button,
 * the refresh action and Enter in the field all call _query, which trims the address and starts
 * run as a detached coroutine. run sets the loading flag, awaits the server and stores either the
 * answer map or the failure text. showState alone turns m_loading, m_error, m_queried and m_result
 * into what the frame shows, so each change of that state ends by calling it. A non-empty
 * "initialMediaUrl" argument starts a query during construction.
 */
#include "screens/admin/admin_media_traces_screen.h"

#include "screens/admin/admin_paged_list.h"
#include "screens/admin/admin_rules.h"
#include "screens/admin/admin_values.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "screens/root/server_access.h"
#include "services/api_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "utils/err.h"
#include "widgets/app_bar.h"
#include "widgets/character_limit.h"
#include "widgets/empty_state.h"
#include "widgets/kit_icons.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/notice_host.h"
#include "widgets/wrapped_line_field.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>

namespace veyra {

namespace {

// An address wraps in the query row up to this many lines; past them it scrolls.
constexpr int kUrlLines = 3;

} // namespace

AdminMediaTracesScreen::AdminMediaTracesScreen(
    const ScreenContext &context, const QVariantMap &arguments, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , _urlCtrl(newAddressField())
    , m_queryButton(new QPushButton(QStringLiteral("查询")))
    , m_frame(new PageFrame(this, QStringLiteral("图片溯源")))
    , m_model(new ConsoleRowModel(this))
    , m_list(new PaintedListView)
{
    setObjectName(QStringLiteral("adminMediaTracesScreen"));
    m_refresh = m_frame->bar()->addAction(
        KitIcon::Refresh, QStringLiteral("刷新"), QStringLiteral("refreshButton"));

    _urlCtrl->setObjectName(QStringLiteral("traceUrl"));
    _urlCtrl->setText(arguments.value(QStringLiteral("initialMediaUrl")).toString());
    _urlCtrl->setPlaceholderText(QStringLiteral("输入图片 media_url"));
    // The icon is set inside the callback handed to LookFollower rather than once here, so it can
    // be set again from the field's current look.
    LookFollower::follow(_urlCtrl, [this] {
        _urlCtrl->setLeadingIcon(kitIcon(KitIcon::Link, IconRole::Secondary, _urlCtrl));
    });
    m_queryButton->setObjectName(QStringLiteral("traceQueryButton"));
    VeyTheme::setRole(m_queryButton, VeyRole::OutlinedButton);

    auto *delegate = new ConsoleRowDelegate(this);
    delegate->watch(m_model);
    m_list->setObjectName(QStringLiteral("adminList"));
    m_list->setModel(m_model);
    m_list->setDelegate(delegate);

    auto *queryStrip = new QWidget;
    auto *queryRow = new QHBoxLayout(queryStrip);
    const int gap = int(VeyKitMetrics::standard().compactGap);
    queryRow->setContentsMargins(gap, gap, gap, gap);
    queryRow->setSpacing(gap);
    queryRow->addWidget(_urlCtrl, 1);
    queryRow->addWidget(m_queryButton);
    m_frame->addHead(queryStrip);
    m_frame->addLoading(QStringLiteral("adminLoading"));
    // Retry from the failed view queries whatever the field holds at that moment, not the address
    // that failed.
    m_frame->addFailed(adminLoadFailed(), [this] { _query(); });
    // m_empty is kept so that showState can switch this view's text and icon between the prompt
    // before any query and the message that nothing was found.
    m_empty = m_frame->addEmpty(KitIcon::GlobeSearch, QStringLiteral("输入媒体 URL 后查询引用记录"),
        QStringLiteral("adminEmptyState"));
    m_frame->addContent(m_list);

    connect(m_refresh, &QToolButton::clicked, this, &AdminMediaTracesScreen::_query);
    connect(m_queryButton, &QPushButton::clicked, this, &AdminMediaTracesScreen::_query);
    connect(_urlCtrl, &WrappedLineField::returnPressed, this, &AdminMediaTracesScreen::_query);
    // Nothing is loading yet and m_queried is false, so this shows the prompt; a query started
    // just below replaces it with the spinner.
    showState();
    if (!_urlCtrl->text().trimmed().isEmpty())
        _query();
}

WrappedLineField *AdminMediaTracesScreen::newAddressField()
{
    // A field limited to kWrittenTextLimit characters that puts a space where a line break is
    // pasted and wraps to at most kUrlLines (3) lines.
    return new WrappedLineField(kWrittenTextLimit, u' ', kUrlLines);
}

void AdminMediaTracesScreen::reloadFailed()
{
    // Only a query that failed and is not running again is repeated; a page with a result, or one
    // never queried, is left alone.
    if (m_error && !m_loading)
        _query();
}

void AdminMediaTracesScreen::_query()
{
    const QString url = _urlCtrl->text().trimmed();
    // A blank or whitespace-only address only posts a notice, and only when a NoticeHost is found
    // for this widget; the shown state, including an earlier result, stays as it was.
    if (url.isEmpty()) {
        if (NoticeHost *notices = NoticeHost::of(this))
            notices->showNotice(QStringLiteral("请输入媒体 URL"));
        return;
    }
    // run takes the address by value, so the coroutine keeps its own copy after _query returns.
    startDetached(run(url), QStringLiteral("AdminMediaTracesScreen._query"));
}

QCoro::Task<> AdminMediaTracesScreen::run(QString url)
{
    // Setting the flag and clearing the old error before the await makes showState disable both
    // query controls and show the spinner at once.
    m_loading = true;
    m_error.reset();
    showState();
    // Enter can start a query while one runs; only the newest one's answer is shown.
    const StillShown shown(this, m_queries);
    QCoro::Task<ApiResponse> request = m_context.server->api->adminGetImageTraces(url);
    const ServerOutcome outcome = co_await serverOutcome(std::move(request),
        { .place = QStringLiteral("AdminMediaTracesScreen.run"),
            .failure = QStringLiteral("查询失败（HTTP %1）") });
    // When shown is false the answer is dropped before any member is touched, m_loading included.
    if (!shown)
        co_return;
    m_loading = false;
    if (outcome.answer) {
        // A success without data is read as null Json; m_queried makes the empty view say that
        // nothing was found instead of prompting.
        m_result = adminMap(outcome.answer->data.value_or(Json()));
        m_queried = true;
    } else {
        // m_result and m_queried keep the previous query's values here, but showState checks
        // m_error before them, so the failed view is shown.
        m_error = outcome.failure;
    }
    showState();
}

void AdminMediaTracesScreen::showState()
{
    m_queryButton->setEnabled(!m_loading);
    m_refresh->setEnabled(!m_loading);
    if (m_loading) {
        m_frame->showLoading();
        return;
    }
    if (m_error) {
        m_frame->showFailed(*m_error);
        return;
    }
    if (!m_queried) {
        m_empty->setText(QStringLiteral("输入媒体 URL 后查询引用记录"));
        m_empty->setIcon(KitIcon::GlobeSearch);
        m_frame->showEmpty();
        return;
    }
    // Checks run in order: loading, error, never queried, no traces, then content. With no traces
    // the model is cleared, so rows of an earlier address do not stay behind the empty view.
    if (adminMapList(m_result.value("traces", Json())).isEmpty()) {
        m_model->setRows({});
        m_empty->setText(QStringLiteral("未找到该媒体的引用记录"));
        m_empty->setIcon(KitIcon::SearchOff);
        m_frame->showEmpty();
        return;
    }
    // The rows are a header, then for each trace its heading and its context lines.
    m_model->setRows(adminTraceRows(m_result));
    m_frame->showContent();
}

} // namespace veyra
