#pragma once

#include "theme/theme_data.h"
#include "widgets/kit_icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace veyra {

// One entry of the main screen's sidebar: an icon and a label, a red pill with the badge text
// over the icon's top-right corner, and a light highlight behind the selected entry that fades
// in and out.
class SidebarItem : public QWidget
{
    Q_OBJECT

public:
    // Draws the entry's icon into the box in the colour; the kit's icons draw themselves.
    using IconPainter = std::function<void(QPainter &, const QRectF &, const QColor &)>;

    SidebarItem(const QString &label, IconPainter icon, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setBadge(const std::optional<QString> &badge);
    std::optional<QString> badge() const { return m_badge; }

    QSize sizeHint() const override;

    static IconPainter kitPainter(KitIcon icon);
    // The selected entry's ground: a faint accent over the page.
    static QColor selectedGround(const VeyPalette &palette);
    // The accent for a selected entry's icon and label, deep enough to read on its ground; the
    // secondary text colour otherwise.
    static QColor labelColor(const VeyPalette &palette, bool selected);

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_label;
    IconPainter m_icon;
    bool m_selected = false;
    std::optional<QString> m_badge;
    QVariantAnimation *m_highlight;
};

} // namespace veyra
