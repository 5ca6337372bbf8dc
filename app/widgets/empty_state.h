#pragma once

#include "widgets/kit_icons.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace veyra {

// What a list shows when it has nothing: a large outlined icon above a short text, centred, with
// an optional action under them.
class EmptyState : public QWidget
{
    Q_OBJECT

public:
    EmptyState(KitIcon icon, const QString &text, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;
    void setIcon(KitIcon icon);
    // A text button under the message; an empty text removes it.
    void setAction(const QString &text);

Q_SIGNALS:
    void actionTriggered();

private:
    void applyLook();

    KitIcon m_icon;
    QLabel *m_picture;
    QLabel *m_text;
    QPushButton *m_action;
};

} // namespace veyra
