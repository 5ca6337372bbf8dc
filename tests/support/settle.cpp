#include "support/settle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace veyra::test {

namespace {

// Rounds in a row that found nothing to do. One is not enough: handling an event can start work
// that only shows up as a ready socket or a zero-time timer on a later round.
constexpr int kQuietRounds = 5;

} // namespace

bool settle(const std::function<bool()> &quiet, std::chrono::milliseconds timeout)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(timeout);
    int quietRounds = 0;
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool handled = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        if (handled) {
            quietRounds = 0;
            continue;
        }
        if (quiet && !quiet()) {
            // Work on another thread, such as the HTTP client's, is still under way.
            quietRounds = 0;
            QThread::msleep(1);
            continue;
        }
        if (++quietRounds >= kQuietRounds)
            return true;
    }
    return false;
}

} // namespace veyra::test
