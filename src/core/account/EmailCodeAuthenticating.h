#pragma once

#include "core/async/Task.h"

#include <string>

namespace ovrin {

// What the email sign-in form needs from an authentication back end: a code emailed to an
// address, a new code for the same attempt, and the check of a typed code. The back end remembers
// the attempt between the calls. Each call may fail: with an EmailSignInFailure, with an
// AccountServiceError from the service, or with whatever the transport throws. Main executor only.
class EmailCodeAuthenticating {
public:
    virtual ~EmailCodeAuthenticating() = default;

    // Starts signing in `address`, or signing it up when the service does not know it, and has
    // the service email it a code. Replaces any attempt in progress.
    virtual async::Task<void> send(std::string address) = 0;
    // Has the service email a new code for the attempt in progress.
    virtual async::Task<void> resend() = 0;
    // Checks `code` against the attempt in progress; on success the user is signed in.
    virtual async::Task<void> verify(std::string code) = 0;

protected:
    EmailCodeAuthenticating() = default;
    EmailCodeAuthenticating(const EmailCodeAuthenticating&) = delete;
    EmailCodeAuthenticating& operator=(const EmailCodeAuthenticating&) = delete;
};

}  // namespace ovrin
