/*
 * Forwards the store's display preferences (theme, fonts, language) to its display part, and keeps
 * the account settings the server holds: the two notification switches and the bot list. The font
 * and language coroutines finish their work synchronously, so awaiting them only orders them among
 * other tasks. The server-bound methods capture the sign-in generation before their await. After
 * it, they touch account state only while the store still exists and that generation is current,
 * so a sign-out during the request leaves a later session untouched.
 */
#include "providers/app_state.h"
#include "utils/err.h"

#include <QPointer>

namespace veyra {

namespace {

const QString kBotsFailed = QStringLiteral("Bot 列表加载失败，请检查网络后重试");

} // namespace

void AppState::setThemeMode(Brightness mode)
{
    m_display->setThemeMode(mode);
}

QCoro::Task<> AppState::loadFontPrefs()
{
    m_display->loadFontPrefs();
    co_return;
}

QCoro::Task<> AppState::setFontFamily(QString family)
{
    m_display->setFontFamily(family);
    co_return;
}

QCoro::Task<> AppState::setFontSizeLevel(int level)
{
    m_display->setFontSizeLevel(level);
    co_return;
}

QCoro::Task<> AppState::setLang(AppLang lang)
{
    m_display->setLang(lang);
    co_return;
}

QCoro::Task<bool> AppState::setNotifyGlobals(bool groupSwitch, bool privateSwitch)
{
    // A guard pointer that reads null after the await if the store was destroyed meanwhile.
    QPointer self(this);
    const quint64 generation = m_signInGeneration;
    const ApiResponse response = co_await m_api.setNotifySettings(groupSwitch, privateSwitch);
    // Returns false when the store is gone or the server answered anything but 200; the local
    // switches then stay as they were.
    if (!self || response.statusCode != 200)
        co_return false;
    // The switches of an account that has signed out meanwhile are no longer shown anywhere.
    std::optional<UserModel> &user = m_account->m_value.currentUser;
    if (isCurrent(self, generation) && user) {
        user->notifyGroup = groupSwitch;
        user->notifyPrivate = privateSwitch;
        m_account->notify();
    }
    // True means the server took the change, even when no signed-in user was left to update
    // locally.
    co_return true;
}

void AppState::updateLocalAvatar(const QString &url)
{
    std::optional<UserModel> &user = m_account->m_value.currentUser;
    // With no signed-in user there is nothing to change and listeners are not notified.
    if (!user)
        return;
    user->avatarUrl = url;
    m_account->notify();
}

QCoro::Task<> AppState::loadBots()
{
    QPointer self(this);
    const quint64 generation = m_signInGeneration;
    AccountState::Value &account = m_account->m_value;
    try {
        const ApiResponse response = co_await m_api.listBots();
        if (!isCurrent(self, generation))
            co_return;
        // A failed status or an empty body records the fixed failure text but keeps the bots
        // loaded earlier.
        if (!response.isSuccess() || !response.data) {
            account.botsError = kBotsFailed;
        } else {
            // A body that is not a JSON array ends in the catch below.
            if (!response.data->is_array())
                throw DecodeError(QStringLiteral("bots"), QStringLiteral("a list"));
            QList<BotModel> bots;
            for (const Json &bot : *response.data)
                bots << BotModel::fromJson(bot);
            // The list is assigned only after the loop, so an exception while decoding leaves the
            // previous list in place.
            account.bots = std::move(bots);
            account.botsError.reset();
        }
        m_account->notify();
    } catch (...) {
        // Failures that arrive after the session ended are dropped without a report.
        if (!isCurrent(self, generation))
            co_return;
        reportError(QStringLiteral("AppState.loadBots"), std::current_exception());
        account.botsError = kBotsFailed;
        m_account->notify();
    }
}

} // namespace veyra
