/*
 * Keeps the chosen chat backgrounds as preference keys: a global pair, plus optional per-chat
 * pairs suffixed with ":" and the chat id. It also manages the image files copied into its own
 * folder. Reads go through the chat image, the chat preset, the global image and the global
 * preset, in that order. Saves write only the global keys; each save then reloads the global
 * backdrop and emits changed when it differs from the one held. Importing only copies a file and
 * answers its path, and replaced images are deleted only when they sit directly in the folder.
 */
#include "chat_appearance/chat_appearance_store.h"

#include "utils/clock.h"
#include "utils/debug_log.h"
#include "utils/file_write.h"
#include "utils/log_categories.h"
#include "utils/preference_store.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace veyra {

namespace {

constexpr int kMaxExtensionLength = 6;
const QString kDefaultExtension = QStringLiteral(".jpg");
const QString kDefaultPreset = QStringLiteral("default");

// None, the empty string and "default" all mean the default, so each collapses to none, and
// savePreset stores the default as a missing key.
std::optional<QString> normalise(const std::optional<QString> &preset)
{
    if (!preset || preset->isEmpty() || *preset == kDefaultPreset)
        return std::nullopt;
    return preset;
}

bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// For example, key "settings_chat_background" with chat "42" gives "settings_chat_background:42";
// no chat id, or an empty one, gives the global key unchanged.
QString scopedKey(const QString &key, const std::optional<QString> &chatId)
{
    return hasText(chatId) ? key + QLatin1Char(':') + *chatId : key;
}

} // namespace

ChatBackdropImportError::ChatBackdropImportError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

const QString ChatBackdropStore::kPresetKey = QStringLiteral("settings_chat_background");
const QString ChatBackdropStore::kImageKey = QStringLiteral("settings_chat_background_image");
const QString ChatBackdropStore::kFolderName = QStringLiteral("chat_background");

ChatBackdropStore::ChatBackdropStore(
    PreferenceStore &preferences, QString folder, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_folder(std::move(folder))
    , m_clock(clock)
{ }

ChatBackdropStore &ChatBackdropStore::instance()
{
    // A function-local static: it is built on first use and lives until the process ends.
    static ChatBackdropStore store(PreferenceStore::instance(),
        QDir(PreferenceStore::supportFolder()).filePath(kFolderName), Clock::system());
    return store;
}

QString ChatBackdropStore::presetKey(const std::optional<QString> &chatId)
{
    return scopedKey(kPresetKey, chatId);
}

QString ChatBackdropStore::imageKey(const std::optional<QString> &chatId)
{
    return scopedKey(kImageKey, chatId);
}

QCoro::Task<ChatBackdrop> ChatBackdropStore::load(std::optional<QString> chatId)
{
    // Reads synchronously, so the task finishes without suspending.
    co_return loadNow(chatId);
}

ChatBackdrop ChatBackdropStore::loadNow(const std::optional<QString> &chatId) const
{
    // An empty chat id reads like none and goes straight to the global keys.
    if (hasText(chatId)) {
        const auto image = m_preferences.getString(imageKey(chatId));
        // The chat's image comes first and is returned even when a chat preset is also stored.
        if (hasText(image))
            return { .preset = std::nullopt, .imagePath = image };
        // Present at all, even empty or "default", the chat's own choice wins over the global.
        if (m_preferences.contains(presetKey(chatId)))
            return { .preset = normalise(m_preferences.getString(presetKey(chatId))),
                .imagePath = std::nullopt };
    }
    const auto image = m_preferences.getString(kImageKey);
    if (hasText(image))
        return { .preset = std::nullopt, .imagePath = image };
    return { .preset = normalise(m_preferences.getString(kPresetKey)), .imagePath = std::nullopt };
}

QCoro::Task<bool> ChatBackdropStore::savePreset(std::optional<QString> preset)
{
    const auto value = normalise(preset);
    const bool stored
        = value ? m_preferences.setString(kPresetKey, *value) : m_preferences.remove(kPresetKey);
    if (!stored)
        co_return false;
    // Choosing a preset clears the global image, because in loadNow an image would win over the
    // preset. The answer is false when that removal fails, even though the preset was written.
    const bool dropped = dropGlobalImage();
    // Announced even when the image key stayed, so listeners see whatever the store now holds.
    announce();
    co_return dropped;
}

QCoro::Task<bool> ChatBackdropStore::saveImage(std::optional<QString> path)
{
    if (!hasText(path)) {
        const bool dropped = dropGlobalImage();
        announce();
        co_return dropped;
    }
    // Read before overwriting, so the replaced file can be deleted afterwards.
    const auto old = m_preferences.getString(kImageKey);
    if (!m_preferences.setString(kImageKey, *path))
        co_return false;
    // The preset is removed because the image now decides the backdrop. Its removal result is the
    // answer, since the image key is already written.
    const bool presetRemoved = m_preferences.remove(kPresetKey);
    // The same file under another spelling is still the image in use.
    if (hasText(old) && *old != *path && QFileInfo(*old) != QFileInfo(*path))
        deleteQuietly(*old);
    announce();
    co_return presetRemoved;
}

bool ChatBackdropStore::dropGlobalImage()
{
    const auto old = m_preferences.getString(kImageKey);
    // The key goes first; if it cannot be removed, the file stays, so the stored path never names
    // a deleted file.
    if (!m_preferences.remove(kImageKey))
        return false;
    if (hasText(old))
        deleteQuietly(*old);
    return true;
}

void ChatBackdropStore::deleteQuietly(const QString &path) const
{
    const QFileInfo file(path);
    // QFileInfo reports a dangling symbolic link as not existing, yet it is still an entry that
    // can be removed.
    if (!file.exists() && !file.isSymLink())
        return;
    // The path comes from the preference file: anything outside the own folder is not ours.
    const QString own = QDir(m_folder).canonicalPath();
    // Both paths are canonicalised, so symbolic links and ".." parts are compared as the folders
    // they lead to. Only files directly in the folder match; one in a subfolder has another parent
    // and is kept. A folder that does not exist yet gives an empty canonical path, so nothing is
    // deleted.
    const QString parent = QDir(file.absolutePath()).canonicalPath();
    if (own.isEmpty() || parent != own || file.isDir()) {
        debugLog(lcLook(),
            QStringLiteral("[ChatBackdropStore] not deleting %1: outside %2")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(m_folder)));
        return;
    }
    // The result is ignored; a file that cannot be removed simply stays.
    QFile::remove(file.absoluteFilePath());
}

