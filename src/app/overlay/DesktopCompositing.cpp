/*
 * Asks the X server whether any client owns the compositing-manager selection for screen 0.
 */
#include "app/overlay/DesktopCompositing.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace ovrin::app {

bool desktopComposites() {
    auto* application = qGuiApp;
    // With no application or no X11 connection there is nothing to ask, so the answer is true.
    if (!application) return true;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    // A compositing manager owns this selection for the screen it composes (EWMH).
    const std::string name = "_NET_WM_CM_S0";
    // only_if_exists is 1, so a name no client has created comes back as XCB_ATOM_NONE and means
    // no compositor; a failed reply also counts as none.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return false;
    const xcb_atom_t selection = atom->atom;
    // XCB allocates replies with malloc, so each one is released with free after its field is
    // read.
    std::free(atom);
    if (selection == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    if (!owner) return false;
    const bool owned = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return owned;
}

}  // namespace ovrin::app
