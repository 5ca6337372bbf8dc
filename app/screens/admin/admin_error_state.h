#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace veyra {

// The console pages' view of a failed load: an error mark, the reason and a retry button.
class AdminErrorState : public QWidget
{
    Q_OBJECT

public:
    AdminErrorState(
        const QString &message, std::function<void()> onRetry, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

private:
    void applyLook();

    std::function<void()> m_onRetry;
    QLabel *m_picture;
    QLabel *m_message;
    QPushButton *m_retry;
};

} // namespace veyra
