#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "server/AccountStore.h"

namespace ovrin::server::AccountWire {

// Throws WireFormat::MalformedBody for anything but a JSON object whose only property is a
// string named `name`; returns that string.
std::string decodeOnlyString(std::string_view body, std::string_view name);

// A sign-in or sign-up attempt: {"id", "status", "email"}, with "session" once complete.
std::string encodeAttempt(std::string_view id, std::string_view status, std::string_view email);
std::string encodeCompleteAttempt(std::string_view id, const Session& session, std::string_view secret);
// {"id", "accountID", "email"}
std::string encodeSession(const Session& session);
// {"token", "expiresAt"}
std::string encodeToken(std::string_view token, std::chrono::system_clock::time_point expiresAt);
// {"code", "message"} and, when given, "longMessage".
std::string encodeError(std::string_view code, std::string_view message,
                        std::optional<std::string_view> longMessage = std::nullopt);

}  // namespace ovrin::server::AccountWire
