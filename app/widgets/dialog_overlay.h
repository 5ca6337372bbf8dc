#pragma once

#include "widgets/modal_overlay.h"

class QBoxLayout;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace veyra {

// A centred dialog: title, body, and a row of buttons at its foot. The frame every dialog of
// the program is built in.
class DialogOverlay : public ModalOverlay
{
    Q_OBJECT

public:
    enum class ButtonKind
    {
        Text, // plain, for cancel and side actions
        Primary, // the emphasised action
        Danger, // the emphasised action when it destroys something
    };

    QLabel *titleLabel() const { return m_title; }

protected:
    explicit DialogOverlay(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // The title row, for an icon before the text.
    QHBoxLayout *titleRow() const { return m_titleRow; }
    QVBoxLayout *body() const { return m_body; }
    // Buttons line up at the right in the order added; a leading one sits alone at the left.
    QPushButton *addButton(const QString &text, ButtonKind kind, const QString &objectName);
    QPushButton *addLeadingButton(const QString &text, const QString &objectName);

    QRect panelGeometry() const override;
    void applyTheme() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFrame *m_frame;
    QWidget *m_bodyWidget;
    QHBoxLayout *m_titleRow;
    QLabel *m_title;
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
    QVBoxLayout *m_layout;
};

} // namespace veyra
