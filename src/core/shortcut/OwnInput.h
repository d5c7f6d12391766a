#pragma once

#include "core/shortcut/InputEvents.h"

#include <deque>

namespace ovrin {

// The key transitions this program posted itself (the paste), so that the monitor does not take
// them for the user's typing. Raw events do not say who sent them, and the device they come from
// is shared with every other program that posts keys, so ours are recognised by what was posted
// and when: each announced transition is matched once, by the first event of that key and
// direction heard within `window` seconds of the announcement. Main executor only.
class OwnInput {
public:
    static constexpr double window = 1.0;

    // About to post `input` at `at` (seconds on the monitor's clock).
    void announce(const RawInput& input, double at);
    // True, and forgotten, when `input` heard at `at` is one announced and not yet matched.
    bool claim(const RawInput& input, double at);

private:
    struct Announced {
        RawInput input;
        double at;
    };
    void forgetOlderThan(double at);

    std::deque<Announced> announced_;
};

}  // namespace ovrin
