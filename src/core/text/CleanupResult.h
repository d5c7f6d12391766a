#pragma once

#include <optional>
#include <string>

namespace ovrin {

// What cleanup did to a transcript. Cleanup never fails; it always produces one of these.
enum class CleanupOutcome {
    changed,    // the delivered text differs from the transcript
    unchanged,  // cleanup ran and the text is the same
    skipped,    // cleanup did not run, or was abandoned, and the deterministic rules changed nothing
};

struct CleanupResult {
    std::string text;                   // the text to deliver
    std::optional<std::string> notice;  // why the transcript was kept; absent when cleanup ran normally
    CleanupOutcome outcome = CleanupOutcome::skipped;

    friend bool operator==(const CleanupResult&, const CleanupResult&) = default;
};

}  // namespace ovrin
