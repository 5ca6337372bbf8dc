/*
 * Exposes the application store to the screens as a StoreAccess. Its parts are handed out as raw
 * pointers, the outbox is asked through the store at each call, and the session commands are bound
 * to the store. Each command holds a QPointer, and the coroutine helpers test it before touching
 * the store. A command called after the AppState is destroyed therefore returns without reaching
 * it.
 */
#include "screens/root/store_access.h"

#include "providers/app_state.h"

#include <QPointer>

namespace veyra {

namespace {

// The QPointer is taken by value, so the check happens when the coroutine starts, not when the
// command was bound.
QCoro::Task<> startStore(QPointer<AppState> state)
{
    if (state)
        co_await state->initialize();
}

QCoro::Task<std::optional<QString>> signIn(
    QPointer<AppState> state, QString loginId, QString password, bool rememberMe)
{
    // The store is checked once, before login is awaited; after that the store's own login carries
    // the result.
    if (!state)
        co_return std::nullopt;
    co_return co_await state->login(std::move(loginId), std::move(password), rememberMe);
}

QCoro::Task<std::optional<QString>> registerWith(
    QPointer<AppState> state, QString loginId, QString password, std::optional<QString> nickname)
{
    if (!state)
        co_return std::nullopt;
    co_return co_await state->registerAccount(
        std::move(loginId), std::move(password), std::move(nickname));
}

QCoro::Task<> signOut(QPointer<AppState> state)
{
    if (state)
        co_await state->logout();
}

QCoro::Task<> acknowledgeSignOut(QPointer<AppState> state)
{
    if (state)
        co_await state->acknowledgeRevocation();
}

} // namespace

StoreAccess storeAccess(AppState &state)
{
    StoreAccess access;
    access.account = &state.account();
    access.conversations = &state.conversations();
    access.devices = &state.devices();
    access.display = &state.display();
    access.events = &state.events();
    access.lifecycle = &state.lifecycle();
    // The outbox is fetched through the store on each call rather than once here; the raw pointer
    // captured means the AppState must outlive this callback.
    access.outbox = [store = &state] { return &store->outbox(); };
    SessionCommands &commands = access.session;
    // A QPointer becomes null when the AppState is destroyed, unlike the raw part pointers above;
    // this is what lets each command tell the store is gone.
    const QPointer<AppState> store(&state);
    commands.start = [store] { return startStore(store); };
    commands.login = [store](QString loginId, QString password, bool rememberMe) {
        return signIn(store, std::move(loginId), std::move(password), rememberMe);
    };
    commands.registerAccount = [store](QString loginId, QString password,
                                   std::optional<QString> nickname) {
        return registerWith(store, std::move(loginId), std::move(password), std::move(nickname));
    };
    commands.logout = [store] { return signOut(store); };
    commands.acknowledgeRevocation = [store] { return acknowledgeSignOut(store); };
    // Answers 0 once the store is gone.
    commands.notificationsShown = [store] { return store ? store->notificationsShown() : 0; };
    return access;
}

} // namespace veyra
