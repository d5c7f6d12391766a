#include "platform/x11/ActiveWindowWatcher.h"

#include "platform/x11/WindowProcess.h"

namespace ovrin::platform {

bool ActiveWindowWatcher::start() {
    if (connection_) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    const xcb_atom_t atom = internAtom(connection->get(), "_NET_ACTIVE_WINDOW");
    if (atom == XCB_ATOM_NONE) return false;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection->get(), connection->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection->get());

    connection_ = std::move(connection);
    activeWindowAtom_ = atom;
    frontApplication_ = frontApplication();
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    readEvents();
    return true;
}

void ActiveWindowWatcher::stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    connection_.reset();
}

// Which application is in front: its process, or for a client whose process nobody can tell
// (a remote one), its window. Nothing while no window is active, as during a switch.
std::optional<std::int64_t> ActiveWindowWatcher::frontApplication() const {
    const auto window = activeWindow(connection_->get(), connection_->root);
    if (!window) return std::nullopt;
    if (const auto process = windowProcess(connection_->get(), *window)) return *process;
    return -static_cast<std::int64_t>(*window) - 1;
}

void ActiveWindowWatcher::readEvents() {
    bool activeWindowChanged = false;
    while (connection_) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_->get()));
        if (!event) {
            // Without the X server there is nothing in front to follow; the key's own source
            // reports the loss.
            if (xcb_connection_has_error(connection_->get())) stop();
            break;
        }
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notify->atom == activeWindowAtom_) activeWindowChanged = true;
    }
    if (!activeWindowChanged || !connection_) return;
    const auto application = frontApplication();
    if (!application || application == frontApplication_) return;
    frontApplication_ = application;
    if (onApplicationActivated) onApplicationActivated();
}

}  // namespace ovrin::platform
