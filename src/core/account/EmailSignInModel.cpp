/*
 * Drives the email-code sign-in form: setters and changeEmail change fields directly, while send,
 * resend and verify each start a static coroutine that holds only a weak pointer to the model.
 * Each coroutine checks its guards, calls begin, awaits one back-end call through outcomeOf, then
 * locks the model again and either stores the next stage or hands the error to fail. Every change
 * goes through assign, which notifies observers only when a value really differs.
 */
#include "core/account/EmailSignInModel.h"

#include "core/account/AccountServiceError.h"
#include "core/account/EmailSignInFailure.h"
#include "core/text/Unicode.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ovrin {

namespace {

struct ServiceMessage {
    std::string_view code;
    std::string_view text;
};

// The service's codes that have a sentence of ours; other codes show the service's own words.
constexpr std::array serviceMessages{
    ServiceMessage{"form_code_incorrect", EmailSignInModel::codeIncorrectMessage},
    ServiceMessage{"verification_expired", EmailSignInModel::codeExpiredMessage},
    ServiceMessage{"too_many_requests", EmailSignInModel::tooManyAttemptsMessage},
    ServiceMessage{"too_many_requests_error", EmailSignInModel::tooManyAttemptsMessage},
};

// Not a full address check: the service has the last word. This only catches what is plainly not
// an address before a round trip.
bool looksLikeAddress(std::string_view address) {
    // Only two checks: an '@' somewhere and no white space at any code point, so "a b@c" and
    // "name" are both refused here.
    if (address.find('@') == std::string_view::npos) return false;
    const auto characters = unicode::codePoints(address);
    return std::none_of(characters.begin(), characters.end(), unicode::isWhiteSpace);
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Runs one call of the back end and gives its error, or none.
async::Task<std::exception_ptr> outcomeOf(async::Task<void> call) {
    // Turns a thrown error into a value, so each operation can first check that the model still
    // exists and then handle success or failure on one path.
    try {
        co_await std::move(call);
    } catch (...) {
        co_return std::current_exception();
    }
    co_return nullptr;
}

}  // namespace

// The constructor is private, hence new rather than make_shared; the model must be owned by a
// shared_ptr because send, resend and verify call weak_from_this.
std::shared_ptr<EmailSignInModel> EmailSignInModel::create(std::shared_ptr<EmailCodeAuthenticating> auth, Clock now) {
    return std::shared_ptr<EmailSignInModel>(new EmailSignInModel(std::move(auth), std::move(now)));
}

EmailSignInModel::EmailSignInModel(std::shared_ptr<EmailCodeAuthenticating> auth, Clock now)
    : auth_(std::move(auth)), now_(std::move(now)) {}

void EmailSignInModel::setEmail(std::string text) { assign(Field::email, email_, std::move(text)); }

void EmailSignInModel::setCode(std::string text) { assign(Field::code, code_, std::move(text)); }

bool EmailSignInModel::canVerify() const {
    // Example: "123456" passes, while "12345", "1234567" and "12 456" fail, the last because a
    // space is not a digit.
    return code_.size() == codeLength && std::all_of(code_.begin(), code_.end(), isAsciiDigit);
}

void EmailSignInModel::changeEmail() {
    if (working_) return;
    assign(Field::sentTo, sentTo_, std::optional<std::string>());
    assign(Field::code, code_, std::string());
    assign(Field::error, error_, std::optional<std::string>());
    assign(Field::resendAt, resendAt_, distantPast);
}

std::shared_ptr<EmailCodeAuthenticating> EmailSignInModel::begin() {
    // The only place where working turns true; callers reach it only after their guards pass, so
    // an old error is cleared just as a new attempt starts.
    assign(Field::working, working_, true);
    assign(Field::error, error_, std::optional<std::string>());
    return auth_;
}

void EmailSignInModel::fail(const std::exception_ptr& error, std::string_view fallback) {
    assign(Field::error, error_, std::optional<std::string>(message(error, fallback)));
    // working is cleared after error is set, so by the time working is notified, error already
    // holds the new sentence.
    assign(Field::working, working_, false);
}

std::string EmailSignInModel::message(const std::exception_ptr& error, std::string_view fallback) {
    try {
        std::rethrow_exception(error);
    } catch (const EmailSignInFailure& failure) {
        return std::string(failure.description());
    } catch (const AccountServiceError& refusal) {
        const auto known = std::find_if(serviceMessages.begin(), serviceMessages.end(),
                                        [&](const ServiceMessage& entry) { return entry.code == refusal.code(); });
        // A code in the table wins over the service's own text; otherwise the long message is
        // preferred to the short one, and an empty message counts as missing.
        if (known != serviceMessages.end()) return std::string(known->text);
        // An empty message would leave the user looking at nothing; it counts as none.
        if (refusal.longMessage() && !refusal.longMessage()->empty()) return *refusal.longMessage();
        if (refusal.message() && !refusal.message()->empty()) return *refusal.message();
        return std::string(fallback);
    } catch (...) {
        // Network failures, timeouts, cancellation: nothing the user can act on but trying again.
        return std::string(fallback);
    }
}

async::Task<void> EmailSignInModel::send() { return sending(weak_from_this()); }
async::Task<void> EmailSignInModel::resend() { return resending(weak_from_this()); }
async::Task<void> EmailSignInModel::verify() { return verifying(weak_from_this()); }

// Each operation holds the model only between the back end's answers, so a page that goes away
// while the service is thinking takes the model with it; the answer is then dropped.

async::Task<void> EmailSignInModel::sending(Weak weak) {
    std::string address;
    std::shared_ptr<EmailCodeAuthenticating> auth;
    // The strong pointer lives only for this if statement, so it is released before the await;
    // while working, a second send is ignored.
    if (auto self = weak.lock(); self && !self->working_) {
        // Example: "  me@host\n" becomes "me@host", and on success that trimmed form is also
        // written back to email.
        address = unicode::trimmed(self->email_);
        if (!looksLikeAddress(address)) {
            self->assign(Field::error, self->error_, std::optional<std::string>(enterEmailMessage));
            co_return;
        }
        auth = self->begin();
    } else {
        co_return;
    }

    // auth is a local copy, so the back end stays alive through the call even if the model is
    // destroyed in the meantime.
    auto calling = outcomeOf(auth->send(address));
    const auto failure = co_await std::move(calling);
    auto self = weak.lock();
    if (!self) co_return;
    if (failure) {
        self->fail(failure, sendFallback);
        co_return;
    }
    self->assign(Field::email, self->email_, address);
    self->assign(Field::sentTo, self->sentTo_, std::optional<std::string>(address));
    self->assign(Field::code, self->code_, std::string());
    // Example: after a send at time T, resend does nothing until the clock reads T plus 30
    // seconds.
    self->assign(Field::resendAt, self->resendAt_, self->now_() + resendCooldown);
    self->assign(Field::working, self->working_, false);
}

async::Task<void> EmailSignInModel::resending(Weak weak) {
    std::shared_ptr<EmailCodeAuthenticating> auth;
    // Resend needs the code stage and a finished cool-down; before any send, resendAt is
    // distantPast but sentTo is empty, so nothing happens.
    if (auto self = weak.lock(); self && !self->working_ && self->sentTo_ && self->now_() >= self->resendAt_) {
        auth = self->begin();
    } else {
        co_return;
    }

    auto calling = outcomeOf(auth->resend());
    const auto failure = co_await std::move(calling);
    auto self = weak.lock();
    if (!self) co_return;
    if (failure) {
        self->fail(failure, resendFallback);
        co_return;
    }
    self->assign(Field::code, self->code_, std::string());
    self->assign(Field::resendAt, self->resendAt_, self->now_() + resendCooldown);
    self->assign(Field::working, self->working_, false);
}

async::Task<void> EmailSignInModel::verifying(Weak weak) {
    std::string code;
    std::shared_ptr<EmailCodeAuthenticating> auth;
    if (auto self = weak.lock(); self && !self->working_ && self->sentTo_ && self->canVerify()) {
        // The code is copied before the call because setCode is not blocked while working, so
        // typing during the call does not change what gets checked.
        code = self->code_;
        auth = self->begin();
    } else {
        co_return;
    }

    auto calling = outcomeOf(auth->verify(code));
    const auto failure = co_await std::move(calling);
    auto self = weak.lock();
    if (!self) co_return;
    if (failure) {
        // The address and the code stay, so the user can correct a digit.
        self->fail(failure, verifyFallback);
        co_return;
    }
    // Success returns the form to its address stage with the typed address kept, and clears the
    // code-stage fields before working is reset.
    self->assign(Field::sentTo, self->sentTo_, std::optional<std::string>());
    self->assign(Field::code, self->code_, std::string());
    self->assign(Field::error, self->error_, std::optional<std::string>());
    self->assign(Field::resendAt, self->resendAt_, distantPast);
    self->assign(Field::working, self->working_, false);
}

}  // namespace ovrin
