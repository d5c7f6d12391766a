#pragma once

#include "platform/account/SessionStore.h"

#include <memory>

namespace ovrin::platform {

// The store the application keeps its session in: the keyring when a Secret Service answers on
// the session bus, else a FileSessionStore in its default folder. Returns at once: the choice is
// made by the first call on the store, which the client makes off the main thread, so a slow or
// missing keyring never holds up the window.
std::shared_ptr<SessionStore> makeSessionStore();

}  // namespace ovrin::platform
