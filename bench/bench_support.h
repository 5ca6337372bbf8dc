#pragma once

// What the benchmarks of painted lists share: pictures for their media, served as cached files so
// scrolling decodes real pictures without waiting on the network; the process's memory and what
// the in-process local server's part of it is; its CPU time; a wait that wakes on every event, and
// one that sleeps; and frame-time figures.

#include "widgets/media_image_services.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace veyra::bench {

inline constexpr int kPictures = 100;

// Names a hostile member can give itself: the long one given, a letter under 5,000 combining marks
// and 10,000 emoji.
inline QStringList hostileNames(const QString &longName)
{
    QString combining = QStringLiteral("a");
    for (int i = 0; i < 5000; ++i)
        combining += QChar(0x0301 + i % 16);
    return { longName, combining, QStringLiteral("😀").repeated(10000) };
}

// The picture a media URL stands for: the number in its last segment, modulo kPictures.
inline void servePictures(const QString &folder)
{
    for (int i = 0; i < kPictures; ++i) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 360 / kPictures, 160, 220));
        QPainter painter(&image);
        painter.setPen(Qt::white);
        painter.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
        painter.end();
        image.save(QDir(folder).filePath(QStringLiteral("%1.jpg").arg(i)));
    }
    const auto file = [folder](QString url) -> QCoro::Task<std::optional<QString>> {
        const QString name = url.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
        co_return QDir(folder).filePath(QStringLiteral("%1.jpg").arg(name.toInt() % kPictures));
    };
    MediaImageServices::process().cachedFile = file;
    MediaImageServices::process().fetchToCache = file;
}

// A figure of /proc/self/status in MiB: "VmRSS" (resident memory) or "VmHWM" (its peak).
inline double statusMiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// Resident memory of the process.
inline double residentMiB()
{
    return statusMiB("VmRSS");
}

// The peak of the resident memory since the last resetPeakResident().
inline double peakResidentMiB()
{
    return statusMiB("VmHWM");
}

// Starts the peak anew from the resident memory of now.
inline void resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// The longest time the event loop went without turning while it watched, in milliseconds: what a
// user feels as the interface stopping, whoever made it stop. A timer that asks to run every
// millisecond measures the gaps between its runs.
class BlockWatch
{
public:
    BlockWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        m_longestMs = 0;
        m_since.start();
        m_timer.start();
    }

    // The longest gap since start(), the last stretch until now included.
    double stop()
    {
        tick();
        m_timer.stop();
        return m_longestMs;
    }

private:
    void tick()
    {
        m_longestMs = std::max(m_longestMs, double(m_since.nsecsElapsed()) / 1e6);
        m_since.start();
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    double m_longestMs = 0;
};

// What the thing `build` makes costs in resident memory while it lives. Free memory is handed back
// before, so what it holds cannot hide in pages the run left resident, and after, so what building
// it took and let go is not counted. The benches subtract this for what the in-process local
// server keeps, which the program itself never holds.
template<typename Build> double residentCostOf(Build &&build)
{
    const auto trim = [] {
#ifdef __GLIBC__
        malloc_trim(0);
#endif
    };
    trim();
    const double before = residentMiB();
    const auto kept = build();
    trim();
    return residentMiB() - before;
}

// The heap: what the process's allocations hold, and what the allocator keeps free without giving
// it back to the system (counted in the resident memory once touched). Zero where unknown.
struct HeapFigures
{
    double inUseMiB = 0;
    double heldFreeMiB = 0;
};

inline HeapFigures heapFigures()
{
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return { double(info.uordblks + info.hblkhd) / 1048576.0, double(info.fordblks) / 1048576.0 };
#else
    return {};
#endif
}

// The CPU time this process has spent, every thread of it, in clock ticks.
inline long cpuTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // Past the name in parentheses: the state is field 0, user and system time fields 11 and 12.
    const QList<QByteArray> fields = stat.readAll().split(')').last().trimmed().split(' ');
    return fields.size() > 12 ? fields[11].toLong() + fields[12].toLong() : 0;
}

// Runs the event loop for that long; it sleeps unless something wakes it.
inline void stayIdle(int seconds)
{
    QEventLoop idle;
    QTimer::singleShot(seconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
}

// Runs the loop until the condition holds, waking on every event rather than on a poll.
inline bool spinUntil(const std::function<bool()> &done, int limitMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the loop for that long.
inline void spinFor(int ms)
{
    spinUntil([] { return false; }, ms);
}

// Scrolls the list from one end to the other, three steps of its bar a frame, painting each
// frame; the frame times in milliseconds, sorted.
inline std::vector<double> scrollFrames(QAbstractScrollArea *list, bool upwards)
{
    QScrollBar *bar = list->verticalScrollBar();
    const int step = bar->singleStep() * 3;
    std::vector<double> frames;
    QElapsedTimer timer;
    for (int done = 0; done <= bar->maximum(); done += step) {
        timer.start();
        bar->setValue(upwards ? bar->maximum() - done : done);
        list->viewport()->repaint();
        QCoreApplication::processEvents();
        frames.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

inline double percentile(const std::vector<double> &sorted, double share)
{
    return sorted.empty() ? 0 : sorted[size_t(double(sorted.size() - 1) * share)];
}

} // namespace veyra::bench
