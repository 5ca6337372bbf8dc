#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace veyra {

class PreferenceStore;

// A built-in notification sound.
struct SoundDef
{
    QString id;
    QString name;
    QString desc;
};

// The user's notification sound: the choice, the switch and the volume, kept in the preference
// store, and playback of the chosen sound, synthesized and written to a file of its own in the
// temporary folder for WindowsNative.playSoundFile. The choice is a built-in sound id, "system"
// (plays "bell" here), "system:" + a ringtone URI, or "vibrate_only" (silent).
// A failed preference write reaches the caller as std::runtime_error; playback never fails.
class NotificationSoundService
{
public:
    explicit NotificationSoundService(PreferenceStore &preferences);

    // The process's service, on the process's preference store, made at first use.
    static NotificationSoundService &instance();

    // Reads the preferences, the first time only.
    QCoro::Task<> init();
    QCoro::Task<> reloadSettings();
    // True when a playback was attempted; false when the switch, "vibrate_only" or a volume of 0
    // held it back.
    QCoro::Task<bool> play();
    // Sounds even while notification sounds are switched off; silent at volume 0.
    QCoro::Task<> playPreview(QString id);
    QCoro::Task<> setSound(QString id);
    QCoro::Task<> setEnabled(bool value);
    // Clamped to 0..1.
    QCoro::Task<> setVolume(double value);

    const QString &soundId() const { return m_soundId; }
    bool initialized() const { return m_initialized; }
    bool enabled() const { return m_enabled; }
    double volume() const { return m_volume; }
    // Playback attempts in this process.
    int playCount() const { return m_playCount; }

    QString currentSoundName() const;
    std::optional<QString> systemUri() const;
    bool usesSystemSound() const;
    bool vibrateOnly() const;

    static const QList<SoundDef> &catalogue();
    // The catalogue as maps with "id", "name" and "desc".
    static QList<QVariantMap> sounds();
    // Ringtone URI to title, filled by the settings screen before it shows the picker.
    static QHash<QString, QString> &systemTitles();

    // Where the sound of an id is written: a file name made only from a catalogue id, so a stored
    // choice can never lead a write out of the folder.
    static QString soundFileName(const QString &id);

private:
    void _readPreferences();
    void _playSound(const QString &id);

    PreferenceStore &m_preferences;
    QString m_soundId = QStringLiteral("system");
    bool m_initialized = false;
    bool m_enabled = true;
    double m_volume = 1.0;
    int m_playCount = 0;
};

// The system's ringtones: there are none to offer here.
class SystemRingtoneService
{
public:
    SystemRingtoneService() = delete;

    static QCoro::Task<QList<QVariantMap>> list();
    static QCoro::Task<bool> preview(QString uri);
    static QCoro::Task<> stop();
};

} // namespace veyra
