#pragma once

#include "core/shortcut/DictationGesture.h"
#include "core/shortcut/ShortcutChoice.h"

#include <functional>

namespace ovrin {

// Whether this session lets the program hear the dictation key: the accessibility bus must be on
// and the keyboard observable (an X11 display with XInput2, or readable input devices).
enum class KeyboardAccess { allowed, accessibilityOff, keyboardUnobservable };

// The global dictation-key listener as the controller sees it. It turns key events into gesture
// actions and reports what else happens on the keyboard. Main executor only; every callback is
// invoked there.
class ShortcutMonitoring {
public:
    virtual ~ShortcutMonitoring() = default;

    // Which key or chord the monitor watches.
    virtual ShortcutChoice choice() const = 0;
    virtual void setChoice(ShortcutChoice choice) = 0;

    // Never blocks. A permission granted in the desktop's settings counts at once or, where
    // finding out takes time, through onAccessChanged soon after.
    virtual KeyboardAccess access() const = 0;

    // True when the listener runs (the keyboard can be observed).
    virtual bool start() = 0;
    // Removes the listener and everything it watches.
    virtual void stop() = 0;
    // Forgets the key: the gesture returns to idle and a key reported held is reported released.
    virtual void reset() = 0;

    // Gesture actions, delivered on a later turn of the main loop than their key event, in order.
    std::function<void(DictationGesture::Action)> onAction;
    // The dictation key went down (true) or up (false).
    std::function<void(bool pressed)> onKeyState;
    // Other keyboard or mouse input reached the system.
    std::function<void()> onOtherInput;
    // The monitor lost track of the key (Escape, the listener stopped, a switch, sleep).
    std::function<void()> onLostInput;
    // The user moved to another application or the session changed.
    std::function<void()> onContextChange;
    // The dictation key went down while the session was locked, and was not taken.
    std::function<void()> onPressWhileLocked;
    // access() now answers differently than when it was last asked.
    std::function<void()> onAccessChanged;

protected:
    ShortcutMonitoring() = default;
    ShortcutMonitoring(const ShortcutMonitoring&) = delete;
    ShortcutMonitoring& operator=(const ShortcutMonitoring&) = delete;
};

}  // namespace ovrin
