/*
 * Builds a full-window page with a back button at the top left above one content widget. The
 * button pops the page from its navigator. applyLook, which is handed to followLook, takes the
 * arrow colour, the icon size and the painted background from the kit look.
 */
#include "screens/page/media_page.h"

#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/look_follower.h"
#include "widgets/navigator.h"

#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

MediaPage::MediaPage(QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton)
    , m_layout(new QVBoxLayout(this))
{
    m_back->setObjectName(QStringLiteral("mediaPageBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_back, 0, Qt::AlignLeft | Qt::AlignTop);
    connect(m_back, &QToolButton::clicked, this, [this] {
        // The click does nothing when the page sits under no navigator.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    followLook(this, &MediaPage::applyLook);
}

void MediaPage::setContent(QWidget *content)
{
    // Stretch 1 gives the content all the height below the button. Each call stacks another widget
    // under the one before.
    m_layout->addWidget(content, 1);
}

void MediaPage::applyLook()
{
    const KitLook look = KitLook::at(this);
    m_back->setIcon(kitIcon(KitIcon::Back, QColor::fromRgba(look.metrics.mediaPageControl)));
    // The icon side uses the list icon metric, scaled by the look.
    const int side = look.scaled(look.metrics.listIcon);
    m_back->setIconSize(QSize(side, side));
}

void MediaPage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(KitLook::at(this).metrics.mediaPageGround));
}

} // namespace veyra
