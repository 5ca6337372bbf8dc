#pragma once

#include "models/message_model.h"
#include "screens/screen_context.h"
#include "utils/json.h"
#include "widgets/controls/date_range_picker.h"
#include "widgets/debouncer.h"
#include "widgets/still_shown.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace veyra {

class AppBar;
class ChipScroller;
class PaintedListView;
class SearchField;
class SearchHitModel;
struct MessageSearchFilters;

// Searches the messages of one conversation on the server by words, by kind and by a range of
// days, and shows up to 50 hits. A hit closes the page.
class ChatSearchScreen : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDebounce { 300 };
    static constexpr int kLimit = 50;
    static constexpr int kMinQueryLength = 2;

    enum class Filter
    {
        All,
        Media,
        File,
        Link,
    };

    // The arguments "chatId" and "title".
    ChatSearchScreen(const ScreenContext &context, const QVariantMap &arguments);
    ~ChatSearchScreen() override;

    // What one search asks the server for, besides the text.
    static MessageSearchFilters filtersOf(
        const QString &chatId, Filter filter, const std::optional<DateRange> &range);
    // The local time as the server takes it: milliseconds, no zone.
    static QString isoLocal(const QDateTime &time);
    // The date chip's text.
    static QString dateLabel(const std::optional<DateRange> &range);

    // The first and last day the date picker offers.
    static DateRange selectableDays(QDate today);

    Filter filter() const { return m_filter; }
    const std::optional<DateRange> &range() const { return m_range; }
    void setRange(std::optional<DateRange> range);

private:
    void _onQueryChanged();
    QCoro::Task<> _runSearch();
    QCoro::Task<> _pickDateRange();
    void chooseFilter(Filter filter);
    void render();
    // Rebuilds the chips, the date chip's text included; never from a chip's own press.
    void showChips();
    void updateChipStates();
    void retranslate();
    QString query() const;

    ScreenContext m_context;
    QString m_chatId;
    QString m_titleArgument;
    AppBar *m_bar;
    SearchField *m_field;
    ChipScroller *m_chips;
    QToolButton *m_clearDates;
    QStackedWidget *m_body;
    QLabel *m_message;
    SearchHitModel *m_model;
    PaintedListView *m_list;
    Debouncer m_debounce;
    RequestGeneration m_searches;

    QList<Json> m_results;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_searched = false;
    Filter m_filter = Filter::All;
    std::optional<DateRange> m_range;
};

} // namespace veyra
