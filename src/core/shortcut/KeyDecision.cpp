#include "core/shortcut/KeyDecision.h"

#include "core/shortcut/KeyCodes.h"

namespace ovrin {

namespace {

using Kind = RawInput::Kind;

// The key that alone makes up `choice`, or 0 for the chord.
int singleKey(ShortcutChoice choice) {
    switch (choice) {
    case ShortcutChoice::fn: return keys::fn;
    case ShortcutChoice::rightOption: return keys::rightAlt;
    case ShortcutChoice::controlOptionSpace: return 0;
    }
    return 0;
}

// Control and Alt down, neither Shift nor Super.
bool chordModifiersHeld(Modifiers held) {
    return held.has(Modifier::control) && held.has(Modifier::alt) && !held.has(Modifier::shift) &&
        !held.has(Modifier::super);
}

KeyDecision pressUnlessRepeated(const KeyEvent& event, bool pressed) {
    return event.autorepeat || pressed ? KeyDecision::ignore : KeyDecision::press;
}

KeyDecision releaseIfPressed(bool pressed) { return pressed ? KeyDecision::release : KeyDecision::ignore; }

}  // namespace

bool isModifierKey(int code) {
    switch (code) {
    case keys::leftControl:
    case keys::rightControl:
    case keys::leftAlt:
    case keys::rightAlt:
    case keys::leftShift:
    case keys::rightShift:
    case keys::leftSuper:
    case keys::rightSuper:
    case keys::fn:
    case keys::capsLock: return true;
    default: return false;
    }
}

KeyDecision decideKey(const KeyEvent& event, bool pressed, ShortcutChoice choice) {
    if (event.kind == Kind::buttonDown) return KeyDecision::click;
    if (event.kind == Kind::keyDown && event.code == keys::escape) return KeyDecision::escape;

    if (const int key = singleKey(choice); key != 0 && event.code == key)
        return event.kind == Kind::keyDown ? pressUnlessRepeated(event, pressed) : releaseIfPressed(pressed);

    if (choice == ShortcutChoice::controlOptionSpace && event.code == keys::space) {
        if (event.kind == Kind::keyUp) return releaseIfPressed(pressed);
        // Space repeating while it is held is the chord's own key, even once Control or Alt were
        // let go: that is not another key typed.
        if (event.autorepeat) return KeyDecision::ignore;
        return chordModifiersHeld(event.held) ? pressUnlessRepeated(event, pressed) : KeyDecision::otherKey;
    }

    if (event.kind == Kind::keyDown && !isModifierKey(event.code)) return KeyDecision::otherKey;
    return KeyDecision::ignore;
}

}  // namespace ovrin