void ChatBackdropStore::announce()
{
    // This is always the global backdrop, since the save methods here write only global keys.
    ChatBackdrop next = loadNow(std::nullopt);
    if (next == m_changes)
        return;
    m_changes = std::move(next);
    Q_EMIT changed(m_changes);
}

QString ChatBackdropStore::extensionOf(const QString &sourcePath)
{
    const QString name = QFileInfo(sourcePath).fileName();
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    // The point counts toward the six. "photo.JPEG" gives ".jpeg" (five characters); "clip.backup"
    // gives seven and falls back to ".jpg", as does a name with no point.
    if (point < 0 || name.size() - point > kMaxExtensionLength)
        return kDefaultExtension;
    return name.mid(point).toLower();
}

QCoro::Task<QString> ChatBackdropStore::importImage(QString sourcePath)
{
    // Taken into a local before the first suspension, as are the clock reading and the target
    // name.
    const QString folder = m_folder;
    if (!QDir().mkpath(folder)) {
        throw ChatBackdropImportError(
            QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(folder)));
    }
    // Named "chat_bg_" plus the current time in milliseconds plus the source's extension.
    const QString target = QDir(folder).filePath(QStringLiteral("chat_bg_%1%2")
                                                     .arg(m_clock.now().toMSecsSinceEpoch())
                                                     .arg(extensionOf(sourcePath)));
    // A picked photo can be tens of megabytes: copy it on a worker. Nothing of the store is
    // touched after the wait, so the store may go meanwhile.
    const auto copy = [sourcePath, target]() -> QString {
        // A missing source gets its own text; an empty string from the lambda means the copy
        // succeeded.
        if (!QFile::exists(sourcePath))
            return QStringLiteral("the file does not exist");
        const std::optional<WriteFailure> failure = FileWrites::copy(sourcePath, target);
        return failure ? failure->error : QString();
    };
    QFuture<QString> copying = QtConcurrent::run(copy);
    const QString error = co_await copying;
    // Thrown inside the coroutine, so the exception reaches whoever awaits the task.
    if (!error.isEmpty()) {
        throw ChatBackdropImportError(QStringLiteral("Cannot copy %1 to %2: %3")
                                          .arg(QDir::toNativeSeparators(sourcePath),
                                              QDir::toNativeSeparators(target), error));
    }
    // Uses native separators, which is the spelling saveImage later stores and compares.
    co_return QDir::toNativeSeparators(target);
}

} // namespace veyra
