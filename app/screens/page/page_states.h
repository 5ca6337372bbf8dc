#pragma once

#include "theme/theme.h"
#include "widgets/kit_icons.h"

#include <QStackedWidget>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace veyra {

class EmptyState;

// A page's body that shows one state at a time — loading, failed (a text, and a retry where the
// page can ask again), empty, or the content. A page adds the states it has, once each, and names
// their parts for its tests. The page frame is one; a part of a page that loads on its own under
// a form or a strip uses one as well, so every failure and empty view looks alike.
class PageStates : public QStackedWidget
{
    Q_OBJECT

public:
    struct Failed
    {
        QString name;
        QString textName;
        VeyRole textRole = VeyRole::Secondary;
        // A failure the page cannot fetch again shows no retry.
        QString retryName {};
        QString retryText {};
        // The retry button's look; none: the plain button's.
        std::optional<VeyRole> retryRole {};
        // What failed, over the reason in the error look, where the reason alone does not say.
        QString title {};
        QString titleName {};
        // A mark above it all, in the error colour.
        std::optional<KitIcon> icon {};
        QString iconName {};
        // In a card at the top, as high as its parts, where the outcome of a form stands (`name`
        // is the card's); otherwise in the middle of the body.
        bool card = false;
    };

    explicit PageStates(QWidget *parent = nullptr);

    void addLoading(const QString &spinnerName);
    void addFailed(const Failed &failed, std::function<void()> retry = {});
    EmptyState *addEmpty(KitIcon icon, const QString &text, const QString &objectName);
    // An empty state of the page's own making, where the kit's icon and text are not all it says.
    void addEmptyView(QWidget *view);
    void addContent(QWidget *content);

    void showLoading();
    void showFailed(const QString &text);
    void showEmpty();
    void showContent();

private:
    QWidget *m_loading = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_failedText = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace veyra
