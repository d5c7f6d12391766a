#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ovrin::platform {

using Keycode = std::uint8_t;
using Keysym = std::uint32_t;

// The X server's core keyboard map: `keysymsPerKeycode` keysyms for each key code from
// `firstKeycode` on (shift levels, then the second group's).
struct KeyboardMap {
    Keycode firstKeycode = 8;
    std::uint8_t keysymsPerKeycode = 0;
    std::vector<Keysym> keysyms;
};

// The key that types `keysym`: the lowest key code that has it unshifted, else the lowest that
// has it at any level. Layouts move letters (Dvorak puts v where the US layout has a full stop),
// so the key for a shortcut's letter is looked up, never assumed.
std::optional<Keycode> keycodeFor(const KeyboardMap& map, Keysym keysym);

// The highest key code that carries no keysym at all: a key that types nothing and that no
// application binds. None when the map gives every key something.
std::optional<Keycode> emptyKeycode(const KeyboardMap& map);

// Every key code that carries any of `keysyms`.
std::vector<Keycode> keycodesWith(const KeyboardMap& map, std::span<const Keysym> keysyms);

// Whether the Right Alt key (X key code 108 on every evdev keyboard) is AltGr in this map: it
// carries ISO_Level3_Shift or Mode_switch at some level, as on German, French and most European
// layouts, where it types @, € and braces.
bool rightAltTypesCharacters(const KeyboardMap& map);

// The bit vector of keys held down, as the X server reports it (bit n is key code n).
using KeysDown = std::array<std::uint8_t, 32>;

bool anyDown(const KeysDown& keys, std::span<const Keycode> keycodes);

// The modifier keys that would change what a pasted Control+V means: Control, Shift, Alt and
// AltGr, Super, Meta and Hyper, either side.
std::span<const Keysym> shortcutModifierKeysyms();

}  // namespace ovrin::platform
