/*
 * Runs the paged requests behind console lists and holds the items, flags and error that
 * AdminPagedList reads. load(true) starts from the first page and load(false) fetches the next;
 * each emits changed when it starts and again when its answer or failure is applied. An answer
 * goes through serverOutcome, then the reader, then merged, which drops items whose identity is
 * already held and puts the rest after or before them. Failures go through fail, which chooses
 * between the error text and a notice.
 */
#include "screens/admin/admin_paged_loader.h"

#include "screens/page/server_step.h"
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
    // A reset runs even while another load is in flight.
    if (reset) {
        m_loading = true;
        m_error.reset();
    } else {
        // A further page is skipped while one is loading, or after a page that came back short.
        if (m_loadingMore || !m_hasMore)
            co_return;
        m_loadingMore = true;
    }
    Q_EMIT changed();

    QPointer<AdminPagedLoader> self(this);
    const StillShown shown(m_page);
    ServerStep step;
    // With a reset, a destroyed loader or no items held, the text is the first-page one, else the
    // further-page one; a status of 503 fills %1 with "503".
    step.failureOf = [self, reset](int status) {
        const bool firstPage = reset || !self || self->m_items.isEmpty();
        return (firstPage ? QStringLiteral("加载失败（HTTP %1）")
                          : QStringLiteral("加载更多失败（HTTP %1）"))
            .arg(status);
    };
    step.log = [](const std::optional<ApiResponse> &refusal, const QString &text) {
        if (!refusal)
            qCInfo(lcUi) << "console page load got no answer:" << text;
    };
    const ServerOutcome outcome = co_await serverOutcome(m_request(reset), std::move(step));
    // Nothing is applied when the loader was destroyed or its page is no longer shown.
    if (!self || !shown)
        co_return;
    // Unless the page shows it, an unanswered request tells nothing, so nothing changes; the
    // refresh stays at hand.
    if (outcome.unreached && !m_noAnswerShown)
        co_return;
    if (!outcome.answer) {
        fail(reset, outcome.failure);
        co_return;
    }

    const std::optional<Json> &data = outcome.answer->data;
    // An answer without data counts as an empty page.
    const QList<Json> page = data ? m_reader(*data) : QList<Json>();
    const qsizetype before = m_items.size();
    m_items = merged(page, reset);
    // With a page size of 20, a page of 20 items expects more and a page of 19 ends the list.
    m_hasMore = page.size() >= m_pageSize;
    // A full page that brought nothing new would be asked for again and again.
    if (!reset && m_items.size() == before)
        m_hasMore = false;
    m_loading = false;
    m_loadingMore = false;
    m_error.reset();
    Q_EMIT changed();
}

void AdminPagedLoader::fail(bool reset, const QString &text)
{
    m_loading = false;
    m_loadingMore = false;
    // A further page that fails while items are held keeps them and asks for a notice instead of
    // setting the error.
    if (reset || m_items.isEmpty())
        m_error = text;
    else
        Q_EMIT noticeRequested(text);
    Q_EMIT changed();
}

QList<Json> AdminPagedLoader::merged(const QList<Json> &page, bool reset) const
{
    const QList<Json> held = reset ? QList<Json>() : m_items;
    QList<Json> fresh;
    // Example: held ids {a, b} and a page with ids {b, c, c, ""} give {c, ""}. Duplicates within
    // the page are dropped too, since each new id joins seen, but items with an empty id are
    // always kept. Without an identity, the whole page is taken.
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
