#include "core/shortcut/DictationGesture.h"

namespace ovrin {

DictationGesture::Actions DictationGesture::press(double at) {
    // Key-down repeats and a press whose release we never saw must not start anything twice.
    if (down_) return {};
    down_ = true;

    if (std::holds_alternative<Held>(mode_)) return {};
    if (const auto* between = std::get_if<BetweenTaps>(&mode_)) {
        if (at <= between->deadline) {
            mode_ = HandsFree{};
            return {Action::handsFree};
        }
        // The window ran out before a tick noticed. The press ends the running dictation
        // rather than starting a new one, just as the tick would have.
        mode_ = Idle{};
        return {Action::finish};
    }
    if (std::holds_alternative<HandsFree>(mode_)) {
        mode_ = Idle{};
        return {Action::finish};
    }
    mode_ = Held{at};
    return {Action::start};
}

DictationGesture::Actions DictationGesture::release(double at) {
    if (!down_) return {};
    down_ = false;

    // Any other mode means this release ends a press that already did its work (went
    // hands-free, finished, or was ignored).
    const auto* held = std::get_if<Held>(&mode_);
    if (!held) return {};
    if (at - held->start < tapThreshold) {
        // A tap keeps the dictation running: the user may be about to tap again.
        mode_ = BetweenTaps{at + doubleTapWindow};
        return {};
    }
    mode_ = Idle{};
    return {Action::finish};
}

DictationGesture::Actions DictationGesture::tick(double at) {
    const auto* between = std::get_if<BetweenTaps>(&mode_);
    // Strictly past the deadline: a press at the deadline itself still counts as the second tap.
    if (!between || !(between->deadline < at)) return {};
    mode_ = Idle{};
    return {Action::finish};
}

DictationGesture::Actions DictationGesture::cancel() {
    const bool wasIdle = std::holds_alternative<Idle>(mode_);
    mode_ = Idle{};
    down_ = false;
    if (wasIdle) return {};
    return {Action::cancel};
}

void DictationGesture::reset() {
    mode_ = Idle{};
    down_ = false;
}

}  // namespace ovrin
