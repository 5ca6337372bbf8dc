#pragma once

#include "services/api_response.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace veyra {

// The paged loading the console's browsers share: a first page on a reset, further pages on
// demand, each page read from the answer and put after the items held (or, for histories, above
// them). A failed first page becomes the error text; a failed further page keeps the list and
// asks for a notice. A request that gets no answer at all changes nothing, so the flag it set
// stays until a reset, unless the page asks for such a failure to be shown like a refusal.
class AdminPagedLoader : public QObject
{
    Q_OBJECT

public:
    enum class Placement
    {
        Append,
        Prepend, // older pages above the items held
    };
    // Sends the request for a first page (reset) or the next one; the caller reads what it
    // needs (the offset, the cursor) from items().
    using Request = std::function<QCoro::Task<ApiResponse>(bool reset)>;
    // The page's items in the answer's data.
    using Reader = std::function<QList<Json>(const Json &data)>;
    // An item's identity; items whose identity is already held are not taken twice.
    using Identity = std::function<QString(const Json &item)>;

    // Answers are applied only while `page` is still shown.
    AdminPagedLoader(QWidget *page, int pageSize, Placement placement, Request request,
        Reader reader, Identity identity = {});

    QCoro::Task<> load(bool reset = false);
    // A request without an answer ends its load with "网络错误：" and the reason, shown as a
    // refused one would be.
    void setNoAnswerShown(bool shown) { m_noAnswerShown = shown; }

    const QList<Json> &items() const { return m_items; }
    bool isLoading() const { return m_loading; }
    bool isLoadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    const std::optional<QString> &error() const { return m_error; }
    int pageSize() const { return m_pageSize; }

Q_SIGNALS:
    void changed();
    void noticeRequested(const QString &text);

private:
    QList<Json> merged(const QList<Json> &page, bool reset) const;
    void fail(bool reset, const QString &text);

    QPointer<QWidget> m_page;
    int m_pageSize;
    Placement m_placement;
    Request m_request;
    Reader m_reader;
    Identity m_identity;
    QList<Json> m_items;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_hasMore = false;
    bool m_noAnswerShown = false;
    std::optional<QString> m_error;
};

} // namespace veyra
