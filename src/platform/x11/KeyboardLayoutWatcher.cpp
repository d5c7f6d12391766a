#include "platform/x11/KeyboardLayoutWatcher.h"

#include "platform/x11/ServerKeyboard.h"

namespace ovrin::platform {

namespace {

bool rightAltIsAltGr(xcb_connection_t* connection) {
    const auto map = readKeyboardMap(connection);
    return map && rightAltTypesCharacters(*map);
}

}  // namespace

bool rightAltTypesCharacters(const std::string& display) {
    const auto connection = connectToX(display);
    return connection && rightAltIsAltGr(connection->get());
}

bool KeyboardLayoutWatcher::start() {
    if (connection_) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    connection_ = std::move(connection);
    rightAltTypesCharacters_ = rightAltIsAltGr(connection_->get());
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    readEvents();
    return true;
}

void KeyboardLayoutWatcher::stop() {
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    connection_.reset();
}

void KeyboardLayoutWatcher::readEvents() {
    bool mapChanged = false;
    while (connection_) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_->get()));
        if (!event) {
            if (xcb_connection_has_error(connection_->get())) stop();
            break;
        }
        if ((event->response_type & 0x7f) != XCB_MAPPING_NOTIFY) continue;
        const auto* notify = reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get());
        if (notify->request == XCB_MAPPING_KEYBOARD) mapChanged = true;
    }
    if (!mapChanged || !connection_) return;
    const bool altGr = rightAltIsAltGr(connection_->get());
    if (altGr == rightAltTypesCharacters_) return;
    rightAltTypesCharacters_ = altGr;
    if (onChanged) onChanged(altGr);
}

}  // namespace ovrin::platform
