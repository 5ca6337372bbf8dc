#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

namespace veyra {

// Counts the requests of one kind a screen has started, so that an answer can tell whether a
// newer request has begun since. Kept as a member of the screen.
class RequestGeneration
{
public:
    quint64 next() { return ++m_value; }
    quint64 current() const { return m_value; }

private:
    quint64 m_value = 0;
};

// Taken before a co_await in a screen's coroutine and asked after it: true while the screen is
// still in its navigator's stack (or, inside a dialog or sheet, while that overlay is still
// shown) and, when taken with (or watching) a generation, no newer request of that kind has
// started. The one guard of every screen's waits. A page
// that left the stack lingers until it is deleted: code resuming in it must not act.
//
//     const StillShown shown(this, m_loadGeneration);
//     const ApiResponse response = co_await m_api->something();
//     if (!shown)
//         co_return;
class StillShown
{
public:
    explicit StillShown(QWidget *screen)
        : m_screen(screen)
    { }
    // Starts a new request of the generation's kind. The generation must belong to `screen`,
    // since it is read only while the screen exists.
    StillShown(QWidget *screen, RequestGeneration &generation)
        : m_screen(screen)
        , m_generation(&generation)
        , m_taken(generation.next())
    { }

    // Watches the generation without starting a request of its kind: false once a newer one has
    // begun. The generation must belong to `screen`.
    static StillShown watching(QWidget *screen, const RequestGeneration &generation)
    {
        StillShown shown(screen);
        shown.m_generation = &generation;
        shown.m_taken = generation.current();
        return shown;
    }

    explicit operator bool() const
    {
        if (!m_screen || !isStillPlaced(m_screen))
            return false;
        return !m_generation || m_generation->current() == m_taken;
    }

    // True while the widget lies in a navigator's stack or in a shown overlay; a widget placed
    // under no navigator counts as placed while it exists.
    static bool isStillPlaced(const QWidget *screen);

private:
    QPointer<QWidget> m_screen;
    const RequestGeneration *m_generation = nullptr;
    quint64 m_taken = 0;
};

} // namespace veyra
