/*
 * Keeps a stack of routes, each a page and a completion that the code awaiting its push() waits
 * on; the last route's page is the one shown, sized to the navigator and stacked under the overlay
 * layer. Changes to the stack follow one order: the new page is inserted hidden, the route list is
 * edited, showTop() swaps the visible page, and only then are the removed routes retired, their
 * pages deleted later and their completions resumed from the event loop. A page deleted from
 * elsewhere reaches forget() through its destroyed signal and leaves the stack the same way.
 */
#include "widgets/navigator.h"

#include "utils/app_navigator.h"
#include "widgets/inherit_look.h"
#include "widgets/overlay_layer.h"
#include "widgets/still_shown.h"

#include <algorithm>

namespace veyra {

Navigator::Navigator(QWidget *parent)
    : QWidget(parent)
    , m_overlay(new OverlayLayer(this))
{
    setObjectName(QStringLiteral("navigator"));
}

// Every route still on the stack completes without a result. Each child's connections back to this
// are cut, so the destroyed handler set in insertPage cannot call forget() on a navigator already
// torn down.
Navigator::~Navigator()
{
    appNavigatorKey().detach(this);
    // The awaiting coroutines resume from the event loop, not inside this destructor.
    for (const Route &route : m_routes)
        route.done.completeLater(QVariant());
    // The pages, and those retired but not yet deleted, go with the QWidget part of this object,
    // when the rest of it is already gone.
    for (QObject *child : children())
        disconnect(child, nullptr, this, nullptr);
}

// The walk starts at place itself, so a navigator passed in answers itself; a null place goes
// straight to the root navigator.
Navigator *Navigator::of(const QWidget *place)
{
    for (const QWidget *w = place; w; w = w->parentWidget()) {
        if (auto *navigator = qobject_cast<Navigator *>(const_cast<QWidget *>(w)))
            return navigator;
    }
    return appNavigatorKey().currentState();
}

QCoro::Task<QVariant> Navigator::push(QWidget *page)
{
    insertPage(page);
    m_routes.push_back(Route { page, page, {} });
    // The completion is copied out before showTop(), whose currentPageChanged handlers may change
    // the stack, so the task waits on this route's completion whatever lies on top afterwards.
    Completion<QVariant> done = m_routes.back().done;
    showTop();
    return resultOf(done);
}

QCoro::Task<QVariant> Navigator::resultOf(Completion<QVariant> done)
{
    co_return co_await done;
}

void Navigator::pushReplacement(QWidget *page, const QVariant &result)
{
    // With no page to replace, this is an ordinary push whose result nobody waits for; the page
    // still shows at once.
    if (m_routes.empty()) {
        const QCoro::Task<QVariant> unawaited = push(page);
        return;
    }
    // The old route is taken out before showTop(), so the new page is found on top and the old one
    // is hidden before retire() deletes it.
    Route old = m_routes.back();
    m_routes.pop_back();
    insertPage(page);
    m_routes.push_back(Route { page, page, {} });
    showTop();
    retire(old, result);
}

void Navigator::pushAndRemoveAll(QWidget *page)
{
    // The routes are swapped out whole, so showTop() sees only the new page and hides the old top
    // before any old page is retired.
    std::vector<Route> old;
    old.swap(m_routes);
    insertPage(page);
    m_routes.push_back(Route { page, page, {} });
    showTop();
    // Top down, as if each had been popped in turn.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        retire(*it, QVariant());
}

bool Navigator::pop(const QVariant &result)
{
    // canPop() is false with one page or none, so an empty stack answers false too.
    if (!canPop())
        return false;
    Route old = m_routes.back();
    m_routes.pop_back();
    showTop();
    retire(old, result);
    return true;
}

void Navigator::popUntilFirst()
{
    // Each pop() closes the top page without a result and answers false once one page is left;
    // with three pages it pops twice.
    while (pop()) { }
}

QWidget *Navigator::currentPage() const
{
    return m_routes.empty() ? nullptr : m_routes.back().page.data();
}

QList<QWidget *> Navigator::pages() const
{
    QList<QWidget *> result;
    for (const Route &route : m_routes)
        result.append(route.page);
    return result;
}

QWidget *Navigator::pageOf(const QWidget *place) const
{
    // Walks up from place itself, stopping at the navigator, and answers the first ancestor that
    // is a page of the stack: a button on page B gives B, a widget of the overlay layer gives
    // none.
    for (const QWidget *w = place; w && w != this; w = w->parentWidget()) {
        for (const Route &route : m_routes) {
            if (route.page == w)
                return route.page;
        }
    }
    return nullptr;
}

bool Navigator::isTopmost(const QWidget *page) const
{
    return page && page == currentPage() && m_overlay->isEmpty();
}

bool Navigator::replace(QWidget *page, QWidget *replacement)
{
    const auto it = std::find_if(
        m_routes.begin(), m_routes.end(), [page](const Route &r) { return r.page == page; });
    if (!page || it == m_routes.end())
        return false;
    Route old = *it;
    // The replacement takes the old route's place, so pages above it stay; when it is not the top,
    // showTop() changes nothing and it stays hidden as insertPage left it.
    insertPage(replacement);
    *it = Route { replacement, replacement, {} };
    showTop();
    retire(old, QVariant());
    return true;
}

void Navigator::insertPage(QWidget *page)
{
    // The lambda keeps the raw address, which forget() matches against each route's key.
    connect(page, &QObject::destroyed, this, [this, page] { forget(page); });
    page->setParent(this);
    inheritLookFromParent(page);
    page->setGeometry(rect());
    // Hidden until showTop() picks it, and under the overlay layer so dialogs and sheets stay
    // above every page.
    page->hide();
    page->stackUnder(m_overlay);
}

void Navigator::retire(Route route, const QVariant &result)
{
    // A page already deleted leaves only its completion to settle; otherwise its connections to
    // this are cut, so its later deletion does not reach forget().
    if (route.page) {
        disconnect(route.page, nullptr, this, nullptr);
        m_overlay->dismissOwnedBy(route.page);
        route.page->hide();
        route.page->deleteLater();
    }
    // The awaiting code resumes from the event loop, once the stack is whole again: a page
    // removed by pushAndRemoveAll must not resume while the others are still being retired.
    route.done.completeLater(result);
}

void Navigator::forget(const QWidget *page)
{
    const auto it = std::find_if(
        m_routes.begin(), m_routes.end(), [page](const Route &r) { return r.key == page; });
    if (it == m_routes.end())
        return;
    // The completion is copied before erase() destroys its route.
    const Completion<QVariant> done = it->done;
    m_routes.erase(it);
    m_overlay->dismissOwnedBy(page);
    showTop();
    done.completeLater(QVariant());
}

void Navigator::showTop()
{
    QWidget *top = currentPage();
    // Nothing is hidden, shown or signalled while the top page is unchanged, so a replace()
    // beneath the top is silent.
    if (top == m_shownPage)
        return;
    if (m_shownPage)
        m_shownPage->hide();
    m_shownPage = top;
    if (top) {
        top->setGeometry(rect());
        top->show();
        // Focus goes to the page only while no overlay lies above it.
        if (m_overlay->isEmpty())
            top->setFocus();
    }
    Q_EMIT currentPageChanged(top);
}

void Navigator::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every page, hidden or not, and the overlay layer follow the navigator's size.
    for (const Route &route : m_routes) {
        if (route.page)
            route.page->setGeometry(rect());
    }
    m_overlay->setGeometry(rect());
}

bool StillShown::isStillPlaced(const QWidget *screen)
{
    const QWidget *child = screen;
    // Walks up from screen, keeping the widget one step below. The first overlay layer or
    // navigator met decides: under a layer, that child must still be one of its overlays; under a
    // navigator, the screen must lie in one of its pages. A screen under neither counts as placed.
    for (const QWidget *w = screen->parentWidget(); w; child = w, w = w->parentWidget()) {
        if (const auto *layer = qobject_cast<const OverlayLayer *>(w))
            return layer->overlays().contains(const_cast<QWidget *>(child));
        if (const auto *navigator = qobject_cast<const Navigator *>(w))
            return navigator->pageOf(screen) != nullptr;
    }
    return true;
}

void closePage(QWidget *page, const QVariant &result)
{
    Navigator *navigator = Navigator::of(page);
    // A page that is not on top, or that has no navigator, is left open.
    if (navigator && navigator->currentPage() == page)
        navigator->pop(result);
}

} // namespace veyra
