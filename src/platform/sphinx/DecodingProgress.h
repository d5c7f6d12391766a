#pragma once

#include "core/async/Completion.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace ovrin::platform {

// How much audio a recognizer has decoded, for a producer that must not run ahead of it (a
// file fed as fast as it can be decoded). Written by the decoding thread, read and awaited
// from tasks.
class DecodingProgress {
public:
    // Decoding thread: `samples` more have been decoded.
    void add(std::uint64_t samples);

    std::uint64_t decoded() const;

    // Decoding thread: a long stretch of speech was cut into one more utterance.
    void addSeam();
    std::uint64_t seams() const;

    // Resumes once at least `samples` have been decoded in all; at once when they already are.
    // Ends early with the cancellation error when the waiting task is cancelled.
    async::Task<void> waitUntilDecoded(std::uint64_t samples);

private:
    mutable std::mutex mutex_;
    std::uint64_t decoded_ = 0;
    std::uint64_t seams_ = 0;
    std::vector<std::pair<std::uint64_t, async::Resolver<void>>> waiters_;
};

}  // namespace ovrin::platform
