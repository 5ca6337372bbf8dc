#include "support/settle.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace veyra::test {

namespace {

// Rounds in a row that found nothing to do. One is not enough: handling an event can start work
// that only shows up as a ready socket or a zero-time timer on a later round.
constexpr int kIdleRounds = 5;
// A running animation keeps the loop busy for good. Once it has gone round this often, whatever
// was started before has had its turn: a chain of events that long would be a fault of its own.
constexpr int kBusyRounds = 200;

} // namespace

bool settle(const std::function<bool()> &quiet, std::chrono::milliseconds timeout)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    const QDeadlineTimer deadline(timeout);
    int idleRounds = 0;
    int rounds = 0;
    while (!deadline.hasExpired()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool handled = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
        if (quiet && !quiet()) {
            // Work on another thread, such as the HTTP client's, is still under way.
            idleRounds = 0;
            rounds = 0;
            if (!handled)
                QThread::msleep(1);
            continue;
        }
        idleRounds = handled ? 0 : idleRounds + 1;
        if (idleRounds >= kIdleRounds || ++rounds >= kBusyRounds)
            return true;
    }
    return false;
}

} // namespace veyra::test
