#pragma once

#include "widgets/kit_icons.h"

#include <QStackedWidget>

#include <functional>

namespace veyra {

class AdminEmptyState;
class AdminFailureCard;
class AdminResultCard;

// What lies under a console form, one at a time: a spinner while the request runs, the failure
// card, the card of the server's answer, or the empty view before anything was sent.
class AdminOutcomeView : public QStackedWidget
{
    Q_OBJECT

public:
    AdminOutcomeView(const QString &failureTitle, std::function<void()> onRetry,
        const QString &resultTitle, const QString &emptyMessage, KitIcon emptyIcon,
        QWidget *parent = nullptr);

    AdminResultCard *resultCard() const { return m_result; }

    void showBusy();
    void showFailure(const QString &text);
    void showResult();
    void showEmpty();

private:
    QWidget *m_busy;
    AdminFailureCard *m_failure;
    AdminResultCard *m_result;
    AdminEmptyState *m_empty;
};

// The layout of a console form page: the bar, then the cards and the outcome under them in one
// column that scrolls.
void adminLayOutFormPage(
    QWidget *page, QWidget *bar, const QList<QWidget *> &cards, AdminOutcomeView *outcome);

} // namespace veyra
