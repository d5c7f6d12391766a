#include "platform/x11/ActiveWindowWatcher.h"

#include "platform/x11/WindowProcess.h"

#include <algorithm>

namespace ovrin::platform {

bool ActiveWindowWatcher::start() {
    if (reader_.connection()) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    const xcb_atom_t atom = internAtom(connection->get(), "_NET_ACTIVE_WINDOW");
    if (atom == XCB_ATOM_NONE) return false;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection->get(), connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->get());

    activeWindowAtom_ = atom;
    frontApplication_ = frontApplication(*connection);
    reader_.open(std::move(*connection), [this](XEventReader::Events events) { handle(events); });
    return true;
}

void ActiveWindowWatcher::stop() { reader_.close(); }

// Which application is in front: its process, or for a client whose process nobody can tell
// (a remote one), its window. Nothing while no window is active, as during a switch.
std::optional<std::int64_t> ActiveWindowWatcher::frontApplication(const XcbConnection& connection) {
    const auto window = activeWindow(connection.get(), connection.root);
    if (!window) return std::nullopt;
    if (const auto process = windowProcess(connection.get(), *window)) return *process;
    return -static_cast<std::int64_t>(*window) - 1;
}

// Without the X server there is nothing in front to follow; the key's own source reports the loss.
void ActiveWindowWatcher::handle(const XEventReader::Events& events) {
    const bool activeWindowChanged = std::any_of(events.begin(), events.end(), [this](const auto& event) {
        return eventType(*event) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event.get())->atom == activeWindowAtom_;
    });
    const auto* connection = reader_.connection();
    if (!activeWindowChanged || !connection) return;
    const auto application = frontApplication(*connection);
    if (!application || application == frontApplication_) return;
    frontApplication_ = application;
    if (onApplicationActivated) onApplicationActivated();
}

}  // namespace ovrin::platform
