/*
 * Builds a search box from a line editor, a trailing tool button and a spinner, all placed by hand
 * over a box the widget paints itself. Text changes, Enter and button clicks are passed on as the
 * widget's own signals. The editor's focus changes reach an event filter, so the painted focus
 * ring follows them. applyLook(), handed to followLook(), restyles the children and then calls
 * layoutChildren(). setBusy() and setTrailingButton() swap the spinner and the button and lay out
 * again; the two are never shown together.
 */
#include "widgets/search_field.h"

#include "theme/theme_style_sheet.h"
#include "widgets/kit_icons.h"
#include "widgets/kit_look.h"
#include "widgets/line_field.h"
#include "widgets/look_follower.h"
#include "widgets/spinner.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QtMath>

namespace veyra {

SearchField::SearchField(const QString &hint, QWidget *parent)
    : QWidget(parent)
    , m_editor(new LineField(kQueryLimit, this))
    , m_trailing(new QToolButton(this))
    , m_spinner(new Spinner(this))
{
    setObjectName(QStringLiteral("searchField"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::IBeamCursor);
    m_editor->setObjectName(QStringLiteral("searchEditor"));
    m_editor->setPlaceholderText(hint);
    m_editor->setFrame(false);
    m_trailing->setObjectName(QStringLiteral("searchTrailing"));
    m_trailing->setCursor(Qt::PointingHandCursor);
    m_trailing->hide();
    m_spinner->setDiameter(VeyKitMetrics::standard().spinnerSmall);
    m_spinner->hide();
    // Focus given to the field goes on to the editor, so setFocus() and tab order reach the text.
    setFocusProxy(m_editor);
    // The box draws the focus ring, so it repaints when the editor gains or loses focus.
    m_editor->installEventFilter(this);
    connect(m_editor, &QLineEdit::textChanged, this, &SearchField::textChanged);
    connect(
        m_editor, &QLineEdit::returnPressed, this, [this] { Q_EMIT submitted(m_editor->text()); });
    connect(m_trailing, &QToolButton::clicked, this, &SearchField::trailingClicked);
    followLook(this, &SearchField::applyLook);
}

QString SearchField::text() const
{
    return m_editor->text();
}

void SearchField::setText(const QString &text)
{
    m_editor->setText(text);
}

void SearchField::setHint(const QString &hint)
{
    m_editor->setPlaceholderText(hint);
}

void SearchField::setTrailingButton(const QString &text)
{
    m_trailing->setText(text);
    // The button stays hidden while busy, because the spinner takes its place. setBusy(false)
    // shows it again if its text is not empty.
    m_trailing->setVisible(!text.isEmpty() && !isBusy());
    layoutChildren();
}

void SearchField::setBusy(bool busy)
{
    m_spinner->setVisible(busy);
    m_trailing->setVisible(!busy && !m_trailing->text().isEmpty());
    layoutChildren();
}

bool SearchField::isBusy() const
{
    // This tests the spinner's own hidden flag rather than isVisible(), so the answer is right
    // even before the field itself is shown.
    return !m_spinner->isHidden();
}

QSize SearchField::sizeHint() const
{
    const KitLook look = KitLook::at(this);
    // The default width is six box heights; the vertical size policy is Fixed, so the height stays
    // at the themed one.
    return QSize(
        look.scaled(look.metrics.searchHeight * 6), look.scaled(look.metrics.searchHeight));
}

void SearchField::paintEvent(QPaintEvent *)
{
    const KitLook look = KitLook::at(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focused border is at least one pixel wide, so a theme width below 1 still shows a ring.
    painter.setPen(m_editor->hasFocus() ? QPen(look.theme->input.focusedBorderColor,
                       qMax(1.0, look.theme->input.focusedBorderWidth))
                                        : Qt::NoPen);
    painter.setBrush(look.theme->input.fillColor);
    // The box is inset by half a pixel, so a one-pixel pen lands on whole pixels and is not
    // clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the height, so a large theme radius gives a pill rather than an
    // overdrawn shape.
    const double radius = qMin(look.metrics.searchRadius, box.height() / 2);
    painter.drawRoundedRect(box, radius, radius);
    const double icon = look.metrics.searchIcon;
    // The icon is centred vertically at the left padding; layoutChildren() starts the editor to
    // the right of it.
    paintKitIcon(painter, KitIcon::Search,
        QRectF(look.metrics.searchPadding, (height() - icon) / 2, icon, icon),
        look.theme->input.prefixIconColor);
}

void SearchField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void SearchField::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // A press on the padding or the icon still focuses the editor.
    m_editor->setFocus(Qt::MouseFocusReason);
}

bool SearchField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    // The event is not consumed, so the editor still handles its own focus.
    return QWidget::eventFilter(watched, event);
}

void SearchField::applyLook()
{
    const KitLook look = KitLook::at(this);
    const QString accent = VeyThemeStyleSheet::color(look.palette().primary);
    // The box is painted here; the editor and the button lie on it without a frame of their own.
    // The editor's text colour comes from its palette: one in the style sheet would also make
    // the hint a faded copy of it.
    setStyleSheet(
        QStringLiteral("QLineEdit#searchEditor { background: transparent; border: none; "
                       "padding: 0; }"
                       "QToolButton#searchTrailing { background: transparent; border: none; "
                       "color: %1; }")
            .arg(accent));
    QPalette palette = m_editor->palette();
    palette.setColor(QPalette::Text, look.palette().text);
    palette.setColor(QPalette::PlaceholderText, look.theme->input.hintStyle.color);
    m_editor->setPalette(palette);
    m_editor->setFont(look.font(look.theme->textTheme.bodyMedium));
    m_trailing->setFont(look.font(look.theme->textTheme.labelLarge, 600));
    // New fonts can change the button's width, so the size hint and layout are refreshed.
    updateGeometry();
    layoutChildren();
    update();
}

void SearchField::layoutChildren()
{
    const KitLook look = KitLook::at(this);
    const int padding = qCeil(look.metrics.searchPadding);
    // The left edge is padding, then the icon, then half a padding as a gap; for example, padding
    // 12 and icon 16 give 34.
    const int left = padding + qCeil(look.metrics.searchIcon) + padding / 2;
    int right = width() - padding;
    // The spinner is checked first; the button is hidden while busy anyway, so only one of them
    // ever reserves space.
    if (!m_spinner->isHidden()) {
        const QSize side = m_spinner->sizeHint();
        right -= side.width();
        m_spinner->setGeometry(QRect(QPoint(right, (height() - side.height()) / 2), side));
        right -= padding / 2;
    } else if (!m_trailing->isHidden()) {
        const QSize side = m_trailing->sizeHint();
        right -= side.width();
        // The button spans the full height, so the whole strip at the right is clickable.
        m_trailing->setGeometry(right, 0, side.width(), height());
        right -= padding / 2;
    }
    // qMax keeps the width from going negative when the field is narrower than its decorations.
    m_editor->setGeometry(left, 0, qMax(0, right - left), height());
}

} // namespace veyra
