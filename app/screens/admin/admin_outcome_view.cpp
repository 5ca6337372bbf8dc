/*
 * Builds the state stack shown under console forms, plus the layout helpers those form pages use.
 * AdminOutcomeView starts on its empty view; run shows the spinner through setBusy, awaits the
 * request, and either shows the failure or hands the answer's data back to the caller, which fills
 * resultCard() and calls showContent. busyChanged is emitted when a run starts and again when it
 * ends, unless the view was destroyed meanwhile. The free functions build a scrolling column, a
 * filter strip, and a form page that stacks cards above the outcome view.
 */
#include "screens/admin/admin_outcome_view.h"

#include "screens/admin/admin_result_card.h"
#include "screens/page/page_frame.h"
#include "screens/page/server_step.h"
#include "theme/kit_metrics.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace veyra {

namespace {

// The card at the top of its page, as high as its content.
QWidget *atTop(QWidget *card)
{
    // The stretch after the card takes the leftover height, so the card keeps its natural height
    // at the top instead of filling the page.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card);
    layout->addStretch(1);
    return page;
}

} // namespace

AdminOutcomeView::AdminOutcomeView(const QString &failureTitle, std::function<void()> onRetry,
    const QString &resultTitle, const QString &emptyMessage, KitIcon emptyIcon, QWidget *parent)
    : PageStates(parent)
    , m_result(new AdminResultCard(resultTitle))
{
    setObjectName(QStringLiteral("adminOutcome"));
    addLoading(QStringLiteral("adminLoading"));
    // The failure view is a card with a title, an error icon and a retry button that calls
    // onRetry.
    addFailed({ .name = QStringLiteral("adminFailureCard"),
                  .textName = QStringLiteral("adminFailureText"),
                  .retryName = QStringLiteral("adminFailureRetry"),
                  .retryText = QStringLiteral("重试"),
                  .retryRole = VeyRole::OutlinedButton,
                  .title = failureTitle,
                  .titleName = QStringLiteral("adminFailureTitle"),
                  .icon = KitIcon::Error,
                  .iconName = QStringLiteral("adminFailureIcon"),
                  .card = true },
        std::move(onRetry));
    addContent(atTop(m_result));
    addEmpty(emptyIcon, emptyMessage, QStringLiteral("adminEmptyState"));
    showEmpty();
}

QCoro::Task<std::optional<Json>> AdminOutcomeView::run(
    QCoro::Task<ApiResponse> request, QString failurePattern)
{
    // The QPointer tells whether the view was destroyed during the await; if so, the coroutine
    // returns nullopt without touching any member.
    QPointer<AdminOutcomeView> self(this);
    setBusy(true);
    const ServerOutcome outcome = co_await serverOutcome(std::move(request),
        { .place = QStringLiteral("AdminOutcomeView.run"), .failure = failurePattern });
    if (!self)
        co_return std::nullopt;
    // setBusy(false) only clears the flag and emits; it does not leave the spinner, so after a
    // success the spinner stays until the caller shows content.
    setBusy(false);
    if (!outcome.answer) {
        showFailed(outcome.failure);
        co_return std::nullopt;
    }
    // A success without data yields an engaged optional holding null Json, unlike the nullopt of a
    // failure or a destroyed view.
    co_return outcome.answer->data.value_or(Json());
}

void AdminOutcomeView::setBusy(bool busy)
{
    m_busyRunning = busy;
    if (busy)
        showLoading();
    Q_EMIT busyChanged(busy);
}

// column is an out-parameter: it receives the inner layout, to which the caller adds its items.
QScrollArea *adminScrollingColumn(QVBoxLayout *&column, int spacing)
{
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget;
    column = new QVBoxLayout(inner);
    const int gap = int(VeyKitMetrics::standard().pageGap);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(spacing);
    scroll->setWidget(inner);
    return scroll;
}

QWidget *adminFilterStrip(const QList<QWidget *> &filters)
{
    auto *strip = new QWidget;
    auto *column = new QVBoxLayout(strip);
    const int gap = int(VeyKitMetrics::standard().compactGap);
    column->setContentsMargins(gap, gap, gap, gap);
    column->setSpacing(gap);
    for (QWidget *filter : filters)
        column->addWidget(filter);
    return strip;
}

void adminLayOutFormPage(PageFrame *frame, const QList<QWidget *> &cards, AdminOutcomeView *outcome)
{
    QVBoxLayout *column = nullptr;
    QScrollArea *scroll = adminScrollingColumn(column, int(VeyKitMetrics::standard().pageGap));
    scroll->setObjectName(QStringLiteral("adminFormScroll"));
    for (QWidget *card : cards)
        column->addWidget(card);
    // Stretch factor 1 gives the outcome view all height the cards leave.
    column->addWidget(outcome, 1);
    frame->addContent(scroll);
}

} // namespace veyra
