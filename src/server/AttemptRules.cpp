/*
 * Decides how a presented code fares against a stored attempt, checking in a fixed order so that
 * the broadest reason wins.
 */
#include "server/AttemptRules.h"

#include <openssl/crypto.h>

namespace ovrin::server {

CodeVerdict judgeCode(const std::optional<AttemptRecord>& attempt, const Digest& presented,
                      std::chrono::system_clock::time_point now, int maximumFailures) {
    if (!attempt || attempt->expires <= now) {
        return CodeVerdict::attemptGone;
    }
    // Checked before the code itself: with failures 5 and maximumFailures 5, even the right code
    // gets tooManyFailures.
    if (attempt->failures >= maximumFailures) {
        return CodeVerdict::tooManyFailures;
    }
    if (!attempt->code || attempt->codeExpires <= now) {
        return CodeVerdict::codeExpired;
    }
    return CRYPTO_memcmp(attempt->code->data(), presented.data(), presented.size()) == 0 ? CodeVerdict::complete
                                                                                         : CodeVerdict::incorrect;
}

}  // namespace ovrin::server
