#pragma once

#include <variant>
#include <vector>

namespace ovrin {

// Turns timestamped presses and releases of the dictation key into dictation actions: hold to
// talk, tap twice for hands-free, a single tap finishes on its own. It knows nothing of keys,
// events or timers; its owner decides what a press is and supplies the times (seconds on any
// monotonic clock), and calls `tick` so that the double-tap window can run out without a key.
// Every operation is total: out-of-order input is absorbed, never rejected.
class DictationGesture {
public:
    enum class Action { start, handsFree, finish, cancel };
    // Empty, or exactly one action; handed to the consumer in order.
    using Actions = std::vector<Action>;

    // A dictation was started when the key went down at `start`; waiting for the release.
    struct Held {
        double start;
        friend bool operator==(const Held&, const Held&) = default;
    };
    // A quick tap was released; a second press up to `deadline` (inclusive) goes hands-free.
    struct BetweenTaps {
        double deadline;
        friend bool operator==(const BetweenTaps&, const BetweenTaps&) = default;
    };
    struct Idle {
        friend bool operator==(const Idle&, const Idle&) = default;
    };
    // Hands-free dictation is running; the next press finishes it.
    struct HandsFree {
        friend bool operator==(const HandsFree&, const HandsFree&) = default;
    };
    // `Held` occurs only while the key is down: only a press enters it and every release leaves it.
    using Mode = std::variant<Held, BetweenTaps, Idle, HandsFree>;

    // Shorter than this between press and release is a tap; this long or longer is a hold.
    static constexpr double tapThreshold = 0.22;
    // Measured from the release of the tap.
    static constexpr double doubleTapWindow = 0.3;

    Actions press(double at);
    Actions release(double at);
    Actions tick(double at);
    // Abandons whatever is in progress and forgets a key still held, so its release does nothing.
    Actions cancel();
    // Back to the initial value without telling the consumer anything.
    void reset();

    bool isDown() const noexcept { return down_; }
    const Mode& mode() const noexcept { return mode_; }

    friend bool operator==(const DictationGesture&, const DictationGesture&) = default;

private:
    Mode mode_ = Idle{};
    bool down_ = false;
};

}  // namespace ovrin
