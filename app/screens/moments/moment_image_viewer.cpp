/*
 * Shows a post's pictures full screen: a bar with a white back arrow over a PicturePager, on a
 * black background painted by paintEvent. The constructor turns each url into a full media address
 * with buildMediaUrl and starts the pager at the given index, clamped into the list.
 */
#include "screens/moments/moment_image_viewer.h"

#include "config.h"
#include "screens/root/media_image_access.h"
#include "screens/root/program_services.h"
#include "widgets/controls/picture_pager.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/navigator.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace veyra {

MomentImageViewer::MomentImageViewer(
    const ScreenContext &context, const QStringList &urls, int index, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_pager(new PicturePager(*context.media->pictures))
{
    setObjectName(QStringLiteral("momentImageViewer"));
    const VeyKitMetrics &m = VeyKitMetrics::standard();
    // The viewer is black in either theme, its back arrow white.
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("viewerBack"));
    back->setAutoRaise(true);
    back->setIcon(kitIcon(KitIcon::Back, Qt::white));
    back->setIconSize(QSize(int(m.appBarIcon), int(m.appBarIcon)));
    back->setToolTip(QStringLiteral("返回"));
    // Back pops the navigator, and does nothing when the program has none.
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_context.program->navigator)
            m_context.program->navigator->pop();
    });
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("viewerBar"));
    bar->setFixedHeight(int(m.appBarHeight));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(int(m.appBarPadding), 0, int(m.appBarPadding), 0);
    barLayout->addWidget(back);
    barLayout->addStretch(1);

    QStringList absolute;
    for (const QString &url : urls)
        absolute.append(buildMediaUrl(url));
    // The clamp keeps the start inside the list: with 3 urls, 7 becomes 2 and -1 becomes 0; an
    // empty list gives 0.
    m_pager->setUrls(absolute, std::clamp(index, 0, std::max(0, int(urls.size()) - 1)));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_pager, 1);
}

void MomentImageViewer::paintEvent(QPaintEvent *)
{
    // Filled black whatever the theme, behind both the bar and the pager.
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace veyra
