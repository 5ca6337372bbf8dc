#pragma once

#include "widgets/kit_icons.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class ElidedLabel;

// The bar at the top of a page: a back arrow or the logo, the title (one line, cut with an
// ellipsis where it does not fit), actions at the right end, each with its tool tip, and an
// optional strip under the bar (tabs, a search box).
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
    // An action button at the right end, in the order added, drawn in the bar's icon colour or,
    // when one is given, in that colour whatever the theme (the amber of a muted bell).
    QToolButton *addAction(KitIcon icon, const QString &toolTip, const QString &objectName,
        std::optional<QColor> color = std::nullopt);
    // A text action at the right end (a selection bar's "delete"), in the accent colour.
    QToolButton *addTextAction(const QString &text, const QString &objectName);
    // A widget in the title's place (a search field); the title is hidden while it is set. One
    // that cannot grow (a segmented control) sits centred between the back arrow and the actions.
    void setTitleWidget(QWidget *widget);
    // The strip under the bar; the bar takes it.
    void setBottom(QWidget *bottom);

    QSize sizeHint() const override;

Q_SIGNALS:
    void backRequested();

private:
    void applyLook();

    ElidedLabel *m_title;
    QToolButton *m_back;
    QLabel *m_logo;
    QIcon m_logoIcon;
    QHBoxLayout *m_row;
    QHBoxLayout *m_actions;
    QVBoxLayout *m_column;
    QWidget *m_bar;
    struct IconAction
    {
        QToolButton *button;
        KitIcon icon;
        std::optional<QColor> color;
    };
    QList<IconAction> m_actionIcons;
    QList<QToolButton *> m_textActions;
    QPointer<QWidget> m_titleWidget;
    QPointer<QWidget> m_bottom;
};

} // namespace veyra
