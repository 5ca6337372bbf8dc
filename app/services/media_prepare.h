#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>

namespace veyra {

// A file ready for upload: a recompressed copy of our own, or the picked file itself.
struct PreparedMedia
{
    QString path;
    bool isTemporary = false; // a copy in our temporary folder, which its holder deletes

    // Deletes a temporary copy when it exists; leaves a picked file alone. Never fails.
    QCoro::Task<> deleteIfTemporary() const;
};

enum class MediaPrepareErrorKind
{
    tooLarge,
    compressionFailed,
};

// The one failure of a preparation; `message` is shown to the user unchanged.
class MediaPrepareException : public std::exception
{
public:
    MediaPrepareException(MediaPrepareErrorKind kind, QString message);

    MediaPrepareErrorKind kind() const { return m_kind; }
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

    static MediaPrepareException imageUnreadable();
    static MediaPrepareException imageTooLarge();
    static MediaPrepareException videoUnreadable();
    static MediaPrepareException videoTooLarge();

private:
    MediaPrepareErrorKind m_kind;
    QString m_message;
    QByteArray m_what;
};

// Makes picked pictures and videos fit the server's limits before they are uploaded. Pictures are
// recompressed to JPEG on a background worker; videos go up unchanged.
class MediaPrepare
{
public:
    static constexpr int kMaxSide = 1920;
    static constexpr qint64 kMaxImageBytes = 10'485'760;
    static constexpr qint64 kMaxVideoBytes = 62'914'560;

    // Answers an upright JPEG of at most kMaxSide pixels on its longer side and at most
    // kMaxImageBytes, written to a folder of its own in the private temporary folder; or the
    // picked file itself when it cannot be recompressed and is small enough.
    static QCoro::Task<PreparedMedia> prepareImage(QString path);
    static QCoro::Task<PreparedMedia> prepareVideo(QString path);

    enum class CompressFailure
    {
        decodeFailed,
        encodeFailed,
        tooLarge,
    };
    struct CompressOutcome
    {
        std::optional<CompressFailure> failure;
        QByteArray bytes; // the JPEG when there is no failure
    };
    // The recompression itself, from the file's bytes; runs on a worker thread. The first JPEG
    // quality of 85, 70 and 60 whose result is at most maxBytes wins.
    static CompressOutcome _compressImage(
        const QByteArray &bytes, qint64 maxBytes = kMaxImageBytes);

    // Where the recompressed copies go; the private temporary folder unless set. For tests.
    static void setTemporaryFolder(std::optional<QString> folder);
};

} // namespace veyra
