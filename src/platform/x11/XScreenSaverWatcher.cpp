/*
 * Tracks whether the X screen saver is on over a private XCB connection and calls onActivated when
 * it turns on. start checks for the extension, selects its notify and cycle events on the root
 * window, and reads the current state. It then hands the connection to an XEventReader, whose
 * batches arrive in handle. stop and the destructor close the reader and clear the state.
 */
#include "platform/x11/XScreenSaverWatcher.h"

#include <xcb/screensaver.h>

namespace ovrin::platform {

namespace {

// Cycling is the saver changing its picture: still on.
bool isOn(std::uint8_t state) { return state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE; }

}  // namespace

bool XScreenSaverWatcher::start() {
    // Calling start again while the reader still holds a connection does nothing and reports
    // success.
    if (reader_.connection()) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    const auto* extension = xcb_get_extension_data(connection->get(), &xcb_screensaver_id);
    if (!extension || !extension->present) return false;
    xcb_screensaver_select_input(connection->get(), connection->root,
                                 XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
    XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
        connection->get(), xcb_screensaver_query_info(connection->get(), connection->root), nullptr));
    // Reading the state now means a saver that is already on counts as active, so its next event
    // does not fire onActivated. If the query fails, the saver is assumed off.
    active_ = info && isOn(info->state);
    firstEvent_ = extension->first_event;
    reader_.open(std::move(*connection), [this](XEventReader::Events events) { handle(events); });
    return true;
}

void XScreenSaverWatcher::stop() {
    reader_.close();
    active_ = false;
}

void XScreenSaverWatcher::handle(const XEventReader::Events& events) {
    // Without the server there is no screen saver to follow.
    if (!reader_.connection()) active_ = false;
    bool cameOn = false;
    for (const auto& event : events) {
        // Extension events are numbered from the base the server assigned, so the notify event's
        // code is that base plus XCB_SCREENSAVER_NOTIFY.
        if (eventType(*event) != firstEvent_ + XCB_SCREENSAVER_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event.get());
        const bool on = isOn(notify->state);
        // Only an off-to-on change counts, and a burst fires at most once. For example, states
        // off, on, off in one batch fire onActivated once and leave active_ false.
        if (on && !active_) cameOn = true;
        active_ = on;
    }
    if (cameOn && onActivated) onActivated();
}

}  // namespace ovrin::platform
