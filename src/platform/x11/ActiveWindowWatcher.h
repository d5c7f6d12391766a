#pragma once

#include "platform/x11/XEventReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ovrin::platform {

// Follows `_NET_ACTIVE_WINDOW` on the root window over a connection of its own and reports
// when the window in front belongs to another process than before: switching between two
// windows of one application is not another application coming forward.
class ActiveWindowWatcher {
public:
    explicit ActiveWindowWatcher(std::string display = {}) : display_(std::move(display)) {}
    ~ActiveWindowWatcher() { stop(); }
    ActiveWindowWatcher(const ActiveWindowWatcher&) = delete;
    ActiveWindowWatcher& operator=(const ActiveWindowWatcher&) = delete;

    // False when there is no X server or no window manager property to follow.
    bool start();
    void stop();

    std::function<void()> onApplicationActivated;

private:
    void handle(const XEventReader::Events& events);
    static std::optional<std::int64_t> frontApplication(const XcbConnection& connection);

    std::string display_;
    XEventReader reader_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    std::optional<std::int64_t> frontApplication_;
};

}  // namespace ovrin::platform
