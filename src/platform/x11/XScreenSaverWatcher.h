#pragma once

#include "platform/x11/XEventReader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ovrin::platform {

// Follows the X server's own screen saver (the MIT-SCREEN-SAVER extension) over a connection of
// its own. It comes on when the session has been idle for its timeout or when a locker asks for
// it (xss-lock, xscreensaver, light-locker lock with it), and while it is on the screen shows
// nothing the user could be dictating into. Without the extension nothing is heard and nothing
// fails.
class XScreenSaverWatcher {
public:
    explicit XScreenSaverWatcher(std::string display = {}) : display_(std::move(display)) {}
    ~XScreenSaverWatcher() { stop(); }
    XScreenSaverWatcher(const XScreenSaverWatcher&) = delete;
    XScreenSaverWatcher& operator=(const XScreenSaverWatcher&) = delete;

    // False when there is no X server or it has no screen saver extension.
    bool start();
    void stop();

    bool active() const { return active_; }
    // The screen saver came on.
    std::function<void()> onActivated;

private:
    void handle(const XEventReader::Events& events);

    std::string display_;
    XEventReader reader_;
    std::uint8_t firstEvent_ = 0;
    bool active_ = false;
};

}  // namespace ovrin::platform
