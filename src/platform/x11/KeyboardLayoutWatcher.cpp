/*
 * Tells whether the right Alt key types characters under the keyboard map, either once on a fresh
 * connection or continuously. start records the current answer, then each keyboard MappingNotify
 * makes handle read the map again and call onChanged only when the answer flips.
 */
#include "platform/x11/KeyboardLayoutWatcher.h"

#include "platform/x11/ServerKeyboard.h"

#include <algorithm>

namespace ovrin::platform {

namespace {

// A map that cannot be read counts as right Alt not typing characters.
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
    if (reader_.connection()) return true;
    auto connection = connectToX(display_);
    if (!connection) return false;
    // Storing this before events are read means the first change is compared against it, and start
    // itself never calls onChanged.
    rightAltTypesCharacters_ = rightAltIsAltGr(connection->get());
    reader_.open(std::move(*connection), [this](XEventReader::Events events) { handle(events); });
    return true;
}

void KeyboardLayoutWatcher::stop() { reader_.close(); }

void KeyboardLayoutWatcher::handle(const XEventReader::Events& events) {
    const bool mapChanged = std::any_of(events.begin(), events.end(), [](const auto& event) {
        return eventType(*event) == XCB_MAPPING_NOTIFY &&
            reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get())->request == XCB_MAPPING_KEYBOARD;
    });
    const auto* connection = reader_.connection();
    if (!mapChanged || !connection) return;
    const bool altGr = rightAltIsAltGr(connection->get());
    if (altGr == rightAltTypesCharacters_) return;
    rightAltTypesCharacters_ = altGr;
    if (onChanged) onChanged(altGr);
}

}  // namespace ovrin::platform
