#include "screens/admin/admin_paged_loader.h"

#include "services/api_exception.h"
#include "utils/log_categories.h"
#include "widgets/still_shown.h"

#include <QSet>

namespace veyra {

AdminPagedLoader::AdminPagedLoader(QWidget *page, int pageSize, Placement placement,
    Request request, Reader reader, Identity identity)
    : QObject(page)
    , m_page(page)
    , m_pageSize(pageSize)
    , m_placement(placement)
    , m_request(std::move(request))
    , m_reader(std::move(reader))
    , m_identity(std::move(identity))
{ }

QCoro::Task<> AdminPagedLoader::load(bool reset)
{
    if (reset) {
        m_loading = true;
        m_error.reset();
    } else {
        if (m_loadingMore || !m_hasMore)
            co_return;
        m_loadingMore = true;
    }
    Q_EMIT changed();

    QPointer<AdminPagedLoader> self(this);
    const StillShown shown(m_page);
    ApiResponse response;
    std::optional<QString> noAnswer;
    try {
        response = co_await m_request(reset);
    } catch (const ApiException &error) {
        qCInfo(lcUi) << "console page load got no answer:" << error.text();
        noAnswer = error.text();
    }
    if (!self || !shown)
        co_return;
    if (noAnswer) {
        // Unless the page shows it, nothing is known, so nothing changes; the refresh stays at
        // hand.
        if (m_noAnswerShown) {
            const QString text = QStringLiteral("网络错误：") + *noAnswer;
            fail(reset, text, text);
        }
        co_return;
    }

    if (!response.isSuccess()) {
        const QString status = QString::number(response.statusCode);
        fail(reset, response.errorOr(QStringLiteral("加载失败（HTTP %1）").arg(status)),
            response.errorOr(QStringLiteral("加载更多失败（HTTP %1）").arg(status)));
        co_return;
    }

    const QList<Json> page = response.data ? m_reader(*response.data) : QList<Json>();
    const qsizetype before = m_items.size();
    m_items = merged(page, reset);
    m_hasMore = page.size() >= m_pageSize;
    // A full page that brought nothing new would be asked for again and again.
    if (!reset && m_items.size() == before)
        m_hasMore = false;
    m_loading = false;
    m_loadingMore = false;
    m_error.reset();
    Q_EMIT changed();
}

void AdminPagedLoader::fail(
    bool reset, const QString &firstPageText, const QString &furtherPageText)
{
    m_loading = false;
    m_loadingMore = false;
    if (reset || m_items.isEmpty())
        m_error = firstPageText;
    else
        Q_EMIT noticeRequested(furtherPageText);
    Q_EMIT changed();
}

QList<Json> AdminPagedLoader::merged(const QList<Json> &page, bool reset) const
{
    const QList<Json> held = reset ? QList<Json>() : m_items;
    QList<Json> fresh;
    if (m_identity) {
        QSet<QString> seen;
        for (const Json &item : held)
            seen.insert(m_identity(item));
        for (const Json &item : page) {
            const QString id = m_identity(item);
            if (id.isEmpty() || !seen.contains(id)) {
                seen.insert(id);
                fresh.append(item);
            }
        }
    } else {
        fresh = page;
    }
    return m_placement == Placement::Prepend ? fresh + held : held + fresh;
}

} // namespace veyra
