#pragma once

#include "core/account/AccountSignInClient.h"
#include "core/account/EmailCodeAuthenticating.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ovrin {

// Email-code sign-in on our account service. One form serves both existing and new accounts:
// send() first tries a sign-in and, when the service does not know the address, starts a sign-up
// instead; the user sees the same two steps either way. The attempt in progress is remembered
// between the calls, replaced by what each call returns. Main executor only; the caller never
// runs two calls at once.
class AccountEmailCodeAuth final : public EmailCodeAuthenticating {
public:
    using Attempt = std::variant<SignInAttempt, SignUpAttempt>;

    // The service's answer to a sign-in for an address that has no account.
    static constexpr std::string_view unknownAddressCode = "form_identifier_not_found";

    explicit AccountEmailCodeAuth(std::shared_ptr<AccountSignInClient> client);

    // Forgets the previous attempt first, so a failed send leaves nothing to resend or verify.
    async::Task<void> send(std::string address) override;
    // Fails with EmailSignInFailure::expired when there is no attempt.
    async::Task<void> resend() override;
    // Fails with EmailSignInFailure::expired when there is no attempt, and with
    // EmailSignInFailure::incomplete when the code was right but the service wants more than a
    // code (the attempt is then kept).
    async::Task<void> verify(std::string code) override;

    // The attempt in progress, as the service last returned it.
    const std::optional<Attempt>& attempt() const { return attempt_; }

private:
    std::shared_ptr<AccountSignInClient> client_;
    std::optional<Attempt> attempt_;
};

}  // namespace ovrin
