/*
 * Typing, chip presses and the date picker all lead to _runSearch. It reads the trimmed text, the
 * chosen Filter and the optional day range, asks the API for one chat's messages, and keeps at
 * most kLimit hits in m_results. The flags it sets (m_loading, m_error and m_searched) decide in
 * render which of the body's three pages shows: the list, the spinner or a note. Each new search,
 * and each input cut down to one character, moves m_searches on, so an answer that arrives after
 * that is dropped. Chip checks are always redrawn from m_filter and m_range, never from the press
 * itself.
 */
#include "screens/chat/chat_search_screen.h"

#include "l10n.h"
#include "models/content_preview.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "screens/root/server_access.h"
#include "screens/search/search_hit_list.h"
#include "services/api_service.h"
#include "theme/theme.h"
#include "utils/clock.h"
#include "utils/err.h"
#include "utils/exception_text.h"
#include "utils/olvane_time.h"
#include "utils/redact.h"
#include "widgets/app_bar.h"
#include "widgets/controls/chip_scroller.h"
#include "widgets/kit_icons.h"
#include "widgets/list/painted_list_view.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"
#include "widgets/plain_label.h"
#include "widgets/search_field.h"
#include "widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

namespace {

// Index of the date chip. It comes right after the four filter chips, whose indexes equal the
// Filter values, and showChips lays the chips out in that order.
constexpr int kDateChip = 4;

} // namespace

