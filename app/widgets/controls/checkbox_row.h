#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;

namespace veyra {

// A row with a checkbox in front of a title (and an optional subtitle under it). A click
// anywhere on the row toggles the box; a disabled row reacts to nothing.
class CheckboxRow : public QWidget
{
    Q_OBJECT

public:
    explicit CheckboxRow(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle); // empty hides it
    bool isChecked() const;
    void setChecked(bool checked);
    QCheckBox *checkBox() const { return m_box; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(bool checked);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyLook();

    QCheckBox *m_box;
    QLabel *m_title;
    QLabel *m_subtitle;
    bool m_applying = false;
};

} // namespace veyra
