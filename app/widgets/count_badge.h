#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace veyra {

// A red pill with a count in white bold, or a plain red dot. Hidden while there is nothing to
// show (a count below 1).
class CountBadge : public QWidget
{
    Q_OBJECT

public:
    enum class Form
    {
        Capped, // "99+" from 100 on
        Uncapped, // the plain number
        Dot, // no number
    };

    explicit CountBadge(QWidget *parent = nullptr);

    void setCount(int count);
    int count() const { return m_count; }
    void setForm(Form form);
    Form form() const { return m_form; }

    // What the pill reads; none below 1, and none for the dot.
    std::optional<QString> text() const { return badgeText(m_count, m_form); }
    static std::optional<QString> badgeText(int count, Form form);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();

    int m_count = 0;
    Form m_form = Form::Capped;
};

} // namespace veyra