ChatSearchScreen::ChatSearchScreen(const ScreenContext &context, const QVariantMap &arguments)
    : m_context(context)
    , m_chatId(arguments.value(QStringLiteral("chatId")).toString())
    , m_titleArgument(arguments.value(QStringLiteral("title")).toString())
    , m_bar(new AppBar(QString(), AppBar::Leading::Back))
    , m_field(new SearchField)
    , m_chips(new ChipScroller(ChipScroller::Mode::MultipleChoice))
    , m_clearDates(new QToolButton)
    , m_body(new QStackedWidget)
    , m_message(centredNote(QStringLiteral("chatSearchMessage")))
    , m_model(new SearchHitModel(this))
    , m_list(searchHitView(m_model, *context.media->pictures, QStringLiteral("chatSearchResults")))
    , m_debounce(*context.program->clock, kDebounce)
{
    setObjectName(QStringLiteral("chatSearchScreen"));
    VeyTheme::setRole(this, VeyRole::Page);
    m_bar->setObjectName(QStringLiteral("chatSearchBar"));
    m_field->setObjectName(QStringLiteral("chatSearchField"));
    // Focusing the screen puts the caret straight into the search text.
    setFocusProxy(m_field->editor());
    m_chips->setObjectName(QStringLiteral("chatSearchChips"));
    m_clearDates->setObjectName(QStringLiteral("chatSearchClearDates"));
    m_clearDates->setAutoRaise(true);
    m_clearDates->setCursor(Qt::PointingHandCursor);

    // The pages are added in the order list, spinner, note, and render switches to the spinner by
    // its index 1.
    auto *spinnerPage = centredSpinnerPage(QStringLiteral("chatSearchSpinner"));
    m_body->addWidget(m_list);
    m_body->addWidget(spinnerPage);
    m_body->addWidget(m_message);

    auto *top = new QWidget;
    auto *topLayout = new QVBoxLayout(top);
    auto *chipRow = new QHBoxLayout;
    chipRow->addWidget(m_chips, 1);
    chipRow->addWidget(m_clearDates);
    topLayout->addWidget(m_field);
    topLayout->addLayout(chipRow);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_bar);
    layout->addWidget(top);
    layout->addWidget(m_body, 1);

    connect(m_bar, &AppBar::backRequested, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    connect(m_field, &SearchField::textChanged, this, &ChatSearchScreen::_onQueryChanged);
    // Cursor moves go to the same handler as text changes, so each move restarts the debounce wait
    // just as typing does.
    connect(m_field->editor(), &QLineEdit::cursorPositionChanged, this,
        &ChatSearchScreen::_onQueryChanged);
    connect(m_field, &SearchField::submitted, this,
        [this] { startDetached(_runSearch(), QStringLiteral("ChatSearchScreen._runSearch")); });
    connect(m_chips, &ChipScroller::chipPressed, this, [this](int index) {
        // A press toggles the chip; which chips are selected follows the state.
        updateChipStates();
        // Index 4 opens the picker. Indexes 0 to 3 become Filter values through the cast.
        if (index == kDateChip)
            startDetached(_pickDateRange(), QStringLiteral("ChatSearchScreen._pickDateRange"));
        else
            chooseFilter(Filter(index));
    });
    connect(m_clearDates, &QToolButton::clicked, this, [this] {
        // Clearing the range rebuilds the chips so the date chip's label goes back to its no-range
        // text, then searches again without the days.
        m_range.reset();
        showChips();
        startDetached(_runSearch(), QStringLiteral("ChatSearchScreen._runSearch"));
    });
    // Any hit closes the screen.
    connect(m_list, &PaintedListView::rowClicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    // The first callback fetches the clear button's icon again; the second rewrites every
    // translated text.
    LookFollower::follow(
        this, [this] { m_clearDates->setIcon(kitIcon(KitIcon::Close, IconRole::Secondary, this)); },
        [this] { retranslate(); });
    showChips();
    // With nothing searched yet, render leaves the empty list showing.
    render();
}

ChatSearchScreen::~ChatSearchScreen()
{
    // The field reports its last cursor move while it is being taken down.
    disconnect(m_field->editor(), nullptr, this, nullptr);
    // Both senders are cut off before the members are destroyed, so that late cursor report cannot
    // reach _onQueryChanged. Cancelling the debounce drops any search it still has waiting.
    disconnect(m_field, nullptr, this, nullptr);
    m_debounce.cancel();
}

void ChatSearchScreen::retranslate()
{
    // An empty title argument falls back to the translated default title.
    m_bar->setTitle(m_titleArgument.isEmpty() ? L10n::tr(QStringLiteral("search_chat_history"))
                                              : m_titleArgument);
    m_field->setHint(L10n::tr(QStringLiteral("n032")));
    m_clearDates->setToolTip(QStringLiteral("清除日期"));
    render();
}

QString ChatSearchScreen::query() const
{
    // Leading and trailing spaces never count, so " a " has length 1.
    return m_field->text().trimmed();
}

void ChatSearchScreen::showChips()
{
    // The labels come in Filter order, then the date chip, whose label follows m_range.
    m_chips->setChips({ QStringLiteral("全部"), QStringLiteral("图片与视频"),
        QStringLiteral("文件"), QStringLiteral("链接"), dateLabel(m_range) });
    updateChipStates();
}

void ChatSearchScreen::updateChipStates()
{
    // Exactly one of the first four chips ends up checked, the one for m_filter. The date chip and
    // the clear button follow whether a range is set.
    for (int chip = 0; chip < kDateChip; ++chip)
        m_chips->setChecked(chip, chip == int(m_filter));
    m_chips->setChecked(kDateChip, m_range.has_value());
    m_clearDates->setVisible(m_range.has_value());
}

void ChatSearchScreen::chooseFilter(Filter filter)
{
    // Choosing the filter that is already set still runs a new search.
    m_filter = filter;
    updateChipStates();
    startDetached(_runSearch(), QStringLiteral("ChatSearchScreen._runSearch"));
}

void ChatSearchScreen::setRange(std::optional<DateRange> range)
{
    // Passing no range clears the days. Either way the chips are rebuilt and a search runs.
    m_range = range;
    showChips();
    startDetached(_runSearch(), QStringLiteral("ChatSearchScreen._runSearch"));
}

void ChatSearchScreen::_onQueryChanged()
{
    m_debounce.cancel();
    // A single character clears everything and stops here without searching. Two or more
    // characters, and an emptied field, wait for the debounce and let _runSearch decide.
    if (query().size() == 1) {
        m_results.clear();
        m_error.reset();
        m_searched = false;
        m_loading = false;
        // An answer still under way is for an input that is gone.
        m_searches.next();
        render();
        return;
    }
    m_debounce.call(
        [this] { startDetached(_runSearch(), QStringLiteral("ChatSearchScreen._runSearch")); });
}

DateRange ChatSearchScreen::selectableDays(QDate today)
{
    // Example: in any year Y the picker runs from 1 January of Y − 5 up to today.
    return DateRange { QDate(today.year() - 5, 1, 1), today };
}

QCoro::Task<> ChatSearchScreen::_pickDateRange()
{
    // The screen may be closed while the picker is open. The check after the await keeps setRange
    // off a deleted or no longer placed screen.
    const QPointer<ChatSearchScreen> self(this);
    const DateRange days = selectableDays(m_context.program->clock->now().date());
    const std::optional<DateRange> picked
        = co_await DateRangePicker::pick(this, days.start, days.end, m_range);
    if (!self || !StillShown::isStillPlaced(this))
        co_return;
    setRange(picked);
}

QString ChatSearchScreen::isoLocal(const QDateTime &time)
{
    // Local wall time with no offset; midnight, for example, ends in T00:00:00.000.
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

MessageSearchFilters ChatSearchScreen::filtersOf(
    const QString &chatId, Filter filter, const std::optional<DateRange> &range)
{
    MessageSearchFilters filters;
    filters.chatId = chatId;
    // The server is asked for at most kLimit hits, and _runSearch also cuts any longer answer at
    // kLimit.
    filters.limit = kLimit;
    switch (filter) {
    case Filter::All:
        break;
    case Filter::Media:
        filters.type = QStringLiteral("image_video");
        break;
    case Filter::File:
        filters.type = QStringLiteral("file");
        break;
    case Filter::Link:
        filters.type = QStringLiteral("link");
        break;
    }
    if (range) {
        // Whole days: the first day from 00:00:00 and the last day until 23:59:59, both in local
        // time.
        filters.dateFrom = isoLocal(QDateTime(range->start, QTime(0, 0, 0)));
        filters.dateTo = isoLocal(QDateTime(range->end, QTime(23, 59, 59)));
    }
    return filters;
}

QString ChatSearchScreen::dateLabel(const std::optional<DateRange> &range)
{
    if (!range)
        return QStringLiteral("日期");
    // Month and day only, with the year dropped. A one-day range shows the same pair twice.
    return QStringLiteral("%1月%2日 - %3月%4日")
        .arg(range->start.month())
        .arg(range->start.day())
        .arg(range->end.month())
        .arg(range->end.day());
}

QCoro::Task<> ChatSearchScreen::_runSearch()
{
    const QString q = query();
    // A kind filter or a range makes a search worth running even with no text at all.
    const bool filtering = m_filter != Filter::All || m_range.has_value();
    // Example: "a" with All and no range ends here with the length message and m_searched true. ""
    // ends with no message and m_searched false, so render shows the empty list rather than the
    // no-result note.
    if (q.size() < kMinQueryLength && !filtering) {
        // Moving on the generation drops any search still in flight.
        m_searches.next();
        m_results.clear();
        m_loading = false;
        m_error.reset();
        if (!q.isEmpty())
            m_error = QStringLiteral("搜索关键词至少 2 个字符");
        m_searched = !q.isEmpty();
        render();
        co_return;
    }
    ApiService *api = m_context.server->api;
    // Taken before the spinner shows and before the await, so this answer can be told apart from a
    // later search's.
    const StillShown shown(this, m_searches);
    m_loading = true;
    m_error.reset();
    m_searched = true;
    render();

    const MessageSearchFilters filters = filtersOf(m_chatId, m_filter, m_range);
    std::optional<ApiResponse> response;
    QString failure;
    try {
        response = co_await api->searchMessages(q, filters);
    } catch (const std::exception &error) {
        // Only std::exception types are caught. URL queries are redacted from the text before it
        // can reach the screen.
        failure = redactUrlQueries(exceptionText(error));
    }
    // When shown reports false, the answer is dropped and none of the state changes.
    if (!shown)
        co_return;
    m_loading = false;
    m_results.clear();
    if (!response) {
        m_error = QStringLiteral("网络错误：") + failure;
    } else if (!response->isSuccess() || !response->data || !response->data->is_array()) {
        // A refusal without words of its own (an empty body) still says what happened.
        const bool explained
            = !response->isSuccess() && response->error && !response->error->isEmpty();
        m_error = explained ? *response->error : QStringLiteral("搜索失败");
    } else {
        for (const Json &hit : *response->data) {
            if (m_results.size() == kLimit)
                break;
            // Items that are not objects become empty objects, so row i in render always stands
            // for the i-th item of the answer.
            m_results.append(hit.is_object() ? hit : Json::object());
        }
    }
    render();
}

void ChatSearchScreen::render()
{
    QList<SearchHitRow> rows;
    // Rows are rebuilt from m_results on every call, even while the spinner or a note covers the
    // list.
    for (int i = 0; i < m_results.size(); ++i) {
        const MessageModel message = messageOfHit(m_results.at(i));
        SearchHitRow row;
        // Keys go by position, so the same key can mean a different hit after a new search.
        row.key = QStringLiteral("hit:%1").arg(i);
        row.kind = SearchHitRow::Kind::Message;
        row.title = contentPreview(message.contentType, message.content, PreviewPlace::ChatSearch);
        row.subtitle = olvaneTimeLabel(message.createdAt, *m_context.program->clock);
        row.hit = i;
        rows.append(row);
    }
    m_model->setRows(rows);
    // Order of precedence: loading, then an error, then a search that found nothing, else the
    // list.
    if (m_loading) {
        m_body->setCurrentIndex(1);
    } else if (m_error) {
        m_message->setText(*m_error);
        m_body->setCurrentWidget(m_message);
    } else if (m_searched && m_results.isEmpty()) {
        m_message->setText(L10n::tr(QStringLiteral("n040")));
        m_body->setCurrentWidget(m_message);
    } else {
        m_body->setCurrentWidget(m_list);
    }
}

} // namespace veyra
