#pragma once

#include <QWidget>

namespace veyra {

// A large round mark: a tick in the theme's success colour, or a cross in its error colour.
class StatusMark : public QWidget
{
    Q_OBJECT

public:
    enum class Kind
    {
        Success,
        Failure
    };

    explicit StatusMark(Kind kind, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};

} // namespace veyra
