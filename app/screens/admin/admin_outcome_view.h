#pragma once

#include "screens/page/page_states.h"
#include "services/api_response.h"
#include "utils/json.h"
#include "widgets/kit_icons.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace veyra {

class AdminResultCard;
class PageFrame;

// What lies under a console form, one at a time: a spinner while the request runs, what failed
// and why, the card of the server's answer, or the empty view before anything was sent.
class AdminOutcomeView : public PageStates
{
    Q_OBJECT

public:
    AdminOutcomeView(const QString &failureTitle, std::function<void()> onRetry,
        const QString &resultTitle, const QString &emptyMessage, KitIcon emptyIcon,
        QWidget *parent = nullptr);

    AdminResultCard *resultCard() const { return m_result; }
    bool isBusy() const { return m_busyRunning; }

    // Awaits the request with the spinner shown, then shows why when it failed (serverOutcome's
    // texts). Answers the data of a success, which the caller shows through
    // resultCard() and showContent(); none after a failure or when the view went away meanwhile.
    QCoro::Task<std::optional<Json>> run(QCoro::Task<ApiResponse> request, QString failurePattern);

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    bool m_busyRunning = false;
    AdminResultCard *m_result;
};

// A frameless scroll area over a column with the page's gap around it, `spacing` between its items.
QScrollArea *adminScrollingColumn(QVBoxLayout *&column, int spacing);

// The search field and filters of a console list page, in a strip under its bar.
QWidget *adminFilterStrip(const QList<QWidget *> &filters);

// The body of a console form page: the cards and the outcome under them in one column that
// scrolls.
void adminLayOutFormPage(
    PageFrame *frame, const QList<QWidget *> &cards, AdminOutcomeView *outcome);

} // namespace veyra
