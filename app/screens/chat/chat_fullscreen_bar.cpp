/*
 * Builds the full-screen bar as a row of back button, stretching title label and exit button, and
 * forwards the two button clicks as backRequested and exitRequested. The full title is kept aside,
 * and the label shows it elided to the label's current width, redone on every setTitle, resize and
 * look change, with the whole title as the tooltip. Icons and tooltips are set through
 * LookFollower, so they follow changes of look and language.
 */
#include "screens/chat/chat_fullscreen_bar.h"

#include "l10n.h"
#include "theme/theme.h"
#include "utils/text_cut.h"
#include "widgets/kit_icons.h"
#include "widgets/look_follower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace veyra {

ChatFullscreenBar::ChatFullscreenBar(QWidget *parent)
    : QWidget(parent)
    , m_back(new QToolButton)
    , m_title(new QLabel)
    , m_exit(new QToolButton)
{
    setObjectName(QStringLiteral("chatFullscreenBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_back->setObjectName(QStringLiteral("chatFullscreenBack"));
    m_exit->setObjectName(QStringLiteral("chatFullscreenExit"));
    m_title->setObjectName(QStringLiteral("chatFullscreenTitle"));
    m_title->setTextFormat(Qt::PlainText);
    // The ignored horizontal policy lets the layout shrink the label below its text's width, so
    // eliding decides what fits instead of the label widening the bar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    VeyTheme::setRole(m_title, VeyRole::Title);
    for (QToolButton *button : { m_back, m_exit }) {
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
    }
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 2, 8, 3);
    row->addWidget(m_back);
    row->addWidget(m_title, 1);
    row->addWidget(m_exit);
    connect(m_back, &QToolButton::clicked, this, &ChatFullscreenBar::backRequested);
    connect(m_exit, &QToolButton::clicked, this, &ChatFullscreenBar::exitRequested);
    LookFollower::follow(
        this, [this] { applyLook(); }, [this] { retranslate(); });
}

void ChatFullscreenBar::setTitle(const QString &title)
{
    // oneLine flattens the title before it is stored, so the label never wraps and the tooltip
    // shows the same single line.
    m_fullTitle = oneLine(title);
    elideTitle();
}

void ChatFullscreenBar::setColors(const QColor &panel, const QColor &border)
{
    m_panel = panel;
    m_border = border;
    update();
}

void ChatFullscreenBar::setCanGoBack(bool canGoBack)
{
    m_back->setVisible(canGoBack);
}

void ChatFullscreenBar::retranslate()
{
    m_back->setToolTip(L10n::tr(QStringLiteral("back")));
    m_exit->setToolTip(L10n::tr(QStringLiteral("exit_fullscreen")));
}

void ChatFullscreenBar::applyLook()
{
    m_back->setIcon(kitIcon(KitIcon::Back, IconRole::Normal, this));
    m_exit->setIcon(kitIcon(KitIcon::ExitFullScreen, IconRole::Normal, this));
    // Font and metrics may change with the look, so the title is elided again against them.
    elideTitle();
}

void ChatFullscreenBar::elideTitle()
{
    // std::max keeps a negative width, possible before the label is laid out, from reaching
    // elidedText.
    m_title->setText(m_title->fontMetrics().elidedText(
        m_fullTitle, Qt::ElideRight, std::max(0, m_title->width())));
    m_title->setToolTip(m_fullTitle);
}

void ChatFullscreenBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideTitle();
}

void ChatFullscreenBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor panel = m_panel;
    // Alpha 235 of 255 is forced whatever alpha was passed in, keeping the panel nearly opaque;
    // the 1 px bottom line keeps the border colour's own alpha.
    panel.setAlpha(235);
    painter.fillRect(rect(), panel);
    painter.fillRect(QRect(0, height() - 1, width(), 1), m_border);
}

} // namespace veyra
