#pragma once

#include "core/account/AccountSignInClient.h"
#include "core/account/AuthenticationClient.h"
#include "core/async/Task.h"
#include "core/common/ChangeSignal.h"

#include <optional>
#include <string>

namespace ovrin {

// The whole client of our account service, as the application holds it: the session the
// controller follows, the calls an email code needs, and what the account page shows and does
// with the signed-in account. Main executor only.
class AccountSessionClient : public AuthenticationClient, public AccountSignInClient {
public:
    // Tells the account page that the flow, the session or the user changed; it reads them again.
    struct StateChanged {};
    using Changes = ChangeSignal<StateChanged>;

    // Both bases ask these; one answer serves them.
    bool signInComplete() const override = 0;
    std::optional<std::string> currentSessionID() const override = 0;

    // The signed-in user's email address; none when signed out or the service gave none.
    virtual std::optional<std::string> currentEmail() const = 0;
    // Ends the current session at the service and forgets it here. May fail (transport, service).
    virtual async::Task<void> signOut() = 0;
    [[nodiscard]] virtual Changes::Subscription observe(Changes::Observer observer) = 0;

    // Signed in means both: the flow finished and a session is there.
    bool signedIn() const { return signInComplete() && currentSessionID().has_value(); }
};

}  // namespace ovrin
