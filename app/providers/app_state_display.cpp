#include "providers/app_state.h"
#include "utils/err.h"
#include "utils/preference_store.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace veyra {

namespace {

const QString kFontFamilyKey = QStringLiteral("settings_font_family");
const QString kFontSizeLevelKey = QStringLiteral("settings_font_size_level");
const QString kFontScaleKey = QStringLiteral("settings_font_scale");
const QString kLanguageKey = QStringLiteral("settings_language");
const QString kBotsFailed = QStringLiteral("Bot 列表加载失败，请检查网络后重试");

constexpr std::array kLevelScales { 0.85, 1.0, 1.15, 1.3 };

void throwUnlessWritten(bool written, const PreferenceStore &store)
{
    if (!written)
        throw std::runtime_error(store.lastError().toStdString());
}

} // namespace

int AppState::clampFontSizeLevel(qint64 level)
{
    return int(std::clamp<qint64>(level, 0, qint64(kLevelScales.size()) - 1));
}

int AppState::fontSizeLevelForScale(double scale)
{
    if (scale <= 0.925)
        return 0;
    if (scale <= 1.075)
        return 1;
    if (scale <= 1.225)
        return 2;
    return 3;
}

double AppState::fontScaleOfLevel(int level)
{
    return kLevelScales.at(std::size_t(clampFontSizeLevel(level)));
}

void AppState::setThemeMode(Brightness mode)
{
    m_themeMode = mode;
    Q_EMIT changed();
}

QCoro::Task<> AppState::loadFontPrefs()
{
    PreferenceStore &store = prefs();
    m_fontFamily = store.getString(kFontFamilyKey).value_or(QString());
    const double storedScale = store.getDouble(kFontScaleKey).value_or(1.0);
    int level = 1;
    if (const std::optional<qint64> stored = store.getInt(kFontSizeLevelKey)) {
        level = clampFontSizeLevel(*stored);
    } else {
        level = fontSizeLevelForScale(storedScale);
        throwUnlessWritten(store.setInt(kFontSizeLevelKey, level), store);
    }
    m_fontSizeLevel = level;
    m_fontScale = fontScaleOfLevel(level);
    m_lang = AppLangExt::fromCode(store.getString(kLanguageKey));
    L10n::setCurrentLang(m_lang);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppState::setFontFamily(QString family)
{
    PreferenceStore &store = prefs();
    m_fontFamily = family;
    throwUnlessWritten(
        family.isEmpty() ? store.remove(kFontFamilyKey) : store.setString(kFontFamilyKey, family),
        store);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppState::setFontSizeLevel(int level)
{
    PreferenceStore &store = prefs();
    m_fontSizeLevel = clampFontSizeLevel(level);
    m_fontScale = fontScaleOfLevel(m_fontSizeLevel);
    throwUnlessWritten(store.setInt(kFontSizeLevelKey, m_fontSizeLevel), store);
    throwUnlessWritten(store.setDouble(kFontScaleKey, m_fontScale), store);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<> AppState::setLang(AppLang lang)
{
    PreferenceStore &store = prefs();
    m_lang = lang;
    L10n::setCurrentLang(lang);
    throwUnlessWritten(store.setString(kLanguageKey, AppLangExt::code(lang)), store);
    Q_EMIT changed();
    co_return;
}

QCoro::Task<bool> AppState::setNotifyGlobals(bool groupSwitch, bool privateSwitch)
{
    QPointer self(this);
    const ApiResponse response = co_await m_api.setNotifySettings(groupSwitch, privateSwitch);
    if (!self || response.statusCode != 200)
        co_return false;
    if (m_currentUser) {
        m_currentUser->notifyGroup = groupSwitch;
        m_currentUser->notifyPrivate = privateSwitch;
        Q_EMIT changed();
    }
    co_return true;
}

void AppState::updateLocalAvatar(const QString &url)
{
    if (!m_currentUser)
        return;
    m_currentUser->avatarUrl = url;
    Q_EMIT changed();
}

QCoro::Task<> AppState::loadBots()
{
    QPointer self(this);
    try {
        const ApiResponse response = co_await m_api.listBots();
        if (!self)
            co_return;
        if (!response.isSuccess() || !response.data) {
            m_botsError = kBotsFailed;
        } else {
            if (!response.data->is_array())
                throw DecodeError(QStringLiteral("bots"), QStringLiteral("a list"));
            QList<BotModel> bots;
            for (const Json &bot : *response.data)
                bots << BotModel::fromJson(bot);
            m_bots = std::move(bots);
            m_botsError.reset();
        }
        Q_EMIT changed();
    } catch (...) {
        if (!self)
            co_return;
        reportError(QStringLiteral("AppState.loadBots"), std::current_exception());
        m_botsError = kBotsFailed;
        Q_EMIT changed();
    }
}

} // namespace veyra
