#pragma once

#include "models/bot_model.h"
#include "models/user_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace veyra {

class ApiService;
class SignInGeneration;

// What the store knows of the signed-in account: its profile and its bots, and whether a sign-in
// or a registration is under way. The profile and bots are one value, so signing out is one
// assignment. Screens read it, run its commands and listen to `accountChanged()`.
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

    AccountState(ApiService &api, const SignInGeneration &generation, QObject *parent = nullptr);

    const std::optional<UserModel> &currentUser() const { return m_value.currentUser; }
    const QList<BotModel> &bots() const { return m_value.bots; }
    const std::optional<QString> &botsError() const { return m_value.botsError; }
    bool isLoading() const { return m_isLoading; }

    // True only when the server answered 200; the current user's switches change in place then.
    QCoro::Task<bool> setNotifyGlobals(bool groupSwitch, bool privateSwitch);
    void updateLocalAvatar(const QString &url);
    QCoro::Task<> loadBots();

    // ---- Written by the sign-in steps of the store ----
    void setLoading(bool loading);
    void setCurrentUser(std::optional<UserModel> user);
    // Signing out: no profile, no bots.
    void clear();

Q_SIGNALS:
    void accountChanged();

private:
    ApiService &m_api;
    const SignInGeneration &m_generation;
    Value m_value;
    bool m_isLoading = false;
};

} // namespace veyra
