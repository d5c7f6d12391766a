#pragma once

#include <optional>
#include <string>
#include <string_view>

// Where the desktop reaches the account service a publishable key names.
namespace ovrin::platform::account_service {

// Whether `host`, as a key writes it ("127.0.0.1", "localhost:8787", "[::1]:8787"), is this
// computer: 127.0.0.0/8, "localhost" (any case) or ::1, with or without a port.
bool isLoopbackHost(std::string_view host);

// "https://HOST", or "http://HOST" for a loopback host: a service on this computer (a developer's
// ovrin-server) speaks plain HTTP, and a session secret never crosses a network in the clear.
std::string baseURLForHost(std::string_view host);

// The base URL for the host `publishableKey` names; none when the key names none.
std::optional<std::string> baseURLForKey(std::string_view publishableKey);

}  // namespace ovrin::platform::account_service
