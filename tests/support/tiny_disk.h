#pragma once

#include "utils/file_write.h"

#include <QFileDevice>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <system_error>

namespace veyra::test {

// Every write of the program lands on a disk with only so many bytes free, while it lives: a
// write takes what still fits and then fails as the system does when the disk is full, with the
// system's own words. Any thread.
class TinyDisk
{
public:
    explicit TinyDisk(qint64 freeBytes)
        : m_free(freeBytes)
    {
        FileWrites::useWriter([this](QFileDevice &file, QByteArrayView bytes) {
            QMutexLocker lock(&m_mutex);
            const qint64 fits = std::min<qint64>(m_free, bytes.size());
            FileWrites::Step step;
            if (fits > 0)
                step = FileWrites::systemWrite(file, bytes.first(fits));
            m_free -= step.written;
            if (step.error.isEmpty() && step.written < bytes.size()) {
                step.error = QString::fromStdString(std::generic_category().message(ENOSPC));
                step.diskFull = true;
            }
            return step;
        });
    }
    ~TinyDisk() { FileWrites::useWriter({}); }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

private:
    QMutex m_mutex;
    qint64 m_free;
};

} // namespace veyra::test
