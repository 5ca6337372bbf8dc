#pragma once

#include "models/bot_model.h"

#include <QFrame>

class QLabel;
class QPushButton;
class QToolButton;

namespace veyra {

class TonePill;

// One bot on the bots page: its name and state, the token's preview with a copy icon, its
// actions, and the chats it may post in.
class BotCard : public QFrame
{
    Q_OBJECT

public:
    enum class Action
    {
        CopyToken,
        Guide,
        Reset,
        Allowlist,
        Chat,
        Toggle,
        Delete,
    };
    Q_ENUM(Action)

    explicit BotCard(const BotModel &bot, QWidget *parent = nullptr);

    const BotModel &bot() const { return m_bot; }

Q_SIGNALS:
    void actionTriggered(veyra::BotCard::Action action);

private:
    void applyLook();
    QPushButton *actionButton(const QString &text, const QString &objectName, Action action);

    BotModel m_bot;
    QLabel *m_icon;
    QToolButton *m_copy;
};

} // namespace veyra
