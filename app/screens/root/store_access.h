#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace veyra {

class AccountState;
class AppLifecycleSource;
class AppState;
class ConversationStore;
class DeviceStore;
class DisplayChoices;
class MessageCenterUnread;
class MessageOutbox;
class PushEventRouter;

// The steps of the signed-in run as a whole, which the application store takes itself: the
// start screen's start, sign-in, registration and sign-out. The root binds them to the store;
// each does nothing once the store is gone.
struct SessionCommands
{
    // Opens the stored sign-in, if any, and loads what it shows.
    std::function<QCoro::Task<>()> start;
    // None on success, else the text for the user.
    std::function<QCoro::Task<std::optional<QString>>(
        QString loginId, QString password, bool rememberMe)>
        login;
    std::function<QCoro::Task<std::optional<QString>>(
        QString loginId, QString password, std::optional<QString> nickname)>
        registerAccount;
    std::function<QCoro::Task<>()> logout;
    // The sign-out after the forced sign-out dialog.
    std::function<QCoro::Task<>()> acknowledgeRevocation;
    // How many message notifications the run has shown.
    std::function<int()> notificationsShown;
};

// The store as the screens read it: its parts, each holding its state and running its own
// commands, its push events and lifecycle, the outbox and the run's own steps.
struct StoreAccess
{
    AccountState *account = nullptr;
    ConversationStore *conversations = nullptr;
    DeviceStore *devices = nullptr;
    DisplayChoices *display = nullptr;
    // The push events of the signed-in run; a screen listens with itself as the receiver.
    PushEventRouter *events = nullptr;
    // Where the application stands towards the user.
    AppLifecycleSource *lifecycle = nullptr;
    // The sender of every message, with the pictures and videos on their way; made and bound to
    // the REST client on first use.
    std::function<MessageOutbox *()> outbox;
    // Made and bound to the store on first use.
    std::function<MessageCenterUnread *()> messageCenterUnread;
    SessionCommands session;
};

// What the screens use of the store: its parts, push events, lifecycle and outbox, and its own
// steps, each of which does nothing once the store is gone. The message center's unread count
// is left to whoever holds it.
StoreAccess storeAccess(AppState &state);

} // namespace veyra
