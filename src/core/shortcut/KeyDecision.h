#pragma once

#include "core/shortcut/InputEvents.h"
#include "core/shortcut/ShortcutChoice.h"

namespace ovrin {

// What one key or button event means for the dictation key.
enum class KeyDecision {
    press,     // the dictation key went down
    release,   // the dictation key went up
    otherKey,  // another key was typed: it may have touched the text, and abandons a held key
    click,     // a mouse click: it may have moved the caret, but abandons nothing
    escape,    // Escape: forget the key and whatever it started
    ignore,    // nothing to report: a repeat, a modifier, a key going up
};

// Whether `code` is a modifier key (Control, Alt, Shift, Super, Fn, Caps Lock). Holding one
// down is part of typing a chord, not typing another key.
bool isModifierKey(int code);

// The decision for `event` when `pressed` says whether the dictation key is believed held and
// `choice` names it. Pure: the same inputs always give the same answer.
KeyDecision decideKey(const KeyEvent& event, bool pressed, ShortcutChoice choice);

}  // namespace ovrin
