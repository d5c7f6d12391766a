#include "platform/x11/XScreenSaverWatcher.h"

#include <xcb/screensaver.h>

namespace ovrin::platform {

namespace {

// Cycling is the saver changing its picture: still on.
bool isOn(std::uint8_t state) { return state == XCB_SCREENSAVER_STATE_ON || state == XCB_SCREENSAVER_STATE_CYCLE; }

}  // namespace

bool XScreenSaverWatcher::start() {
    if (connection_) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    const auto* extension = xcb_get_extension_data(connection->get(), &xcb_screensaver_id);
    if (!extension || !extension->present) return false;
    xcb_screensaver_select_input(connection->get(), connection->root,
                                 XCB_SCREENSAVER_EVENT_NOTIFY_MASK | XCB_SCREENSAVER_EVENT_CYCLE_MASK);
    XcbReply<xcb_screensaver_query_info_reply_t> info(xcb_screensaver_query_info_reply(
        connection->get(), xcb_screensaver_query_info(connection->get(), connection->root), nullptr));
    active_ = info && isOn(info->state);

    connection_ = std::move(connection);
    firstEvent_ = extension->first_event;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    readEvents();
    return true;
}

void XScreenSaverWatcher::stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    connection_.reset();
    active_ = false;
}

void XScreenSaverWatcher::readEvents() {
    bool cameOn = false;
    while (connection_) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_->get()));
        if (!event) {
            if (xcb_connection_has_error(connection_->get())) stop();
            break;
        }
        if ((event->response_type & 0x7f) != firstEvent_ + XCB_SCREENSAVER_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_screensaver_notify_event_t*>(event.get());
        const bool on = isOn(notify->state);
        if (on && !active_) cameOn = true;
        active_ = on;
    }
    if (cameOn && onActivated) onActivated();
}

}  // namespace ovrin::platform
