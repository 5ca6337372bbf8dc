#pragma once

#include "chat_appearance/chat_appearance.h"
#include "screens/screen_context.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace veyra {

class AppBar;
class BottomSheet;
class SectionCard;
class SectionHeader;
class SettingsRow;
class SpinnerButton;
class TrayHintCard;
class ValueSlider;
struct VeyPalette;

// One scrolling page of grouped cards for the signed-in account's choices. Each value comes from
// the preferences, a desktop service or the store; a control stays disabled until the value it
// changes has been loaded, and for good when its loader fails (the row then says why).
//
// The implementation is split by concern: settings_screen.cpp (layout, loaders, redraw),
// settings_account.cpp (password, blocked users, sign-out, deletion), settings_notifications.cpp
// (notification switch, sounds, volume, mute switches), settings_appearance.cpp (dark mode,
// font, text size, background, language), settings_devices.cpp (multi-device, tray, about).
class SettingsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsScreen(const ScreenContext &context, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    // The outline of a background's colour square in the background sheet: the theme's muted
    // grey, lightened or deepened until it stands out from the square.
    static QColor swatchOutline(const QColor &swatch, const VeyPalette &palette);

private:
    // ---- Layout and redraw (settings_screen.cpp) ----
    void buildPage();
    // The page's sections, top to bottom, each added to the column with its heading.
    void buildPasswordSection(QVBoxLayout *column);
    void buildNotificationSection(QVBoxLayout *column);
    void buildMuteSection(QVBoxLayout *column);
    void buildMultiDeviceSection(QVBoxLayout *column);
    void buildBlockedSection(QVBoxLayout *column);
    void buildGeneralSection(QVBoxLayout *column);
    void buildAppearanceSection(QVBoxLayout *column);
    void buildAccountButtons(QVBoxLayout *column);
    SectionHeader *addSection(QVBoxLayout *column, const QString &key, QWidget *card);
    SettingsRow *addRow(
        SectionCard *card, const QString &name, int trailing, const QString &title = {});
    // Puts every field on its control: values, subtitles and what is enabled.
    void redraw();
    void retranslate();
    // The warning colour of the sign-out and deletion buttons.
    void applyLook();
    // A loader that failed: its control stays disabled and its row says why.
    void loadFailed(const QString &where, SettingsRow *row, const std::exception &error);
    // Throws when the preference file could not be read: defaults are no value to show then.
    void requireReadablePreferences() const;
    // Opens the kit's sheet with the shared frame, on this page; answers the chosen row.
    QCoro::Task<std::optional<QVariant>> openSheet(BottomSheet *sheet);
    void showNotice(const QString &text);

    // ---- Loaders, in the order creation starts them ----
    void _loadNotifyPref();
    void _loadBadgeResult();
    QCoro::Task<> _loadNotifySoundPref();
    QCoro::Task<> _loadMultiDevicePref();
    void _loadDarkModePref();
    QCoro::Task<> _loadTrayMinimizePref();
    QCoro::Task<> _loadBgPref();
    void _onBackdropChanged();
    void _loadVersion();
    void _loadFontPrefs();
    void _loadNotifyGlobals();
    void startLoaders();

    // ---- Account (settings_account.cpp) ----
    QCoro::Task<> _changePassword();
    QCoro::Task<> _showBlockedList();
    QCoro::Task<> _unblockUser(QString id);
    QCoro::Task<> _showDeleteAccountDialog();
    QCoro::Task<> _deleteAccount(QString password);

    // ---- Notifications and sounds (settings_notifications.cpp) ----
    QCoro::Task<> _setNotifyPref(bool on);
    QCoro::Task<> previewCurrentSound();
    QCoro::Task<> _showSoundPicker();
    QWidget *soundList(const QList<QVariantMap> &ringtones);
    QCoro::Task<> _pickSound(std::function<void()> redrawSheet, QString id);
    QCoro::Task<> _setNotifySound(QString id);
    QCoro::Task<> previewSound(QString id);
    void _setNotifyVolume(double volume);
    QCoro::Task<> _setNotifyGlobal(bool notifyPrivate, bool notifyGroup);
    QString soundName() const;

    // ---- Appearance and language (settings_appearance.cpp) ----
    void _setDarkMode(bool on);
    QCoro::Task<> _showFontPicker();
    QCoro::Task<> _setFontFamily(QString value);
    QCoro::Task<> _showTextSizePicker();
    QCoro::Task<> _setFontSizeLevel(int level);
    QCoro::Task<> _showBgPicker();
    QCoro::Task<> _setBgPref(QString value);
    QCoro::Task<> _pickBgImage();
    QCoro::Task<> _clearBgImage();
    QCoro::Task<> _showLanguagePicker();
    QString _currentFontName() const;

    // ---- Multi-device sync, tray and about (settings_devices.cpp) ----
    QCoro::Task<> _setMultiDevicePref(bool on);
    QCoro::Task<> _setTrayMinimizePref(bool on);
    QWidget *buildAboutCard();
    void showAbout();

    ScreenContext m_context;

    // The page's copies of the values it shows; see the loaders for where each comes from.
    bool _changingPassword = false;
    bool _notifyEnabled = true;
    bool _notifyLoaded = false;
    std::optional<QString> _badgeResult;
    bool _multiDeviceSync = true;
    bool _multiDeviceLoaded = false;
    bool _notifyPrivate = true;
    bool _notifyGroup = true;
    bool _notifyGlobalsLoaded = false;
    bool _darkMode = false;
    bool _darkModeLoaded = false;
    bool _trayMinimizeOnClose = true;
    bool _trayLoaded = false;
    QString _version;
    ChatBackdrop _backdrop;
    bool _backdropLoaded = false;
    QString _fontFamily;
    int _fontSizeLevel = 1;
    QString _soundId = QStringLiteral("default");
    bool _soundLoaded = false;
    double _volume = 1.0;
    // Counts the multi-device changes, so that a server value asked for before a change does
    // not overwrite it.
    int m_multiDeviceChanges = 0;

    AppBar *m_appBar = nullptr;
    QList<QPair<SectionHeader *, QString>> m_sections;
    // The three password fields are the page's own and go with it.
    QLineEdit *_oldPasswordController = nullptr;
    QLineEdit *_newPasswordController = nullptr;
    QLineEdit *_confirmPasswordController = nullptr;
    SpinnerButton *m_changePassword = nullptr;
    SettingsRow *m_notifyRow = nullptr;
    SettingsRow *m_soundRow = nullptr;
    QToolButton *m_soundPlay = nullptr;
    SettingsRow *m_volumeRow = nullptr;
    ValueSlider *m_volumeSlider = nullptr;
    SettingsRow *m_badgeRow = nullptr;
    SettingsRow *m_fontRow = nullptr;
    SettingsRow *m_textSizeRow = nullptr;
    SettingsRow *m_mutePrivateRow = nullptr;
    SettingsRow *m_muteGroupRow = nullptr;
    SettingsRow *m_multiDeviceRow = nullptr;
    SettingsRow *m_blockedRow = nullptr;
    SettingsRow *m_trayRow = nullptr;
    TrayHintCard *m_trayHint = nullptr;
    SettingsRow *m_darkModeRow = nullptr;
    SettingsRow *m_backgroundRow = nullptr;
    SettingsRow *m_languageRow = nullptr;
    QLabel *m_aboutName = nullptr;
    QLabel *m_aboutTagline = nullptr;
    SettingsRow *m_aboutAppName = nullptr;
    SettingsRow *m_aboutLoginId = nullptr;
    SettingsRow *m_aboutVersion = nullptr;
    SettingsRow *m_aboutDescription = nullptr;
    QPushButton *m_logout = nullptr;
    QPushButton *m_deleteAccount = nullptr;
    // Rows whose loader failed keep the reason in place of their subtitle.
    QHash<SettingsRow *, QString> m_failures;
};

} // namespace veyra
