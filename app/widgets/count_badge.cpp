#include "widgets/count_badge.h"

#include "widgets/kit_look.h"
#include "widgets/list/row_painting.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

namespace veyra {

CountBadge::CountBadge(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("countBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

std::optional<QString> CountBadge::badgeText(int count, Form form)
{
    if (count < 1 || form == Form::Dot)
        return std::nullopt;
    if (form == Form::Capped && count > 99)
        return QStringLiteral("99+");
    return QString::number(count);
}

void CountBadge::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    refresh();
}

void CountBadge::setForm(Form form)
{
    if (form == m_form)
        return;
    m_form = form;
    refresh();
}

QSize CountBadge::sizeHint() const
{
    // The size a count of 1 takes while there is none, so the layout keeps its place.
    const QSizeF size = RowPainting::countBadgeSize(qMax(1, m_count), m_form, KitLook::at(this));
    return QSize(qCeil(size.width()), qCeil(size.height()));
}

void CountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RowPainting::paintCountBadge(painter, rect(), m_count, m_form, KitLook::at(this));
}

void CountBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ParentChange)
        refresh();
    else if (isThemeChange(event)) {
        updateGeometry();
        resize(sizeHint());
        update();
    }
}

void CountBadge::refresh()
{
    // A badge without a parent is never shown here: that would open it as a window.
    if (m_count < 1)
        hide();
    else if (parentWidget())
        show();
    updateGeometry();
    resize(sizeHint());
    update();
}

} // namespace veyra
