/*
 * Each raw event first goes through the own-input check, then is folded into the held-key state
 * and classified by decideKey; the result drives the gesture and the callbacks. Gesture actions
 * are posted to the executor rather than called inline. Callbacks on the source and session are
 * installed by start and cleared in the destructor. Every posted job holds lifetime_ weakly, so a
 * job outliving the monitor does nothing. Ticks are scheduled only while the gesture waits between
 * taps.
 */
#include "core/shortcut/ShortcutMonitor.h"

#include <stdexcept>
#include <utility>
#include <variant>

namespace ovrin {

ShortcutMonitor::ShortcutMonitor(Parts parts)
    : parts_(std::move(parts)), lifetime_(std::make_shared<ShortcutMonitor*>(this)) {
    if (!parts_.executor || !parts_.input || !parts_.session || !parts_.access)
        throw std::invalid_argument(
            "ShortcutMonitor needs an executor, an input source, session events and an access check");
}

ShortcutMonitor::~ShortcutMonitor() {
    // Callbacks are detached before stopping so nothing the source or session does during stop
    // reaches a monitor being destroyed.
    parts_.input->onInput = nullptr;
    parts_.input->onLost = nullptr;
    parts_.session->onApplicationActivated = nullptr;
    parts_.session->onSessionResigned = nullptr;
    if (running_) {
        parts_.input->stop();
        parts_.session->stop();
    }
}

void ShortcutMonitor::announceOwnInput(const RawInput& key) {
    if (parts_.input && parts_.input->hearsPostedKeys()) ownInput_.announce(key, now());
}

double ShortcutMonitor::now() const { return async::secondsBetween(async::MonotonicTime{}, parts_.executor->now()); }

template <typename Method>
std::function<void()> ShortcutMonitor::whileAlive(Method method) {
    return [weak = std::weak_ptr<ShortcutMonitor*>(lifetime_), method] {
        if (auto alive = weak.lock()) ((**alive).*method)();
    };
}

bool ShortcutMonitor::start() {
    if (running_) return true;
    if (parts_.access() != KeyboardAccess::allowed) return false;

    auto& input = *parts_.input;
    // Installed before input.start so events heard while starting are handled; a failed start
    // removes them again.
    input.onInput = [this](const RawInput& event) { handle(event); };
    input.onLost = [this] { sourceLost(); };
    // Keys held during an earlier run are forgotten, since their releases may not have been heard.
    held_.clear();
    if (!input.start(choice_)) {
        input.onInput = nullptr;
        input.onLost = nullptr;
        return false;
    }
    auto& session = *parts_.session;
    session.onApplicationActivated = [this] { applicationActivated(); };
    session.onSessionResigned = [this] { sessionResigned(); };
    session.start();
    running_ = true;
    return true;
}

void ShortcutMonitor::stop() {
    // reset runs even when not running, so a key reported held is reported released either way.
    reset();
    if (!running_) return;
    running_ = false;
    parts_.input->stop();
    parts_.session->stop();
    held_.clear();
}

void ShortcutMonitor::reset() {
    gesture_.reset();
    const bool wasPressed = std::exchange(pressed_, false);
    if (wasPressed && onKeyState) onKeyState(false);
}

void ShortcutMonitor::handle(const RawInput& input) {
    const double at = now();
    // An announced own key is dropped before held_ sees it, so it neither changes the held
    // modifiers nor counts as a repeat.
    if (ownInput_.claim(input, at)) return;
    const KeyEvent event = held_.observe(input);
    handleDecision(decideKey(event, pressed_, choice_), at);
}

void ShortcutMonitor::handleDecision(KeyDecision decision, double at) {
    switch (decision) {
    case KeyDecision::click:
        if (onOtherInput) onOtherInput();
        return;
    case KeyDecision::escape:
        reset();
        if (onLostInput) onLostInput();
        return;
    case KeyDecision::press:
        // Typed into a lock screen: not a dictation, and not the user's text to hear.
        if (parts_.session->locked()) {
            if (onPressWhileLocked) onPressWhileLocked();
            return;
        }
        pressed_ = true;
        // The mask is requested within this event, before the gesture runs.
        if (choice_ == ShortcutChoice::rightOption && maskLoneModifier) maskLoneModifier();
        if (onKeyState) onKeyState(true);
        deliver(gesture_.press(at));
        return;
    case KeyDecision::release:
        pressed_ = false;
        if (onKeyState) onKeyState(false);
        deliver(gesture_.release(at));
        return;
    case KeyDecision::otherKey:
        if (onOtherInput) onOtherInput();
        if (pressed_) {
            // Another key typed while the dictation key is held cancels the gesture; typed
            // otherwise it only reports other input.
            deliver(gesture_.cancel());
            pressed_ = false;
            if (onKeyState) onKeyState(false);
        }
        return;
    case KeyDecision::ignore: return;
    }
}

// The source missed events, so the key may have gone up unseen: forget it, let the owner cancel,
// and listen again from a clean state.
void ShortcutMonitor::sourceLost() {
    reset();
    held_.clear();
    if (onLostInput) onLostInput();
    if (!running_) return;
    parts_.input->stop();
    // If listening cannot restart, the session events are stopped too and the monitor is no longer
    // running.
    if (!parts_.input->start(choice_)) {
        running_ = false;
        parts_.session->stop();
    }
}

void ShortcutMonitor::applicationActivated() {
    if (onOtherInput) onOtherInput();
    if (onContextChange) onContextChange();
    // Switching applications counts as losing the key only while it is held.
    if (pressed_) {
        reset();
        if (onLostInput) onLostInput();
    }
}

void ShortcutMonitor::sessionResigned() {
    reset();
    held_.clear();
    if (onContextChange) onContextChange();
    if (onLostInput) onLostInput();
}

void ShortcutMonitor::deliver(const DictationGesture::Actions& actions) {
    for (const auto action : actions) {
        // Each action is its own job, so onAction runs on a later turn, after the monitor's state
        // is already updated.
        parts_.executor->post([weak = std::weak_ptr<ShortcutMonitor*>(lifetime_), action] {
            auto alive = weak.lock();
            if (alive && (**alive).onAction) (**alive).onAction(action);
        });
    }
    scheduleTickIfWaiting();
}

// Only the window after a quick tap can end without a key event, so only then is the clock
// needed; the tick stops by itself once that window is over.
void ShortcutMonitor::scheduleTickIfWaiting() {
    if (tickScheduled_ || !std::holds_alternative<DictationGesture::BetweenTaps>(gesture_.mode())) return;
    tickScheduled_ = true;
    parts_.executor->postAfter(async::seconds(tickInterval), whileAlive(&ShortcutMonitor::tick));
}

void ShortcutMonitor::tick() {
    // Cleared before deliver so that deliver can schedule the next tick while the gesture is still
    // between taps.
    tickScheduled_ = false;
    deliver(gesture_.tick(now()));
}

}  // namespace ovrin
