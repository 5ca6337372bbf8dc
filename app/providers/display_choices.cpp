/*
 * Keeps the display choices (theme, font family, font size level and scale, language) in memory
 * and in the PreferenceStore. loadFontPrefs reads them at start, and each setter then updates
 * memory, writes the store and emits displayChanged. A failed write throws a runtime_error with
 * the store's last error; memory is already changed by then, but displayChanged is not emitted.
 * The theme mode is only read from the store here, never written.
 */
#include "providers/display_choices.h"

#include "theme/theme.h"
#include "utils/preference_store.h"

#include <stdexcept>

namespace veyra {

const QString DisplayChoices::kDarkModeKey = QStringLiteral("settings_dark_mode");
const QString DisplayChoices::kFontFamilyKey = QStringLiteral("settings_font_family");
const QString DisplayChoices::kFontSizeLevelKey = QStringLiteral("settings_font_size_level");
const QString DisplayChoices::kFontScaleKey = QStringLiteral("settings_font_scale");
const QString DisplayChoices::kLanguageKey = QStringLiteral("settings_language");

namespace {

// Turns a failed write into an exception carrying the store's own error text.
void throwUnlessWritten(bool written, const PreferenceStore &store)
{
    if (!written)
        throw std::runtime_error(store.lastError().toStdString());
}

} // namespace

DisplayChoices::DisplayChoices(PreferenceStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{ }

Brightness DisplayChoices::storedThemeMode() const
{
    // A missing or unreadable value means light.
    return m_store.getBool(kDarkModeKey).value_or(false) ? Brightness::Dark : Brightness::Light;
}

void DisplayChoices::setThemeMode(Brightness mode)
{
    m_themeMode = mode;
    Q_EMIT displayChanged();
}

void DisplayChoices::loadFontPrefs()
{
    m_fontFamily = m_store.getString(kFontFamilyKey).value_or(QString());
    int level = VeyTheme::kDefaultFontSizeLevel;
    // A stored level wins and is clamped into range.
    if (const std::optional<qint64> stored = m_store.getInt(kFontSizeLevelKey)) {
        level = VeyTheme::clampFontSizeLevel(*stored);
    } else {
        // Without a level, the older scale key decides, 1.0 when absent too, and the derived level
        // is written so the next start reads it directly.
        level = VeyTheme::fontSizeLevelForScale(m_store.getDouble(kFontScaleKey).value_or(1.0));
        throwUnlessWritten(m_store.setInt(kFontSizeLevelKey, level), m_store);
    }
    m_fontSizeLevel = level;
    // The scale always follows the level, never the stored scale.
    m_fontScale = VeyTheme::textScaleOf(level);
    m_lang = AppLangExt::fromCode(m_store.getString(kLanguageKey));
    L10n::setCurrentLang(m_lang);
    Q_EMIT displayChanged();
}

void DisplayChoices::setFontFamily(const QString &family)
{
    m_fontFamily = family;
    // An empty family removes the key, so the next load reads it back as an empty string.
    throwUnlessWritten(family.isEmpty() ? m_store.remove(kFontFamilyKey)
                                        : m_store.setString(kFontFamilyKey, family),
        m_store);
    Q_EMIT displayChanged();
}

void DisplayChoices::setFontSizeLevel(int level)
{
    m_fontSizeLevel = VeyTheme::clampFontSizeLevel(level);
    m_fontScale = VeyTheme::textScaleOf(m_fontSizeLevel);
    throwUnlessWritten(m_store.setInt(kFontSizeLevelKey, m_fontSizeLevel), m_store);
    // The scale is written alongside the level so the older key stays in step; a failed level
    // write throws before the scale is written.
    throwUnlessWritten(m_store.setDouble(kFontScaleKey, m_fontScale), m_store);
    Q_EMIT displayChanged();
}

void DisplayChoices::setLang(AppLang lang)
{
    m_lang = lang;
    // The interface language switches before the write, so it stays switched even when the write
    // throws.
    L10n::setCurrentLang(lang);
    throwUnlessWritten(m_store.setString(kLanguageKey, AppLangExt::code(lang)), m_store);
    Q_EMIT displayChanged();
}

} // namespace veyra
