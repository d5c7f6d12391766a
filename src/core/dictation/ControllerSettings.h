#pragma once

#include "core/account/AccountLink.h"
#include "core/shortcut/ShortcutChoice.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ovrin {

// What the user and the account configured: the settings the controller starts with and whose
// vocabulary a dictation works with. Plain values; the controller writes them, its parts read
// them.
struct ControllerSettings {
    bool cleanupEnabled = true;
    ShortcutChoice shortcut = ShortcutChoice::fn;
    std::string baseURL;
    std::string token;
    bool usesClerk = false;
    std::string accountID;
    AccountLink::TokenProvider tokenProvider;
    bool fixture = false;

    // The account's session when hosted sign-in is in use, else the configured token.
    const std::string& credential() const { return usesClerk ? accountID : token; }
    // The base address and the credential: whose vocabulary a cached list is.
    std::string vocabularyIdentity() const { return baseURL + "|" + credential(); }
};

// Identifiers of recordings, refreshes and learning generations. One source for all of them, so
// no two pieces of work ever share one.
class IdentifierSource {
public:
    using Identifier = std::uint64_t;
    Identifier fresh() { return ++last_; }

private:
    Identifier last_ = 0;
};

// A part of a shared owner that hands out pointers to itself which keep the whole owner alive,
// as its tasks need: a task holding the part weakly finds it gone exactly when the owner is.
template <typename Part>
class SharedPart {
public:
    // Called once by the owner, with a pointer to this part that shares the owner's lifetime.
    void bindOwner(const std::shared_ptr<Part>& self) { self_ = self; }

protected:
    std::weak_ptr<Part> weakSelf() const { return self_; }
    std::shared_ptr<Part> strongSelf() const { return self_.lock(); }

private:
    std::weak_ptr<Part> self_;
};

}  // namespace ovrin
