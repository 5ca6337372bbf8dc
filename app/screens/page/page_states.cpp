/*
 * Builds the page body's states as pages of one stack and switches between them. Each add call
 * makes or takes a widget, keeps a pointer to it and appends it to the stack; each show call only
 * makes that widget current, so a page calls a state's add before its show. The failed state keeps
 * its text label apart from the rest, so showFailed can put a new reason in each time without
 * building anything again.
 */
#include "screens/page/page_states.h"

#include "widgets/empty_state.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/spinner.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtMath>

namespace veyra {

PageStates::PageStates(QWidget *parent)
    : QStackedWidget(parent)
{ }

void PageStates::addLoading(const QString &spinnerName)
{
    m_loading = centredSpinnerPage(spinnerName);
    addWidget(m_loading);
}

void PageStates::addFailed(const Failed &failed, std::function<void()> retry)
{
    m_failed = new QWidget;
    // holder is where the failure's parts go: the outer widget itself, or a card inside it when
    // failed.card is set, which then takes the object name in its place.
    QWidget *holder = m_failed;
    if (failed.card) {
        holder = new QFrame;
        VeyTheme::setRole(holder, VeyRole::Card);
        // The card sits at the top of the outer widget with a stretch under it, so it grows only
        // as high as its parts.
        auto *page = new QVBoxLayout(m_failed);
        page->setContentsMargins(0, 0, 0, 0);
        page->addWidget(holder);
        page->addStretch(1);
    }
    holder->setObjectName(failed.name);
    auto *layout = new QVBoxLayout(holder);
    // A card takes its padding from the metrics, rounded up; without one, stretches before and
    // after the parts centre them in the body.
    if (failed.card) {
        const int padding = qCeil(VeyKitMetrics::standard().cardPadding);
        layout->setContentsMargins(padding, padding, padding, padding);
    } else {
        layout->addStretch(1);
    }
    if (failed.icon) {
        auto *mark = new QLabel;
        mark->setObjectName(failed.iconName);
        mark->setAlignment(Qt::AlignCenter);
        // The icon is drawn again and the spacing set again whenever the look changes, sized by
        // failedIcon and tinted in the palette's error colour; the icon is copied into the lambda,
        // so `failed` need not outlive this call.
        LookFollower::follow(mark, [mark, layout, icon = *failed.icon] {
            const KitLook look = KitLook::at(mark);
            const int side = qCeil(look.metrics.failedIcon);
            mark->setPixmap(kitIcon(icon, look.palette().error)
                                .pixmap(QSize(side, side), mark->devicePixelRatioF()));
            layout->setSpacing(qCeil(look.metrics.emptySpacing));
        });
        layout->addWidget(mark);
    }
    if (!failed.title.isEmpty()) {
        auto *title = new QLabel(failed.title);
        title->setObjectName(failed.titleName);
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        VeyTheme::setRole(title, VeyRole::Error);
        layout->addWidget(title);
    }
    m_failedText = new QLabel;
    m_failedText->setObjectName(failed.textName);
    m_failedText->setTextFormat(Qt::PlainText);
    m_failedText->setWordWrap(true);
    m_failedText->setAlignment(Qt::AlignCenter);
    // The reason for something the user asked for may be worth passing on.
    if (!failed.title.isEmpty())
        m_failedText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    VeyTheme::setRole(m_failedText, failed.textRole);
    layout->addWidget(m_failedText);
    // With no retry function no button is made at all, so retryName and retryText are then unused.
    if (retry) {
        auto *button = new QPushButton(failed.retryText);
        button->setObjectName(failed.retryName);
        if (failed.retryRole)
            VeyTheme::setRole(button, *failed.retryRole);
        // The stack is the context of the connection, so retry stops being called once the stack
        // is destroyed.
        connect(button, &QPushButton::clicked, this, std::move(retry));
        layout->addWidget(button, 0, Qt::AlignCenter);
    }
    if (!failed.card)
        layout->addStretch(1);
    addWidget(m_failed);
}

EmptyState *PageStates::addEmpty(KitIcon icon, const QString &text, const QString &objectName)
{
    auto *empty = new EmptyState(icon, text);
    empty->setObjectName(objectName);
    addEmptyView(empty);
    return empty;
}

void PageStates::addEmptyView(QWidget *view)
{
    m_empty = view;
    addWidget(m_empty);
}

void PageStates::addContent(QWidget *content)
{
    m_content = content;
    addWidget(m_content);
}

void PageStates::showLoading()
{
    setCurrentWidget(m_loading);
}

void PageStates::showFailed(const QString &text)
{
    // The label was made by addFailed, so that call must come before this one; each call replaces
    // the previous reason.
    m_failedText->setText(text);
    setCurrentWidget(m_failed);
}

void PageStates::showEmpty()
{
    setCurrentWidget(m_empty);
}

void PageStates::showContent()
{
    setCurrentWidget(m_content);
}

} // namespace veyra
