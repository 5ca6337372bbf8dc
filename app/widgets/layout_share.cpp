/*
 * Meters layout time per event-loop turn with one static clock. The first left() call in a turn
 * starts the clock and posts a zero-delay reset, and later calls compare the elapsed time with
 * kShare.
 */
#include "widgets/layout_share.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace veyra {

namespace {

struct Turn
{
    bool started = false;
    QElapsedTimer clock;
};

Turn &turn()
{
    static Turn current;
    return current;
}

} // namespace

bool LayoutShare::left()
{
    QCoreApplication *application = QCoreApplication::instance();
    // Without an application there is no loop to end a turn, so every call answers yes.
    if (!application)
        return true;
    Turn &now = turn();
    if (!now.started) {
        now.started = true;
        now.clock.start();
        // The turn ends when the loop comes round again.
        QTimer::singleShot(0, application, [] { turn().started = false; });
        return true;
    }
    return now.clock.elapsed() < kShare.count();
}

} // namespace veyra
