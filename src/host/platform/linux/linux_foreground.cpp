/*
 * Asks the X server for the active window and its process id, then reads that process's name from
 * /proc. Each call opens its own connection and closes it on return, so nothing is kept between
 * calls. Any step that fails, from an unset DISPLAY to an empty name, ends in no answer.
 */
#include "linux_platform.h"

#include <QFile>
#include <memory>
#include <xcb/xcb.h>

namespace vemra::host::platform {

namespace {

struct XcbConnection {
    xcb_connection_t* c = nullptr;
    explicit XcbConnection(const char* display)
        : c(xcb_connect(display, nullptr))
    { }
    // xcb_connect returns a connection object even on failure, and that one must be disconnected
    // too.
    ~XcbConnection() { xcb_disconnect(c); }
    bool ok() const { return c && !xcb_connection_has_error(c); }
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks only for an existing atom; if the name was never interned, the result is
    // XCB_ATOM_NONE, which cardinalProperty turns into no value.
    const auto cookie = xcb_intern_atom(c, 1, uint16_t(qstrlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

std::optional<uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    // Reads one 32-bit unit from offset 0. An absent property has format 0 and one of another type
    // carries no data, so the test below rejects both.
    const auto cookie = xcb_get_property(c, 0, window, property, type, 0, 1);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(xcb_get_property_reply(c, cookie, nullptr), &free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

} // namespace

std::optional<QString> LinuxForegroundProcess::foregroundProcessName()
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return std::nullopt;
    XcbConnection x(display.constData());
    if (!x.ok())
        return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data;
    if (!screen)
        return std::nullopt;
    const auto active = cardinalProperty(x.c, screen->root, atom(x.c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == 0)
        return std::nullopt;
    const auto pid = cardinalProperty(x.c, *active, atom(x.c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!pid || *pid == 0)
        return std::nullopt;
    QFile comm(QStringLiteral("/proc/%1/comm").arg(*pid));
    if (!comm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The kernel ends the name with a newline and cuts it to 15 characters.
    const QString name = QString::fromUtf8(comm.readAll()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

} // namespace vemra::host::platform
