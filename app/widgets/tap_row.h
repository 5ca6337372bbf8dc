#pragma once

#include <QWidget>

#include <functional>

namespace veyra {

// A row that runs its action on a click anywhere the controls inside it do not take.
class TapRow : public QWidget
{
    Q_OBJECT

public:
    explicit TapRow(std::function<void()> onTap, QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

} // namespace veyra
