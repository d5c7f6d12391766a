#pragma once

#include "core/async/Executor.h"
#include "core/service/HttpSession.h"
#include "core/service/HttpTransport.h"
#include "core/service/Url.h"

#include <array>
#include <string>
#include <string_view>

namespace ovrin {

// Turns the service's base URL and an account's session token into a session for talking to the
// service, refusing anything that could send the token somewhere it should not go: plain HTTP
// beyond this computer, credentials or extras in the URL, a token that is blank or would bend the
// header it travels in. Stateless; the session it returns is the caller's, for one operation.
namespace APIConnection {

inline constexpr std::string_view invalidEndpointMessage =
    "Enter a valid session token and an HTTPS backend URL, or HTTP on localhost for development.";

// Hosts reached over plain HTTP, compared exactly as written: development servers only.
inline constexpr std::array<std::string_view, 4> plainHttpHosts = {"127.0.0.1", "localhost", "[::1]", "::1"};

inline constexpr async::Duration requestTimeout = async::seconds(15);

// Throws DictationFailure with invalidEndpointMessage at the first rule the URL or token breaks.
void validate(const Url& baseURL, std::string_view token);

// Validates, then makes a session whose every request carries "Authorization: Bearer <token>"
// (the token exactly as given), may stay silent for at most requestTimeout and may take at most
// `resourceTimeout` in all. The transport supplies the rest of the promises: no redirects
// followed, nothing cached or kept between calls.
HttpSession session(const Url& baseURL, const std::string& token, async::Duration resourceTimeout,
                    HttpTransport& transport);

}  // namespace APIConnection

}  // namespace ovrin
