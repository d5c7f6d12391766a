#pragma once

#include <chrono>
#include <optional>

#include "server/Secrets.h"

namespace ovrin::server {

// What is known of an attempt when a code is presented to it.
struct AttemptRecord {
    std::optional<Digest> code;  // none until a code was sent
    std::chrono::system_clock::time_point codeExpires;
    int failures = 0;
    std::chrono::system_clock::time_point expires;
};

enum class CodeVerdict {
    complete,         // the code is right
    incorrect,        // a wrong code: counts as a failure
    codeExpired,      // the attempt lives but its code is too old, or none was sent: ask for a new one
    attemptGone,      // unknown, used or expired attempt: start again
    tooManyFailures,  // the attempt has had all its wrong tries
};

// The verdict on a code presented to an attempt (nothing when there is no such attempt). The
// digests are compared in constant time; the wrong code that uses up the last try is still
// `incorrect`, and everything after it `tooManyFailures`.
CodeVerdict judgeCode(const std::optional<AttemptRecord>& attempt, const Digest& presented,
                      std::chrono::system_clock::time_point now, int maximumFailures);

}  // namespace ovrin::server
