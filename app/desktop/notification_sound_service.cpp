/*
 * Keeps the notification sound's choice, switch and volume in step with the preference store, and
 * plays sounds through the synthesizer and WindowsNative. play and playPreview reread the store
 * each time, so a value written elsewhere counts at the next playback. The setters change the
 * in-memory field first and then write, throwing through stored when the write fails. Every
 * playback ends in _playSound, which synthesizes a WAV at the current volume, writes it under the
 * private temporary folder and asks Windows to play that file.
 */
#include "desktop/notification_sound_service.h"

#include "desktop/notification_sound_synth.h"
#include "desktop/windows_native.h"
#include "utils/file_write.h"
#include "utils/preference_store.h"
#include "utils/private_temp.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace veyra {

namespace {

const QString kSoundKey = QStringLiteral("notification_sound_id");
const QString kEnabledKey = QStringLiteral("settings_notifications_enabled");
const QString kVolumeKey = QStringLiteral("settings_notification_volume");
const QString kSystem = QStringLiteral("system");
const QString kSystemPrefix = QStringLiteral("system:");
const QString kVibrateOnly = QStringLiteral("vibrate_only");
const QString kBell = QStringLiteral("bell");

void stored(bool written, const PreferenceStore &preferences)
{
    // The store's lastError goes into the message, so the caller sees why the write failed.
    if (!written)
        throw std::runtime_error("cannot store the notification sound setting: "
            + preferences.lastError().toStdString());
}

const SoundDef *findSound(const QString &id)
{
    const auto &sounds = NotificationSoundService::catalogue();
    const auto found
        = std::find_if(sounds.begin(), sounds.end(), [&](const SoundDef &s) { return s.id == id; });
    // The pointer aims into the static catalogue, which lives for the whole process; an id absent
    // from it gives null.
    return found == sounds.end() ? nullptr : &*found;
}

} // namespace

NotificationSoundService::NotificationSoundService(PreferenceStore &preferences)
    : m_preferences(preferences)
{ }

NotificationSoundService &NotificationSoundService::instance()
{
    static NotificationSoundService service(PreferenceStore::instance());
    return service;
}

const QList<SoundDef> &NotificationSoundService::catalogue()
{
    static const QList<SoundDef> sounds {
        { QStringLiteral("default"), QStringLiteral("默认"), QStringLiteral("经典叮咚，清亮悦耳") },
        { QStringLiteral("crisp"), QStringLiteral("清脆"), QStringLiteral("短促清脆的铃响") },
        { QStringLiteral("soft"), QStringLiteral("柔和"), QStringLiteral("丝绸般柔和的轻响") },
        { QStringLiteral("bright"), QStringLiteral("明亮"),
            QStringLiteral("三连音上行，活泼明亮") },
        { QStringLiteral("melodic"), QStringLiteral("悠扬"),
            QStringLiteral("C大调和弦，悠扬动听") },
        { QStringLiteral("short"), QStringLiteral("短促"), QStringLiteral("极简滴答声") },
        { QStringLiteral("echo"), QStringLiteral("回声"), QStringLiteral("山谷回荡的余韵") },
        { QStringLiteral("piano"), QStringLiteral("钢琴"), QStringLiteral("柔美钢琴音色") },
        { QStringLiteral("xylophone"), QStringLiteral("木琴"), QStringLiteral("清脆木琴敲击") },
        { QStringLiteral("bell"), QStringLiteral("铃声"), QStringLiteral("寺庙铜铃之声") },
        { QStringLiteral("buzz"), QStringLiteral("蜂鸣"), QStringLiteral("温和低频震动") },
        { QStringLiteral("chime"), QStringLiteral("编钟"), QStringLiteral("古雅编钟，余韵悠长") },
    };
    return sounds;
}

QList<QVariantMap> NotificationSoundService::sounds()
{
    QList<QVariantMap> maps;
    for (const SoundDef &sound : catalogue()) {
        maps.append({ { QStringLiteral("id"), sound.id }, { QStringLiteral("name"), sound.name },
            { QStringLiteral("desc"), sound.desc } });
    }
    return maps;
}

QHash<QString, QString> &NotificationSoundService::systemTitles()
{
    static QHash<QString, QString> titles;
    return titles;
}

QString NotificationSoundService::soundFileName(const QString &id)
{
    // For example "piano" gives "veyra_notif_piano.wav", while "system:" ringtones and any other
    // unknown id share "veyra_notif_other.wav".
    const QString name = findSound(id) ? id : QStringLiteral("other");
    return QStringLiteral("veyra_notif_") + name + QStringLiteral(".wav");
}

