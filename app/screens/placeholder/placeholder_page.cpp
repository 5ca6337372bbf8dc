/*
 * Lays out a bar with the page's name over an empty state that repeats it, and pops the navigator
 * when the bar's back arrow is pressed.
 */
#include "screens/placeholder/placeholder_page.h"

#include "theme/theme.h"
#include "widgets/app_bar.h"
#include "widgets/empty_state.h"
#include "widgets/navigator.h"

#include <QVBoxLayout>

namespace veyra {

PlaceholderPage::PlaceholderPage(const ScreenContext &context, const QString &name, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_name(name)
{
    setObjectName(QStringLiteral("placeholderPage"));
    VeyTheme::setRole(this, VeyRole::Page);
    auto *bar = new AppBar(name, AppBar::Leading::Back);
    auto *empty = new EmptyState(KitIcon::ChatBubble, name);
    empty->setObjectName(QStringLiteral("placeholderText"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    // The stretch factor of 1 gives the empty state all the height under the bar.
    layout->addWidget(empty, 1);

    connect(bar, &AppBar::backRequested, this, [this] {
        // A context without a navigator leaves the back arrow doing nothing.
        if (m_context.navigator)
            m_context.navigator->pop();
    });
}

} // namespace veyra
