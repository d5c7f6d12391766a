#pragma once

#include <cstdint>
#include <initializer_list>

namespace ovrin {

// One key or button transition as an input source heard it, before anything is known about
// the keys already held. `code` is a Linux input key code (see KeyCodes.h), or the button
// number for a click.
struct RawInput {
    enum class Kind { keyDown, keyUp, buttonDown };
    Kind kind = Kind::keyDown;
    int code = 0;
    // The source itself marked this key-down as a repeat (input devices do; X11 raw events do not).
    bool repeat = false;

    friend bool operator==(const RawInput&, const RawInput&) = default;
};

// The modifier keys held while an event happened, either side of the keyboard.
enum class Modifier : std::uint8_t { control = 1, alt = 2, shift = 4, super = 8 };

class Modifiers {
public:
    constexpr Modifiers() = default;
    constexpr Modifiers(std::initializer_list<Modifier> held) {
        for (auto modifier : held) bits_ |= static_cast<std::uint8_t>(modifier);
    }
    constexpr bool has(Modifier modifier) const { return (bits_ & static_cast<std::uint8_t>(modifier)) != 0; }
    constexpr void add(Modifier modifier) { bits_ |= static_cast<std::uint8_t>(modifier); }
    constexpr bool empty() const { return bits_ == 0; }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;

private:
    std::uint8_t bits_ = 0;
};

// A key or button event with what the keyboard state adds to it: the modifiers held and
// whether a key-down repeats a key that was already down.
struct KeyEvent {
    RawInput::Kind kind = RawInput::Kind::keyDown;
    int code = 0;
    Modifiers held;
    bool autorepeat = false;
};

}  // namespace ovrin
