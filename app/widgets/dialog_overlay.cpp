/*
 * Builds a centred dialog panel from a title row, a scrolling body and a button row in one
 * vertical layout, and hands the frame to ModalOverlay through setPanel. panelGeometry sizes the
 * panel from the theme's margin and width cap and the height the layout wants at that width.
 * Layout requests from the frame or the body queue a new placement, so the panel follows its
 * content as parts appear or go. applyTheme sets spacings and the title font and activates the
 * layout before the base class applies its own theme.
 */
#include "widgets/dialog_overlay.h"

#include "theme/theme.h"
#include "widgets/fit_scroll_area.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace veyra {

DialogOverlay::DialogOverlay(QWidget *parent)
    : ModalOverlay(parent)
    , m_frame(new QFrame)
    , m_titleRow(new QHBoxLayout)
    , m_title(new QLabel)
    , m_body(new QVBoxLayout)
    , m_buttons(new QHBoxLayout)
    , m_layout(new QVBoxLayout(m_frame))
{
    m_frame->setObjectName(QStringLiteral("dialogPanel"));
    VeyTheme::setRole(m_frame, VeyRole::Dialog);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    // Hidden until setTitle gives it text, so an untitled dialog takes no title space.
    m_title->hide();
    m_titleRow->setContentsMargins(0, 0, 0, 0);
    m_titleRow->addWidget(m_title, 1);
    m_body->setContentsMargins(0, 0, 0, 0);
    // The body scrolls when the window is too low for the whole dialog.
    m_bodyWidget = new QWidget;
    m_bodyWidget->setObjectName(QStringLiteral("dialogBody"));
    m_bodyWidget->setLayout(m_body);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    // The stretch comes first: addButton appends after it, which gathers buttons at the right, and
    // addLeadingButton inserts at 0, in front of it, which sets that button alone at the left.
    m_buttons->addStretch();
    m_layout->addLayout(m_titleRow);
    m_layout->addWidget(new FitScrollArea(m_bodyWidget), 1);
    m_layout->addLayout(m_buttons);
    setPanel(m_frame);
    // The panel is placed by hand, not by a parent layout: it follows what its content asks for
    // when a part of it appears or goes.
    m_frame->installEventFilter(this);
    m_bodyWidget->installEventFilter(this);
}

void DialogOverlay::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
}

QPushButton *DialogOverlay::addButton(
    const QString &text, ButtonKind kind, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    // Off, so a button does not become the default one just by taking focus.
    button->setAutoDefault(false);
    if (kind == ButtonKind::Text)
        VeyTheme::setRole(button, VeyRole::TextButton);
    else if (kind == ButtonKind::Danger)
        VeyTheme::setRole(button, VeyRole::DangerButton);
    m_buttons->addWidget(button);
    return button;
}

QPushButton *DialogOverlay::addLeadingButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    VeyTheme::setRole(button, VeyRole::TextButton);
    m_buttons->insertWidget(0, button);
    return button;
}

bool DialogOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && (watched == m_frame || watched == m_bodyWidget))
        QMetaObject::invokeMethod(this, &DialogOverlay::placePanel, Qt::QueuedConnection);
    return DialogOverlay::ModalOverlay::eventFilter(watched, event);
}

QRect DialogOverlay::panelGeometry() const
{
    // Only asks: the layouts were invalidated by whatever changed. Invalidating them here would
    // post another layout request, which places the panel again, for as long as the dialog is open.
    const VeyOverlayTheme &o = VeyTheme::of(this)->overlay;
    const int margin = int(std::lround(o.dialogMargin));
    const int width
        = std::max(0, std::min(int(std::lround(o.dialogMaxWidth)), this->width() - 2 * margin));
    // A wrapping title makes the height depend on the width, so the height for the chosen width is
    // asked for when the layout offers it.
    const int wanted = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width)
                                                     : m_layout->totalSizeHint().height();
    // Capped to the overlay less its margins; the scrolling body then takes up what does not fit.
    const int height = std::max(0, std::min(wanted, this->height() - 2 * margin));
    // Centred: an 800 by 600 overlay with a 352 by 300 panel places it at (224, 150).
    return QRect((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void DialogOverlay::applyTheme()
{
    const auto theme = VeyTheme::of(this);
    const VeyOverlayTheme &o = theme->overlay;
    m_layout->setContentsMargins(o.dialogPadding);
    m_layout->setSpacing(int(std::lround(o.dialogSpacing)));
    m_titleRow->setSpacing(int(std::lround(o.dialogSpacing / 2)));
    m_body->setSpacing(int(std::lround(o.dialogSpacing)));
    m_buttons->setSpacing(int(std::lround(o.dialogSpacing / 2)));
    m_title->setFont(theme->textTheme.titleLarge.font(VeyTheme::textScaleAt(this)));
    // Activated before the base class's applyTheme, so geometry computed after it reads the new
    // spacings and font.
    m_layout->activate();
    ModalOverlay::applyTheme();
}

} // namespace veyra
