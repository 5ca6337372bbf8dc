#include "utils/file_write.h"

#include "utils/log_categories.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThread>

#include <cerrno>
#include <system_error>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace veyra {

namespace {

struct WriteState
{
    QMutex mutex;
    std::function<void()> tell;
    bool full = false; // seen in this run
    bool told = false;
};

WriteState &writeState()
{
    static WriteState s;
    return s;
}

constexpr qint64 kCopySlice = 256 * 1024;

// The system's words for running out of space, as the file layer words them.
bool meansNoSpace(const QString &error)
{
    static const QString noSpace = QString::fromStdString(std::generic_category().message(ENOSPC));
#ifdef EDQUOT
    static const QString quota = QString::fromStdString(std::generic_category().message(EDQUOT));
#else
    static const QString quota = noSpace;
#endif
    return error.endsWith(noSpace) || error.endsWith(quota);
}

void tellOnUiThread(std::function<void()> tell)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        tell();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(tell), Qt::QueuedConnection);
}

// Logs the failure, and on the first full disk of the run tells the user.
WriteFailure noted(const QString &path, WriteFailure failure)
{
    failure.error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), failure.error);
    qCWarning(lcApp).noquote() << "write failed:" << failure.error;
    if (!failure.diskFull)
        return failure;
    std::function<void()> tell;
    {
        WriteState &s = writeState();
        QMutexLocker lock(&s.mutex);
        s.full = true;
        if (!s.told && s.tell) {
            s.told = true;
            tell = s.tell;
        }
    }
    if (tell)
        tellOnUiThread(std::move(tell));
    return failure;
}

QString pathOf(const QFileDevice &file)
{
    return file.fileName();
}

} // namespace

std::optional<WriteFailure> FileWrites::write(QFileDevice &file, QByteArrayView bytes)
{
    // The system may take fewer bytes than asked without an error: a disk that fills part way
    // through takes what still fits. The rest is asked for again, and that write then fails with
    // the system's reason.
    while (!bytes.isEmpty()) {
        const qint64 written = file.write(bytes.data(), bytes.size());
        if (written <= 0) {
            if (file.error() == QFileDevice::NoError)
                return noted(pathOf(file), { QStringLiteral("the system took no bytes"), false });
            const QString error = file.errorString();
            return noted(pathOf(file),
                { error, file.error() == QFileDevice::ResourceError || meansNoSpace(error) });
        }
        bytes = bytes.sliced(written);
    }
    return std::nullopt;
}

WriteFailure FileWrites::failureOf(const QFileDevice &file, const QString &what)
{
    const QString error = file.errorString();
    return noted(pathOf(file),
        { what + QStringLiteral(": ") + error,
            file.error() == QFileDevice::ResourceError || meansNoSpace(error) });
}

std::optional<WriteFailure> FileWrites::replace(
    const QString &path, QByteArrayView bytes, FileAccess access)
{
    QSaveFile file(path);
    // Unbuffered: a buffered write answers success for what it only kept in memory, and the
    // failure of the flush at the end is not one that stops the rename.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failureOf(file, QStringLiteral("cannot open"));
    if (access == FileAccess::Private
        && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        WriteFailure failure = failureOf(file, QStringLiteral("cannot make it private"));
        file.cancelWriting();
        return failure;
    }
    if (std::optional<WriteFailure> failure = write(file, bytes)) {
        file.cancelWriting();
        return failure;
    }
    if (!file.commit())
        return failureOf(file, QStringLiteral("cannot put the new file in place"));
    return std::nullopt;
}

std::optional<WriteFailure> FileWrites::copy(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return noted(source, { QStringLiteral("cannot read: ") + in.errorString(), false });
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failureOf(out, QStringLiteral("cannot open"));
    for (;;) {
        const QByteArray slice = in.read(kCopySlice);
        if (in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return noted(source, { QStringLiteral("cannot read: ") + in.errorString(), false });
        }
        if (slice.isEmpty())
            break;
        if (std::optional<WriteFailure> failure = write(out, slice)) {
            out.cancelWriting();
            return failure;
        }
    }
    if (!out.commit())
        return failureOf(out, QStringLiteral("cannot put the new file in place"));
    return std::nullopt;
}

void FileWrites::onDiskFull(std::function<void()> tell)
{
    bool now = false;
    {
        WriteState &s = writeState();
        QMutexLocker lock(&s.mutex);
        s.tell = tell;
        now = tell && s.full && !s.told;
        if (now)
            s.told = true;
    }
    if (now)
        tellOnUiThread(std::move(tell));
}

void FileWrites::forgetDiskFull()
{
    WriteState &s = writeState();
    QMutexLocker lock(&s.mutex);
    s.full = false;
    s.told = false;
}

QString FileWrites::diskFullNotice()
{
    return QStringLiteral("磁盘空间不足，部分内容未能保存。请清理磁盘空间。");
}

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path))
        return false;
#ifndef Q_OS_WIN
    // Only a folder of this user's is narrowed; a shared parent named by mistake is left alone.
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) == 0 && info.st_uid == ::getuid()
        && (info.st_mode & 0077) != 0)
        ::chmod(native.constData(), 0700);
#endif
    return true;
}

std::optional<QString> moveAside(const QString &path)
{
    const QString aside = path + QStringLiteral(".aside-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzz"));
    if (!QDir().rename(path, aside))
        return std::nullopt;
    return aside;
}

} // namespace veyra
