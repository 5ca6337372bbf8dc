#pragma once

#include "widgets/kit_icons.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace veyra {

// The console pages' view of an empty result: a faint icon above a muted text, centred.
class AdminEmptyState : public QWidget
{
    Q_OBJECT

public:
    AdminEmptyState(const QString &message, KitIcon icon, QWidget *parent = nullptr);

    QString message() const;
    KitIcon icon() const { return m_icon; }
    void setContent(const QString &message, KitIcon icon);

private:
    void applyLook();

    KitIcon m_icon;
    QLabel *m_picture;
    QLabel *m_message;
};

} // namespace veyra
