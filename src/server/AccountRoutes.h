#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin::server {

enum class AccountEndpoint {
    signIns,        // POST /v1/sign-ins
    signInCode,     // POST /v1/sign-ins/{id}/code
    signInVerify,   // POST /v1/sign-ins/{id}/verify
    signUps,        // POST /v1/sign-ups
    signUpCode,     // POST /v1/sign-ups/{id}/code
    signUpVerify,   // POST /v1/sign-ups/{id}/verify
    session,        // GET, DELETE /v1/session
    sessionTokens,  // POST /v1/session/tokens
};

struct AccountRoute {
    AccountEndpoint endpoint;
    std::string attemptId;  // for the endpoints of one attempt
};

// Whether a (decoded) path lies in the account service's part of the namespace.
bool isAccountPath(std::string_view path);
// The path as it may be logged: an attempt's id opens the attempt, so it is replaced by `{id}`.
std::string loggablePath(std::string_view path);
// The endpoint at a path; nothing for other paths, including one attempt's paths with an empty id.
std::optional<AccountRoute> accountRouteOf(std::string_view path);

}  // namespace ovrin::server
