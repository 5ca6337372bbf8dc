#pragma once

#include "widgets/completion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <vector>

namespace veyra {

class OverlayLayer;

// The page stack of the main window. The top page is shown; the others wait hidden beneath it.
// Above every page lies the overlay layer, which holds dialogs, sheets and the device lock gate.
//
// A page's result is a QVariant; an invalid one means the page closed without a result (backed
// out, or removed by a replacement). A page is deleted once it leaves the stack.
class Navigator : public QWidget
{
    Q_OBJECT

public:
    explicit Navigator(QWidget *parent = nullptr);
    ~Navigator() override;

    // The navigator that holds this place: the nearest one above it, else the root navigator.
    static Navigator *of(const QWidget *place);

    // Shows the page above the current one. The task completes with the page's result once the
    // page has left the stack; the page is shown at once, so a caller that does not want the
    // result may drop the task.
    QCoro::Task<QVariant> push(QWidget *page);
    // Shows the page in place of the current one, which completes with `result`.
    void pushReplacement(QWidget *page, const QVariant &result = {});
    // Shows the page as the only one left; every other page completes without a result, and
    // their dialogs and sheets are dismissed.
    void pushAndRemoveAll(QWidget *page);
    // Closes the top page with `result`. The last page is never popped; answers whether a page was.
    bool pop(const QVariant &result = {});
    // Closes every page above the first, each without a result.
    void popUntilFirst();
    bool canPop() const { return m_routes.size() > 1; }

    QWidget *currentPage() const;
    QList<QWidget *> pages() const;
    // The page of the stack that holds this place, or none.
    QWidget *pageOf(const QWidget *place) const;
    // True for the top page while no dialog or sheet lies above it.
    bool isTopmost(const QWidget *page) const;
    // Puts `replacement` where `page` lies, whatever lies above it; `page` completes without a
    // result. Answers false when `page` is not in the stack.
    bool replace(QWidget *page, QWidget *replacement);

    OverlayLayer *overlay() const { return m_overlay; }

Q_SIGNALS:
    void currentPageChanged(QWidget *page);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Route
    {
        QPointer<QWidget> page;
        const QWidget *key = nullptr; // the page's address, still known while it is being destroyed
        Completion<QVariant> done;
    };

    void insertPage(QWidget *page);
    // Takes the route out of the stack's bookkeeping: its page goes, its dialogs are dismissed.
    void retire(Route route, const QVariant &result);
    // A page deleted by someone else leaves the stack without a result.
    void forget(const QWidget *page);
    void showTop();
    static QCoro::Task<QVariant> resultOf(Completion<QVariant> done);

    std::vector<Route> m_routes;
    OverlayLayer *m_overlay;
    QPointer<QWidget> m_shownPage;
};

// Closes the page with the result when it is the top page of its navigator.
void closePage(QWidget *page, const QVariant &result = {});

} // namespace veyra
