#pragma once

#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ovrin::platform {

// Reads the events of a connection of one's own to the X server on the Qt event loop, as they
// arrive. The events waiting at once are handed over together, so that a watcher answers a
// burst once; when the server has broken the connection, it is closed before they are handed
// over. Main thread only.
class XEventReader {
public:
    using Events = std::vector<XcbReply<xcb_generic_event_t>>;

    XEventReader() = default;
    ~XEventReader() { close(); }
    XEventReader(const XEventReader&) = delete;
    XEventReader& operator=(const XEventReader&) = delete;

    // Takes `connection` and reads its events into `onEvents` from now on, those already waiting
    // first.
    void open(XcbConnection connection, std::function<void(Events)> onEvents);
    void close();

    // Null once closed.
    const XcbConnection* connection() const { return connection_ ? &*connection_ : nullptr; }

private:
    void read();

    std::optional<XcbConnection> connection_;
    std::function<void(Events)> onEvents_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// The event's type without the bit that marks it as sent by another client.
inline std::uint8_t eventType(const xcb_generic_event_t& event) { return event.response_type & 0x7f; }

}  // namespace ovrin::platform
