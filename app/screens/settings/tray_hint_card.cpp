/*
 * Shows an icon beside a fixed hint about where the tray icon went, with an error line under it
 * that appears only while the tray service reports a start error. The constructor lays out the
 * parts and ties redraw to the tray's initErrorChanged signal and to look changes, so the icon and
 * error line are worked out again after either changes. showsFailure is the one test that both
 * redraw and outside callers use. The tray is held through a QPointer, so a tray destroyed later
 * reads as no tray and the card falls back to the hint alone.
 */
#include "screens/settings/tray_hint_card.h"

#include "desktop/tray_service.h"
#include "theme/kit_metrics.h"
#include "theme/theme.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace veyra {

TrayHintCard::TrayHintCard(TrayService *tray, QWidget *parent)
    : QFrame(parent)
    , m_tray(tray)
    , m_icon(new QLabel)
    , m_hint(new QLabel(
          QStringLiteral("Veyra已最小化到托盘，看不到图标请点任务栏 ^ 展开并把它拖到任务栏")))
    , m_failure(new QLabel)
{
    const VeyKitMetrics &metrics = VeyKitMetrics::standard();
    setObjectName(QStringLiteral("trayHintCard"));
    VeyTheme::setRole(this, VeyRole::SectionCard);
    m_icon->setObjectName(QStringLiteral("trayHintIcon"));
    m_hint->setObjectName(QStringLiteral("trayHintText"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setWordWrap(true);
    VeyTheme::setRole(m_hint, VeyRole::Secondary);
    m_failure->setObjectName(QStringLiteral("trayFailureText"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    VeyTheme::setRole(m_failure, VeyRole::Error);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(m_hint);
    texts->addWidget(m_failure);
    auto *layout = new QHBoxLayout(this);
    const int padding = int(metrics.settingsRowPadding);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(padding);
    layout->addWidget(m_icon, 0, Qt::AlignTop);
    layout->addLayout(texts, 1);

    // Without a tray there is no signal to follow, and the card keeps its hint-only state.
    if (m_tray)
        connect(m_tray, &TrayService::initErrorChanged, this, &TrayHintCard::redraw);
    LookFollower::follow(this, [this] { redraw(); });
}

bool TrayHintCard::showsFailure() const
{
    return m_tray && m_tray->initError().has_value();
}

void TrayHintCard::redraw()
{
    const bool failed = showsFailure();
    const int side = int(VeyKitMetrics::standard().settingsRowIcon);
    const QIcon icon = failed ? kitIcon(KitIcon::Error, IconRole::Danger, this)
                              : kitIcon(KitIcon::Info, IconRole::Accent, this);
    // The pixmap is made at the widget's device pixel ratio, so the icon of the metric side stays
    // sharp on high-density screens.
    m_icon->setPixmap(icon.pixmap(QSize(side, side), devicePixelRatioF()));
    // The dereference holds because failed is true only when m_tray is non-null and its initError
    // has a value.
    m_failure->setText(
        failed ? QStringLiteral("托盘图标创建失败：") + *m_tray->initError() : QString());
    m_failure->setVisible(failed);
}

} // namespace veyra
