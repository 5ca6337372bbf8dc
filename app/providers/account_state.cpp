/*
 * Holds the signed-in account's profile, bots and loading flag, emitting accountChanged after each
 * change. The two network commands record the sign-in generation before awaiting and hold a
 * QPointer to themselves, so an answer arriving after destruction, a sign-out or a new sign-in
 * leaves the state untouched.
 */
#include "providers/account_state.h"

#include "providers/sign_in_generation.h"
#include "services/api_service.h"
#include "utils/err.h"

#include <QPointer>

namespace veyra {

namespace {

const QString kBotsFailed = QStringLiteral("Bot 列表加载失败，请检查网络后重试");

} // namespace

AccountState::AccountState(ApiService &api, const SignInGeneration &generation, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_generation(generation)
{ }

void AccountState::setLoading(bool loading)
{
    m_isLoading = loading;
    Q_EMIT accountChanged();
}

void AccountState::setCurrentUser(std::optional<UserModel> user)
{
    m_value.currentUser = std::move(user);
    Q_EMIT accountChanged();
}

void AccountState::clear()
{
    // Resetting the whole Value drops the user, the bots and the bots error together.
    m_value = {};
    Q_EMIT accountChanged();
}

QCoro::Task<bool> AccountState::setNotifyGlobals(bool groupSwitch, bool privateSwitch)
{
    // The object may be destroyed during the await; no member may be touched once this pointer is
    // null.
    QPointer self(this);
    const quint64 generation = m_generation.current();
    const ApiResponse response = co_await m_api.setNotifySettings(groupSwitch, privateSwitch);
    // A 200 still returns true after the generation moved on, since the server did accept the
    // switches.
    if (!self || response.statusCode != 200)
        co_return false;
    // The switches of an account that has signed out meanwhile are no longer shown anywhere.
    std::optional<UserModel> &user = m_value.currentUser;
    if (m_generation.isCurrent(generation) && user) {
        user->notifyGroup = groupSwitch;
        user->notifyPrivate = privateSwitch;
        Q_EMIT accountChanged();
    }
    co_return true;
}

void AccountState::updateLocalAvatar(const QString &url)
{
    std::optional<UserModel> &user = m_value.currentUser;
    // With no user loaded, the URL is dropped and no signal is sent.
    if (!user)
        return;
    user->avatarUrl = url;
    Q_EMIT accountChanged();
}

QCoro::Task<> AccountState::loadBots()
{
    QPointer self(this);
    const quint64 generation = m_generation.current();
    try {
        const ApiResponse response = co_await m_api.listBots();
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        // A failed or empty answer keeps the previous bot list and only sets the error.
        if (!response.isSuccess() || !response.data) {
            m_value.botsError = kBotsFailed;
        } else {
            // Thrown inside the try, so the catch below reports it and sets the same error text.
            if (!response.data->is_array())
                throw DecodeError(QStringLiteral("bots"), QStringLiteral("a list"));
            QList<BotModel> bots;
            // One bad bot throws, so the list is replaced only when every entry decodes.
            for (const Json &bot : *response.data)
                bots << BotModel::fromJson(bot);
            m_value.bots = std::move(bots);
            m_value.botsError.reset();
        }
        Q_EMIT accountChanged();
    } catch (...) {
        // The same guard as after the await: a stale failure is neither reported nor shown.
        if (!self || !m_generation.isCurrent(generation))
            co_return;
        reportError(QStringLiteral("AppState.loadBots"), std::current_exception());
        m_value.botsError = kBotsFailed;
        Q_EMIT accountChanged();
    }
}

} // namespace veyra
