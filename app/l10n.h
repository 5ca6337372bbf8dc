#pragma once

#include <QLocale>
#include <QMap>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace veyra {

// The languages of the user interface, in the order the language list of the settings shows them.
enum class AppLang
{
    zh,
    en,
    ja,
    ko,
    de,
    fr,
    ru
};

struct AppLangExt
{
    static constexpr std::array<AppLang, 7> values { AppLang::zh, AppLang::en, AppLang::ja,
        AppLang::ko, AppLang::de, AppLang::fr, AppLang::ru };

    // The two-letter code, as stored under "settings_language".
    static QString code(AppLang lang);
    // The language's name in itself ("中文", "Deutsch").
    static QString label(AppLang lang);
    // A locale with the language alone, no script and no region.
    static QLocale locale(AppLang lang);
    // The language of a stored code. Only the exact lower-case codes count; anything else,
    // "zh-CN" and "EN" included, means Chinese.
    static AppLang fromCode(const std::optional<QString> &code);
};

// One key of the text table with its texts; a language without a text has no entry.
struct L10nEntry
{
    QString key;
    QMap<AppLang, QString> texts;
};

// The keyed texts of the user interface. Process-wide and used on the UI thread only.
class L10n
{
public:
    L10n() = delete;

    // Chinese until the store reads the stored choice.
    static AppLang currentLang();
    // Written by the store only. The toolkit's own texts (standard buttons, dialogs) follow.
    static void setCurrentLang(AppLang lang);

    // The key's text in the current language, else its Chinese text, else the key itself.
    static QString tr(const QString &key);

    // The whole table in its order. Built from the compiled-in text file at the first use.
    static const std::vector<L10nEntry> &dict();
};

} // namespace veyra
