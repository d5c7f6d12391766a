#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// The dictated span's text over time. An edit is judged only once the span has read the same
// for `settleDelay` seconds, so a word still being typed is never taken for a correction. After
// an accepted change the new text is the baseline for the next, so one span may teach several
// terms; an edit that is not a word replacement ends the learning for good. Times are seconds
// of a monotonic clock. Texts compare by canonical equivalence.
class SettledCorrection {
public:
    static constexpr double settleDelay = 2.0;

    SettledCorrection(std::u16string text, double at);

    // Records the span reading `spanText` at `at`. Returns the term learned, in UTF-8, when this
    // observation finds a settled change that is a word replacement.
    std::optional<std::string> observe(std::u16string_view spanText, double at);

    // An edit was not a word replacement: nothing more is learned.
    bool invalidated() const noexcept { return invalidated_; }
    // The span as of the last accepted state.
    const std::u16string& baseline() const noexcept { return baseline_; }
    const std::u16string& latest() const noexcept { return latest_; }
    // When `latest` last changed.
    double changedAt() const noexcept { return changedAt_; }

private:
    bool invalidated_ = false;
    std::u16string baseline_;
    std::u16string latest_;
    double changedAt_;
};

}  // namespace ovrin
