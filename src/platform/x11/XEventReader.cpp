#include "platform/x11/XEventReader.h"

namespace ovrin::platform {

void XEventReader::open(XcbConnection connection, std::function<void(Events)> onEvents) {
    close();
    connection_ = std::move(connection);
    onEvents_ = std::move(onEvents);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->get()), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    read();
}

void XEventReader::close() {
    if (notifier_) {
        // Closing may happen inside the notifier's own signal.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    connection_.reset();
}

void XEventReader::read() {
    Events events;
    while (connection_) {
        XcbReply<xcb_generic_event_t> event(xcb_poll_for_event(connection_->get()));
        if (!event) {
            if (xcb_connection_has_error(connection_->get())) close();
            break;
        }
        events.push_back(std::move(event));
    }
    if (onEvents_ && (!events.empty() || !connection_)) onEvents_(std::move(events));
}

}  // namespace ovrin::platform
