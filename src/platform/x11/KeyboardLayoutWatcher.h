#pragma once

#include "platform/x11/XEventReader.h"

#include <functional>
#include <string>

namespace ovrin::platform {

// Whether Right Alt is AltGr in the X server's keyboard map now; false without an X server.
bool rightAltTypesCharacters(const std::string& display = {});

// Follows the X server's keyboard map over a connection of its own and reports when Right Alt
// becomes AltGr or stops being it: a user switching between a US and a German layout, or
// `setxkbmap` run by the desktop's keyboard settings. The server tells every client of a new map
// (MappingNotify) without being asked.
class KeyboardLayoutWatcher {
public:
    explicit KeyboardLayoutWatcher(std::string display = {}) : display_(std::move(display)) {}
    ~KeyboardLayoutWatcher() { stop(); }
    KeyboardLayoutWatcher(const KeyboardLayoutWatcher&) = delete;
    KeyboardLayoutWatcher& operator=(const KeyboardLayoutWatcher&) = delete;

    // False when there is no X server.
    bool start();
    void stop();

    bool rightAltTypesCharacters() const { return rightAltTypesCharacters_; }
    std::function<void(bool rightAltTypesCharacters)> onChanged;

private:
    void handle(const XEventReader::Events& events);

    std::string display_;
    XEventReader reader_;
    bool rightAltTypesCharacters_ = false;
};

}  // namespace ovrin::platform