void NotificationSoundService::_readPreferences()
{
    // Absent keys fall back to following the system, switched on and full volume, the same as the
    // fields' starting values.
    m_soundId = m_preferences.getString(kSoundKey).value_or(kSystem);
    m_enabled = m_preferences.getBool(kEnabledKey).value_or(true);
    m_volume = m_preferences.getDouble(kVolumeKey).value_or(1.0);
}

QCoro::Task<> NotificationSoundService::init()
{
    if (!m_initialized) {
        _readPreferences();
        m_initialized = true;
    }
    co_return;
}

QCoro::Task<> NotificationSoundService::reloadSettings()
{
    // Unlike init, this rereads on every call and also marks the service initialised.
    _readPreferences();
    m_initialized = true;
    co_return;
}

QCoro::Task<bool> NotificationSoundService::play()
{
    _readPreferences();
    // A negative stored volume silences too, since only values above 0 pass.
    if (!m_enabled || vibrateOnly() || m_volume <= 0)
        co_return false;
    // Both "system" and "system:" choices play the built-in bell. The result is true even when
    // _playSound then makes no sound.
    _playSound(usesSystemSound() ? kBell : m_soundId);
    co_return true;
}

QCoro::Task<> NotificationSoundService::playPreview(QString id)
{
    _readPreferences();
    if (m_volume <= 0 || id == kVibrateOnly)
        co_return;
    if (id.startsWith(kSystemPrefix)) {
        // The ringtone preview offers nothing here, so such a preview is silent.
        co_await SystemRingtoneService::preview(id.mid(kSystemPrefix.size()));
        co_return;
    }
    if (id == kSystem) {
        _playSound(kBell);
        co_return;
    }
    // Any ringtone preview is stopped before a built-in sound plays. An id outside the catalogue
    // is still synthesized, as the synth's ding-dong fallback.
    co_await SystemRingtoneService::stop();
    _playSound(id);
}

QCoro::Task<> NotificationSoundService::setSound(QString id)
{
    // The field changes before the write, so after a failed write the new id stays in memory until
    // the next read. The exception also skips the preview.
    m_soundId = id;
    stored(m_preferences.setString(kSoundKey, id), m_preferences);
    co_await playPreview(id);
}

QCoro::Task<> NotificationSoundService::setEnabled(bool value)
{
    m_enabled = value;
    stored(m_preferences.setBool(kEnabledKey, value), m_preferences);
    co_return;
}

QCoro::Task<> NotificationSoundService::setVolume(double value)
{
    // For example, 1.7 is kept and stored as 1.0, and -0.2 as 0.0.
    m_volume = std::clamp(value, 0.0, 1.0);
    stored(m_preferences.setDouble(kVolumeKey, m_volume), m_preferences);
    co_return;
}

void NotificationSoundService::_playSound(const QString &id)
{
    // Counted before any step that can fail, so an attempt that makes no sound still counts.
    ++m_playCount;
    try {
        const QByteArray wav = NotificationSoundSynth(m_volume).wavBytes(id);
        const std::optional<QString> folder = privateTempFolder();
        if (!folder)
            return;
        const QString path = *folder + QLatin1Char('/') + soundFileName(id);
        if (FileWrites::replace(path, wav))
            return;
        // The path is handed over with the platform's native separators.
        WindowsNative::playSoundFile(QDir::toNativeSeparators(path));
    } catch (...) {
        // A sound that cannot be made is no reason to disturb the caller.
    }
}

QString NotificationSoundService::currentSoundName() const
{
    if (m_soundId == kVibrateOnly)
        return QStringLiteral("静音 · 仅震动");
    if (m_soundId == kSystem)
        return QStringLiteral("跟随系统");
    if (const auto uri = systemUri()) {
        const auto title = systemTitles().constFind(*uri);
        return title != systemTitles().cend() ? QStringLiteral("系统音 · ") + title.value()
                                              : QStringLiteral("系统通知音");
    }
    const SoundDef *sound = findSound(m_soundId);
    // An unknown stored id shows the first catalogue entry's name.
    return sound ? sound->name : catalogue().first().name;
}

std::optional<QString> NotificationSoundService::systemUri() const
{
    if (!m_soundId.startsWith(kSystemPrefix))
        return std::nullopt;
    return m_soundId.mid(kSystemPrefix.size());
}

bool NotificationSoundService::usesSystemSound() const
{
    return m_soundId == kSystem || m_soundId.startsWith(kSystemPrefix);
}

bool NotificationSoundService::vibrateOnly() const
{
    return m_soundId == kVibrateOnly;
}

QCoro::Task<QList<QVariantMap>> SystemRingtoneService::list()
{
    // No ringtones are listed; preview reports false and stop does nothing.
    co_return {};
}

QCoro::Task<bool> SystemRingtoneService::preview(QString)
{
    co_return false;
}

QCoro::Task<> SystemRingtoneService::stop()
{
    co_return;
}

} // namespace veyra
