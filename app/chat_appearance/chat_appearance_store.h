#pragma once

#include "chat_appearance/chat_appearance.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace veyra {

class Clock;
class PreferenceStore;

// Importing a background image failed; the text says what and why.
class ChatBackdropImportError : public std::runtime_error
{
public:
    explicit ChatBackdropImportError(const QString &message);
    QString message() const { return QString::fromStdString(what()); }
};

// The chosen chat backgrounds in the preference store, and the images imported for them.
// Process-wide; `changes()` holds the global backdrop as last saved.
class ChatBackdropStore : public QObject
{
    Q_OBJECT

public:
    static const QString kPresetKey;
    static const QString kImageKey;
    static const QString kFolderName;

    // `folder` is where imported images go and the only place whose files it deletes.
    ChatBackdropStore(
        PreferenceStore &preferences, QString folder, Clock &clock, QObject *parent = nullptr);

    // On the process's preference store and "chat_background" of the support folder.
    static ChatBackdropStore &instance();

    static QString presetKey(const std::optional<QString> &chatId = std::nullopt);
    static QString imageKey(const std::optional<QString> &chatId = std::nullopt);

    const QString &folder() const { return m_folder; }
    // The default backdrop until the first save.
    const ChatBackdrop &changes() const { return m_changes; }

    // The chat's own backdrop when it has one, else the global one.
    QCoro::Task<ChatBackdrop> load(std::optional<QString> chatId = std::nullopt);
    // False when the preference file could not be written; nothing is deleted then.
    QCoro::Task<bool> savePreset(std::optional<QString> preset);
    // With none or an empty path the global image is dropped.
    QCoro::Task<bool> saveImage(std::optional<QString> path);
    // Copies the file into the folder and answers the copy's path; stores nothing. Throws
    // ChatBackdropImportError.
    QCoro::Task<QString> importImage(QString sourcePath);

    // The name of the copy: from the file name's last point on, lower-cased, when that is at
    // most six characters; ".jpg" otherwise.
    static QString extensionOf(const QString &sourcePath);

Q_SIGNALS:
    // Only when the held global backdrop really changes.
    void changed(const veyra::ChatBackdrop &backdrop);

private:
    ChatBackdrop loadNow(const std::optional<QString> &chatId) const;
    // Removes the global image key, then the file; false (file kept) when the key stays.
    bool dropGlobalImage();
    // Deletes a file only when it lies in the folder; failures are ignored.
    void deleteQuietly(const QString &path) const;
    void announce();

    PreferenceStore &m_preferences;
    QString m_folder;
    Clock &m_clock;
    ChatBackdrop m_changes;
};

} // namespace veyra
