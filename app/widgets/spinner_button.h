#pragma once

#include <QPushButton>

namespace veyra {

class Spinner;
struct VeyThemeData;

// A button in one of three forms: filled with the accent gradient, outlined, or plain text.
// While busy it is disabled and shows a small spinner in place of its text, so a second press
// cannot start the action twice.
class SpinnerButton : public QPushButton
{
    Q_OBJECT

public:
    enum class Form
    {
        Gradient,
        Outlined,
        Text,
    };

    explicit SpinnerButton(
        const QString &text, Form form = Form::Gradient, QWidget *parent = nullptr);

    // The gradient form's fill, the accent brightening from its start to its end, and its label.
    struct GradientLook
    {
        QColor start;
        QColor end;
        QColor label;
    };
    static GradientLook gradientLook(const VeyThemeData &theme);

    Form form() const { return m_form; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    Form m_form;
    bool m_busy = false;
    Spinner *m_spinner;
};

} // namespace veyra
