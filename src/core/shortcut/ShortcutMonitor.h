#pragma once

#include "core/async/Executor.h"
#include "core/shortcut/DictationGesture.h"
#include "core/shortcut/HeldKeys.h"
#include "core/shortcut/InputSource.h"
#include "core/shortcut/KeyDecision.h"
#include "core/shortcut/OwnInput.h"
#include "core/shortcut/ShortcutMonitoring.h"

#include <functional>
#include <memory>

namespace ovrin {

// Hears the dictation key from any application: turns the events of an input source into
// presses and releases of the chosen key, runs them through the gesture, and reports the
// gesture's actions and everything else the controller must know about the keyboard, the mouse
// and the session. It never changes an event. Main executor only.
class ShortcutMonitor final : public ShortcutMonitoring {
public:
    // How often the gesture is told the time while a double tap may still come. Between
    // gestures nothing ticks, so an idle program does not wake up.
    static constexpr double tickInterval = 0.04;

    struct Parts {
        async::Executor* executor = nullptr;
        std::shared_ptr<InputSource> input;
        std::shared_ptr<SessionEvents> session;
        // Whether this session lets the keyboard be observed; must not block.
        std::function<KeyboardAccess()> access;
    };

    explicit ShortcutMonitor(Parts parts);
    ~ShortcutMonitor() override;

    ShortcutChoice choice() const override { return choice_; }
    void setChoice(ShortcutChoice choice) override { choice_ = choice; }
    KeyboardAccess access() const override { return parts_.access(); }
    // What the access check answers has changed: tells the owner.
    void accessChanged() {
        if (onAccessChanged) onAccessChanged();
    }
    bool start() override;
    void stop() override;
    void reset() override;

    bool running() const { return running_; }
    bool pressed() const { return pressed_; }
    const DictationGesture& gesture() const { return gesture_; }
    // A key this program is about to post itself (the paste, the mask), announced so that it is
    // not taken for the user's typing. Only where the source hears posted keys: elsewhere the
    // announcement would wait for a key that never comes and swallow the user's own.
    void announceOwnInput(const RawInput& key);

    // Called within the event when the chosen key is a modifier on its own (Right Alt) and goes
    // down: Qt, KDE and Firefox open their menu bar when Alt is pressed and released with nothing
    // between, so the platform posts a key that makes the tap "Alt with something", announcing it
    // with announceOwnInput() first.
    std::function<void()> maskLoneModifier;
    // Seconds on the clock the gesture and `ownInput` use.
    double now() const;

private:
    void handle(const RawInput& input);
    void handleDecision(KeyDecision decision, double at);
    void sourceLost();
    void applicationActivated();
    void sessionResigned();
    void deliver(const DictationGesture::Actions& actions);
    void scheduleTickIfWaiting();
    void tick();
    template <typename Method>
    std::function<void()> whileAlive(Method method);

    Parts parts_;
    ShortcutChoice choice_ = ShortcutChoice::fn;
    DictationGesture gesture_;
    HeldKeys held_;
    OwnInput ownInput_;
    bool pressed_ = false;
    bool running_ = false;
    bool tickScheduled_ = false;
    // Jobs left on the executor hold this weakly, so a job that outlives the monitor does nothing.
    std::shared_ptr<ShortcutMonitor*> lifetime_;
};

}  // namespace ovrin
