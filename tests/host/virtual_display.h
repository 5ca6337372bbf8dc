#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace veyra::test {

// A virtual display of the test's own, and what a desktop does that the tests need: asking a
// window to close, as its title bar's close button would; a notification area that docks a
// program's tray icon; clicks on a window.
class VirtualDisplay
{
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(5000);
    }

    static bool available()
    {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
    }

    // The server picks a free display number and writes it out once it accepts clients.
    bool start()
    {
        m_server.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp") });
        QByteArray number;
        while (!number.contains('\n') && m_server.waitForReadyRead(30000))
            number += m_server.readAllStandardOutput();
        if (!number.contains('\n'))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_connection = xcb_connect(m_name.toLatin1().constData(), nullptr);
        return m_connection && !xcb_connection_has_error(m_connection);
    }

    const QString &name() const { return m_name; }

    // A mapped top-level window with this title; 0 when there is none (yet).
    std::uint32_t findWindow(const QByteArray &title)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr),
            &std::free);
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (windowTitle(children[i]) == title && isViewable(children[i]))
                return children[i];
        }
        return 0;
    }

    void requestClose(std::uint32_t window)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

    // Takes the display's tray selection, as a notification area does; a program started later
    // finds a tray and asks to dock its icon here. False when the selection cannot be had.
    bool startTray()
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_tray = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_tray, screen->root, 0, 0, 64, 32, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_tray);
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        xcb_set_selection_owner(m_connection, m_tray, selection, XCB_CURRENT_TIME);
        const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
            xcb_get_selection_owner_reply(
                m_connection, xcb_get_selection_owner(m_connection, selection), nullptr),
            &std::free);
        if (!owner || owner->owner != m_tray)
            return false;
        // Programs already running hear of the new tray from the root window.
        xcb_client_message_event_t manager {};
        manager.response_type = XCB_CLIENT_MESSAGE;
        manager.format = 32;
        manager.window = screen->root;
        manager.type = atom("MANAGER");
        manager.data.data32[0] = XCB_CURRENT_TIME;
        manager.data.data32[1] = selection;
        manager.data.data32[2] = m_tray;
        xcb_send_event(m_connection, false, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
            reinterpret_cast<const char *>(&manager));
        xcb_flush(m_connection);
        return true;
    }

    // Docks the icons that asked for it since the last call: the icon's window goes into the tray
    // and is told so, after which it shows itself. The docked icon, 0 while there is none.
    std::uint32_t trayIcon()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(
                event, &std::free);
            if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
                continue;
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            constexpr std::uint32_t requestDock = 0;
            if (message->type == atom("_NET_SYSTEM_TRAY_OPCODE")
                && message->data.data32[1] == requestDock)
                dock(message->data.data32[2]);
        }
        return m_icon && isViewable(m_icon) ? m_icon : 0;
    }

    // A popup (a menu) on show, 0 when there is none.
    std::uint32_t findPopupMenu()
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
            xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr),
            &std::free);
        if (!tree)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            if (isPopup(children[i]))
                return children[i];
        }
        return 0;
    }

    struct Rect
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // Where the window lies on the screen.
    Rect geometry(std::uint32_t window)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr),
            &std::free);
        const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
            xcb_translate_coordinates_reply(
                m_connection, xcb_translate_coordinates(m_connection, window, root, 0, 0), nullptr),
            &std::free);
        if (!size || !origin)
            return {};
        return { origin->dst_x, origin->dst_y, size->width, size->height };
    }

    // A press and release of the mouse button (1 left, 3 right) at x, y of the window.
    void click(std::uint32_t window, int x, int y, std::uint8_t button)
    {
        const Rect at = geometry(window);
        xcb_button_press_event_t event {};
        event.detail = button;
        event.time = XCB_CURRENT_TIME;
        event.root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        event.event = window;
        event.child = XCB_NONE;
        event.root_x = std::int16_t(at.x + x);
        event.root_y = std::int16_t(at.y + y);
        event.event_x = std::int16_t(x);
        event.event_y = std::int16_t(y);
        event.same_screen = 1;
        event.response_type = XCB_BUTTON_PRESS;
        // Sent to the program that made the window, whatever input it asked the server for.
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&event));
        event.response_type = XCB_BUTTON_RELEASE;
        // The button is down while it is released.
        event.state = std::uint16_t(XCB_BUTTON_MASK_1 << (button - 1));
        xcb_send_event(m_connection, false, window, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

private:
    void dock(xcb_window_t icon)
    {
        m_icon = icon;
        xcb_reparent_window(m_connection, icon, m_tray, 0, 0);
        xcb_client_message_event_t embedded {};
        embedded.response_type = XCB_CLIENT_MESSAGE;
        embedded.format = 32;
        embedded.window = icon;
        embedded.type = atom("_XEMBED");
        constexpr std::uint32_t embeddedNotify = 0;
        embedded.data.data32[0] = XCB_CURRENT_TIME;
        embedded.data.data32[1] = embeddedNotify;
        embedded.data.data32[3] = m_tray;
        xcb_send_event(m_connection, false, icon, XCB_EVENT_MASK_NO_EVENT,
            reinterpret_cast<const char *>(&embedded));
        xcb_flush(m_connection);
    }

    // Shown, and placed by the program itself rather than by a window manager, as menus are.
    bool isPopup(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE && reply->override_redirect;
    }

    xcb_atom_t atom(const char *name)
    {
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_connection,
                xcb_intern_atom(m_connection, false, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    QByteArray windowTitle(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, false, window, XCB_ATOM_WM_NAME,
                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                nullptr),
            &std::free);
        if (!reply)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())),
            xcb_get_property_value_length(reply.get()));
    }

    bool isViewable(xcb_window_t window)
    {
        const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
            xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_tray = XCB_NONE;
    xcb_window_t m_icon = XCB_NONE;
};

} // namespace veyra::test
