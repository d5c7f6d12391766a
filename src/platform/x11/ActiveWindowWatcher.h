#pragma once

#include "platform/x11/XcbConnection.h"

#include <QSocketNotifier>

#include <cstdint>
#include <functional>
#include <memory>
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
    void readEvents();
    std::optional<std::int64_t> frontApplication() const;

    std::string display_;
    std::optional<XcbConnection> connection_;
    xcb_atom_t activeWindowAtom_ = XCB_ATOM_NONE;
    std::optional<std::int64_t> frontApplication_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ovrin::platform
