/*
 * Works out modifier state and autorepeat from a bitset of key codes seen going down and not yet
 * up; observe reads that state before recording the new transition.
 */
#include "core/shortcut/HeldKeys.h"

namespace ovrin {

KeyEvent HeldKeys::observe(const RawInput& input) {
    // Modifiers are read before this transition is recorded, so a Control key-down itself does not
    // report Control held.
    KeyEvent event{input.kind, input.code, modifiers(), false};
    if (input.kind == RawInput::Kind::buttonDown || !inRange(input.code)) return event;
    const auto bit = static_cast<std::size_t>(input.code);
    if (input.kind == RawInput::Kind::keyDown) {
        event.autorepeat = input.repeat || down_.test(bit);
        down_.set(bit);
    } else {
        down_.reset(bit);
    }
    return event;
}

Modifiers HeldKeys::modifiers() const {
    Modifiers held;
    if (isDown(keys::leftControl) || isDown(keys::rightControl)) held.add(Modifier::control);
    if (isDown(keys::leftAlt) || isDown(keys::rightAlt)) held.add(Modifier::alt);
    if (isDown(keys::leftShift) || isDown(keys::rightShift)) held.add(Modifier::shift);
    if (isDown(keys::leftSuper) || isDown(keys::rightSuper)) held.add(Modifier::super);
    return held;
}

}  // namespace ovrin
