#pragma once

#include "widgets/kit_icons.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;

namespace veyra {

class ToggleSwitch;

// One row of a settings card: an optional icon, a title with an optional subtitle under it, and
// at the right end a switch, a chevron or a widget of the caller's. A switch row toggles its
// switch on a click anywhere; other rows report the click. A disabled row reacts to nothing.
class SettingsRow : public QWidget
{
    Q_OBJECT

public:
    enum class Trailing
    {
        None,
        Chevron,
        Switch,
    };

    explicit SettingsRow(
        const QString &title, Trailing trailing = Trailing::None, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle); // empty hides it
    QString subtitle() const;
    void setIcon(std::optional<KitIcon> icon);
    // A widget of the caller's in front of the chevron (a play button, a value).
    void setTrailingWidget(QWidget *widget);
    // The switch of a switch row, else null.
    ToggleSwitch *toggle() const { return m_switch; }
    void setChecked(bool on);
    bool isChecked() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    Trailing m_trailing;
    std::optional<KitIcon> m_icon;
    QHBoxLayout *m_layout;
    QLabel *m_iconLabel;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_chevron;
    ToggleSwitch *m_switch = nullptr;
};

} // namespace veyra
