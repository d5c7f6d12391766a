#include "platform/x11/X11RawInputSource.h"

#include "platform/x11/XInputRawEvents.h"

#include <xcb/xinput.h>

namespace ovrin::platform {

namespace {

// Raw events are an XInput 2.0 feature; asking for 2.2 gets them without the grab-dependent
// delivery of 2.0, so a grab by another client does not hide keys from us.
constexpr std::uint16_t wantedMajor = 2;
constexpr std::uint16_t wantedMinor = 2;

std::optional<std::uint8_t> xinputOpcode(xcb_connection_t* connection) {
    const auto* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present) return std::nullopt;
    XcbReply<xcb_input_xi_query_version_reply_t> version(xcb_input_xi_query_version_reply(
        connection, xcb_input_xi_query_version(connection, wantedMajor, wantedMinor), nullptr));
    if (!version || version->major_version < 2) return std::nullopt;
    return extension->major_opcode;
}

bool selectRawEvents(xcb_connection_t* connection, xcb_window_t root, X11RawInputSource::Listen listen) {
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{};
    // Master devices only: each slave's event is repeated on its master, and counting both would
    // report every key twice. Synthetic keys from XTest reach the masters as well.
    mask.head.deviceid = XCB_INPUT_DEVICE_ALL_MASTER;
    mask.head.mask_len = 1;
    mask.bits = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (listen == X11RawInputSource::Listen::keysAndClicks)
        mask.bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    const auto cookie = xcb_input_xi_select_events_checked(connection, root, 1, &mask.head);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

}  // namespace

X11RawInputSource::~X11RawInputSource() { stop(); }

bool X11RawInputSource::available() const {
    if (connection_) return true;
    auto connection = connectToX(display_);
    return connection && xinputOpcode(connection->get());
}

bool X11RawInputSource::start(ShortcutChoice) {
    if (connection_) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    const auto opcode = xinputOpcode(connection->get());
    if (!opcode || !selectRawEvents(connection->get(), connection->root, listen_)) return false;

    connection_ = std::move(connection);
    xinputOpcode_ = *opcode;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    // Events read along with the replies above already sit in xcb's queue, where the socket
    // notifier cannot see them.
    readEvents();
    return true;
}

void X11RawInputSource::stop() {
    // stop() may run inside the notifier's own signal (a callback, a broken connection), where
    // deleting it at once would pull it from under Qt.
    if (notifier_) {
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    connection_.reset();
}

void X11RawInputSource::readEvents() {
    while (connection_) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_->get()));
        if (!event) {
            if (xcb_connection_has_error(connection_->get())) connectionBroken();
            return;
        }
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC) continue;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event.get());
        if (generic->extension != xinputOpcode_) continue;
        // Every raw event starts with the same fields; `detail` is the key code or button.
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event.get());
        const auto input = rawInputFromXInput(raw->event_type, raw->detail);
        if (input && onInput) onInput(*input);
    }
}

// A dead connection never recovers: drop it, so that a restart connects afresh.
void X11RawInputSource::connectionBroken() {
    stop();
    if (onLost) onLost();
}

}  // namespace ovrin::platform
