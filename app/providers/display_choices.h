#pragma once

#include "brightness.h"
#include "l10n.h"

#include <QObject>
#include <QString>

namespace veyra {

class PreferenceStore;

// The one home of the display choices the root applies to the whole tree: theme mode, font
// family, text size and language. Only the application store writes them; everything else
// reads them and listens to `displayChanged()`.
class DisplayChoices : public QObject
{
    Q_OBJECT

public:
    static const QString kDarkModeKey;
    static const QString kFontFamilyKey;
    static const QString kFontSizeLevelKey;
    static const QString kFontScaleKey;
    static const QString kLanguageKey;

    explicit DisplayChoices(PreferenceStore &store, QObject *parent = nullptr);

    Brightness themeMode() const { return m_themeMode; }
    const QString &fontFamily() const { return m_fontFamily; }
    double fontScale() const { return m_fontScale; }
    int fontSizeLevel() const { return m_fontSizeLevel; }
    AppLang lang() const { return m_lang; }

    // The theme the settings screen stored; the store itself never writes it.
    Brightness storedThemeMode() const;

    // Writes are synchronous; a failed one throws after the choice was set.
    void setThemeMode(Brightness mode);
    void loadFontPrefs();
    // An empty family means the default font and removes the stored choice.
    void setFontFamily(const QString &family);
    void setFontSizeLevel(int level);
    void setLang(AppLang lang);

Q_SIGNALS:
    void displayChanged();

private:
    PreferenceStore &m_store;
    Brightness m_themeMode = Brightness::Light;
    QString m_fontFamily;
    double m_fontScale = 1.0;
    int m_fontSizeLevel = 1;
    AppLang m_lang = AppLang::zh;
};

} // namespace veyra
