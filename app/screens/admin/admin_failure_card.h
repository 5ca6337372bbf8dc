#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace veyra {

// The card of a failed console action: an error mark, what failed in the error colour, the
// reason (selectable) and a retry button.
class AdminFailureCard : public QFrame
{
    Q_OBJECT

public:
    AdminFailureCard(
        const QString &title, std::function<void()> onRetry, QWidget *parent = nullptr);

    QString message() const;
    void setMessage(const QString &message);

private:
    void applyLook();

    QLabel *m_picture;
    QLabel *m_message;
};

} // namespace veyra
