#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/insertion/DictationEditAnchor.h"
#include "core/insertion/SettledCorrection.h"
#include "core/insertion/TextInsertionTarget.h"

namespace ovrin {

// One watch of a field after a paste, fed one poll at a time: first it waits for the field to
// show the pasted text, then it follows the user's edits inside the dictated span and reports
// each settled word replacement. It ends for good on the first sign that the span can no longer
// be trusted, with a reason for the log. Times are seconds of a monotonic clock.
class CorrectionObservation {
public:
    // How long a watch lasts at most, and how long the paste has to show up in the field.
    static constexpr double lifetime = 60.0;
    static constexpr double confirmationWindow = 2.0;

    CorrectionObservation(DictationEditAnchor anchor, double at);

    // One poll: the field's text and selection (none when unknown) at `at`. Returns a learned
    // term in UTF-8, or nothing.
    std::optional<std::string> observe(std::u16string_view fieldText,
                                       std::optional<TextInsertionTarget::Range> selection, double at);

    // The watch has ended; further polls do nothing.
    bool invalidated() const noexcept { return invalidated_; }
    // The field has shown the pasted text.
    bool confirmed() const noexcept { return confirmed_; }
    // Why the watch ended, once it has.
    const std::optional<std::string>& stopReason() const noexcept { return stopReason_; }

    const DictationEditAnchor& anchor() const noexcept { return anchor_; }
    double started() const noexcept { return started_; }
    const SettledCorrection& settled() const noexcept { return settled_; }

private:
    std::optional<std::string> confirm(std::u16string_view fieldText,
                                       const std::optional<TextInsertionTarget::Range>& selection, double elapsed);
    std::optional<std::string> end(std::string reason);

    bool invalidated_ = false;
    std::optional<std::string> stopReason_;
    DictationEditAnchor anchor_;
    double started_;
    bool confirmed_ = false;
    SettledCorrection settled_;
};

}  // namespace ovrin
