#pragma once

#include "models/bot_model.h"
#include "models/user_model.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace veyra {

class AppState;

// What the store knows of the signed-in account: its profile and its bots. It is one value, so
// signing out is one assignment. Only the application store writes it.
class AccountState : public QObject
{
    Q_OBJECT

public:
    struct Value
    {
        std::optional<UserModel> currentUser;
        QList<BotModel> bots;
        std::optional<QString> botsError;
    };

    using QObject::QObject;

    const std::optional<UserModel> &currentUser() const { return m_value.currentUser; }
    const QList<BotModel> &bots() const { return m_value.bots; }
    const std::optional<QString> &botsError() const { return m_value.botsError; }

Q_SIGNALS:
    void accountChanged();

private:
    friend class AppState;

    void notify() { Q_EMIT accountChanged(); }

    Value m_value;
};

} // namespace veyra
