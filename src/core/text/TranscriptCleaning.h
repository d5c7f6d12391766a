#pragma once

#include "core/async/Task.h"
#include "core/text/CleanupResult.h"

#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// One dictation's cleanup as the controller sees it: warmed up on the growing transcript while
// the user speaks, then asked once for the final text. Main executor only.
class TranscriptCleaning {
public:
    virtual ~TranscriptCleaning() = default;

    // Synchronous, cheap when nothing changed, never fails.
    virtual void prepare(std::string_view transcript) = 0;

    // Always produces a result; fails only with the cancellation error.
    virtual async::Task<CleanupResult> cleanTranscript(std::string transcript, std::vector<std::string> vocabulary) = 0;

protected:
    TranscriptCleaning() = default;
    TranscriptCleaning(const TranscriptCleaning&) = delete;
    TranscriptCleaning& operator=(const TranscriptCleaning&) = delete;
};

}  // namespace ovrin
