#pragma once

#include "widgets/kit_icons.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace veyra {

// The bar at the top of a page: a back arrow or the logo, the title, actions at the right end,
// each with its tool tip, and an optional strip under the bar (tabs, a search box).
class AppBar : public QWidget
{
    Q_OBJECT

public:
    enum class Leading
    {
        None,
        Back,
        Logo,
    };

    explicit AppBar(
        const QString &title = {}, Leading leading = Leading::Back, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setLeading(Leading leading);
    // The logo picture for Leading::Logo; the accent mark of the kit without one.
    void setLogo(const QIcon &logo);
    // An action button at the right end, in the order added, drawn in the bar's icon colour.
    QToolButton *addAction(KitIcon icon, const QString &toolTip, const QString &objectName);
    // A widget in the title's place (a search field); the title is hidden while it is set.
    void setTitleWidget(QWidget *widget);
    // The strip under the bar; the bar takes it.
    void setBottom(QWidget *bottom);

    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();

private:
    void applyLook();

    QLabel *m_title;
    QToolButton *m_back;
    QLabel *m_logo;
    QIcon m_logoIcon;
    QHBoxLayout *m_row;
    QHBoxLayout *m_actions;
    QVBoxLayout *m_column;
    QWidget *m_bar;
    QList<QPair<QToolButton *, KitIcon>> m_actionIcons;
    QPointer<QWidget> m_titleWidget;
    QPointer<QWidget> m_bottom;
};

} // namespace veyra
