#pragma once

#include "platform/account/SessionStore.h"

#include <optional>
#include <string>
#include <string_view>

// A kept session as text, the same for the keyring's secret and the fallback file:
// {"serviceURL", "id", "secret", "accountID", "email"}.
namespace ovrin::platform::SessionRecord {

std::string encode(const StoredAccountSession& session);
// None for anything but that object with five strings, the first four not empty.
std::optional<StoredAccountSession> decode(std::string_view text);

}  // namespace ovrin::platform::SessionRecord
