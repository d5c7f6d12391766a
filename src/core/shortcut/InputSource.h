#pragma once

#include "core/shortcut/InputEvents.h"
#include "core/shortcut/ShortcutChoice.h"

#include <functional>

namespace ovrin {

// Where key and click transitions come from: the display server, input devices. Listen-only:
// a source never grabs or consumes an event. Main executor only; callbacks are invoked there.
class InputSource {
public:
    virtual ~InputSource() = default;

    // Starts listening for what `choice` needs (Fn, for one, is only heard from input devices).
    // True when listening.
    virtual bool start(ShortcutChoice choice) = 0;
    virtual void stop() = 0;
    // Whether keys this program posts through the display server reach this source while it
    // listens: the X server reports them with the user's, input devices never see them.
    virtual bool hearsPostedKeys() const = 0;

    // A key or click happened.
    std::function<void(const RawInput&)> onInput;
    // Events were lost (a broken connection, an overflowing device queue): what is held is no
    // longer known.
    std::function<void()> onLost;

protected:
    InputSource() = default;
    InputSource(const InputSource&) = delete;
    InputSource& operator=(const InputSource&) = delete;
};

// What happens to the login session around the keyboard. Main executor only.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    // Whether the session is locked now: what the user types goes to the locker, and the key
    // starts nothing.
    virtual bool locked() const = 0;

    // Another application came to the front.
    std::function<void()> onApplicationActivated;
    // The session is being locked or left, or the computer is going to sleep.
    std::function<void()> onSessionResigned;

protected:
    SessionEvents() = default;
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;
};

}  // namespace ovrin
