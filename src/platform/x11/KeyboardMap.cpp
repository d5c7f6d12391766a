#include "platform/x11/KeyboardMap.h"

#include <X11/keysym.h>

#include <algorithm>

namespace ovrin::platform {

namespace {

Keycode keycodeAt(const KeyboardMap& map, std::size_t index) {
    return static_cast<Keycode>(map.firstKeycode + index / map.keysymsPerKeycode);
}

}  // namespace

std::optional<Keycode> keycodeFor(const KeyboardMap& map, Keysym keysym) {
    if (map.keysymsPerKeycode == 0) return std::nullopt;
    for (std::size_t index = 0; index < map.keysyms.size(); index += map.keysymsPerKeycode)
        if (map.keysyms[index] == keysym) return keycodeAt(map, index);
    const auto found = std::find(map.keysyms.begin(), map.keysyms.end(), keysym);
    if (found == map.keysyms.end()) return std::nullopt;
    return keycodeAt(map, static_cast<std::size_t>(found - map.keysyms.begin()));
}

std::optional<Keycode> emptyKeycode(const KeyboardMap& map) {
    if (map.keysymsPerKeycode == 0) return std::nullopt;
    const std::size_t keys = map.keysyms.size() / map.keysymsPerKeycode;
    for (std::size_t key = keys; key-- > 0;) {
        const auto first = map.keysyms.begin() + static_cast<std::ptrdiff_t>(key * map.keysymsPerKeycode);
        if (std::all_of(first, first + map.keysymsPerKeycode, [](Keysym keysym) { return keysym == 0; }))
            return keycodeAt(map, key * map.keysymsPerKeycode);
    }
    return std::nullopt;
}

std::vector<Keycode> keycodesWith(const KeyboardMap& map, std::span<const Keysym> keysyms) {
    std::vector<Keycode> keycodes;
    if (map.keysymsPerKeycode == 0) return keycodes;
    for (std::size_t index = 0; index < map.keysyms.size(); ++index) {
        if (std::find(keysyms.begin(), keysyms.end(), map.keysyms[index]) == keysyms.end()) continue;
        const auto keycode = keycodeAt(map, index);
        if (keycodes.empty() || keycodes.back() != keycode) keycodes.push_back(keycode);
    }
    return keycodes;
}

bool rightAltTypesCharacters(const KeyboardMap& map) {
    constexpr Keycode rightAlt = 108;
    if (map.keysymsPerKeycode == 0 || rightAlt < map.firstKeycode) return false;
    const std::size_t first = static_cast<std::size_t>(rightAlt - map.firstKeycode) * map.keysymsPerKeycode;
    if (first + map.keysymsPerKeycode > map.keysyms.size()) return false;
    const auto begin = map.keysyms.begin() + static_cast<std::ptrdiff_t>(first);
    return std::any_of(begin, begin + map.keysymsPerKeycode,
                       [](Keysym keysym) { return keysym == XK_ISO_Level3_Shift || keysym == XK_Mode_switch; });
}

bool anyDown(const KeysDown& keys, std::span<const Keycode> keycodes) {
    return std::any_of(keycodes.begin(), keycodes.end(),
                       [&](Keycode keycode) { return (keys[keycode / 8] >> (keycode % 8)) & 1; });
}

std::span<const Keysym> shortcutModifierKeysyms() {
    static constexpr Keysym modifiers[] = {
        XK_Control_L, XK_Control_R, XK_Shift_L,          XK_Shift_R,     XK_Alt_L,
        XK_Alt_R,     XK_Meta_L,    XK_Meta_R,           XK_Super_L,     XK_Super_R,
        XK_Hyper_L,   XK_Hyper_R,   XK_ISO_Level3_Shift, XK_Mode_switch, XK_ISO_Level5_Shift};
    return modifiers;
}

}  // namespace ovrin::platform
