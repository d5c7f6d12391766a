#pragma once

#include "core/account/EmailCodeAuthenticating.h"
#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/common/ChangeSignal.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// Every observable field of the email sign-in form, named as its getter.
enum class EmailSignInField { email, code, sentTo, working, error, resendAt };

// The sign-in form of the account page, without the widgets: an email address, then a six-digit
// code sent to it. Whether the address belongs to an account or not is the back end's business;
// the form looks the same. The form is in its code stage while `sentTo` holds an address.
//
// Main executor only. One operation at a time: while `working`, send, resend, verify and
// changeEmail do nothing. Operations never fail; what went wrong ends up in `error` as a sentence
// for the user. A view observes the model and is told each field that changed.
class EmailSignInModel : public std::enable_shared_from_this<EmailSignInModel> {
public:
    using TimePoint = async::MonotonicTime;
    using Clock = std::function<TimePoint()>;
    using Field = EmailSignInField;
    using Changes = ChangeSignal<Field>;

    static constexpr std::chrono::seconds resendCooldown{30};
    static constexpr TimePoint distantPast = TimePoint::min();
    static constexpr std::size_t codeLength = 6;

    static constexpr std::string_view enterEmailMessage = "Enter your email address.";
    static constexpr std::string_view sendFallback = "Couldn’t send a code. Check your connection and try again.";
    static constexpr std::string_view resendFallback = "Couldn’t resend a code. Try again shortly.";
    static constexpr std::string_view verifyFallback = "Couldn’t verify the code. Check your connection and try again.";
    static constexpr std::string_view codeIncorrectMessage = "That code doesn’t match. Check your email and try again.";
    static constexpr std::string_view codeExpiredMessage = "That code has expired. Request a new code.";
    static constexpr std::string_view tooManyAttemptsMessage = "Too many attempts. Wait a moment and try again.";

    // The cool-down is measured on `now`, a monotonic clock, so that setting the computer's clock
    // neither blocks nor frees the resend button.
    static std::shared_ptr<EmailSignInModel> create(std::shared_ptr<EmailCodeAuthenticating> auth,
                                                    Clock now = &std::chrono::steady_clock::now);
    EmailSignInModel(const EmailSignInModel&) = delete;
    EmailSignInModel& operator=(const EmailSignInModel&) = delete;

    [[nodiscard]] Changes::Subscription observe(Changes::Observer observer) {
        return changes_.subscribe(std::move(observer));
    }

    const std::string& email() const { return email_; }
    const std::string& code() const { return code_; }
    // The address the last code went to; none while the user is entering an address.
    const std::optional<std::string>& sentTo() const { return sentTo_; }
    bool working() const { return working_; }
    const std::optional<std::string>& error() const { return error_; }
    // The earliest instant, on the model's clock, at which resend does anything.
    TimePoint resendAt() const { return resendAt_; }

    // The text fields, as the user types.
    void setEmail(std::string text);
    void setCode(std::string text);

    // Whether the typed code has the shape of a code: six ASCII digits, nothing else.
    bool canVerify() const;

    // Sends a code to the typed address (trimmed of white space and line breaks at both ends),
    // after checking that it looks like one. Each task ends when its work is done.
    async::Task<void> send();
    // Sends a new code, once the cool-down since the last one has passed.
    async::Task<void> resend();
    // Checks the typed code; on success the form returns to its address stage.
    async::Task<void> verify();

    // Back to the address stage with the typed address kept. The back end keeps its attempt until
    // the next send replaces it.
    void changeEmail();

private:
    EmailSignInModel(std::shared_ptr<EmailCodeAuthenticating> auth, Clock now);

    using Weak = std::weak_ptr<EmailSignInModel>;

    template <typename T>
    void assign(Field field, T& member, T value) {
        if (member == value) return;
        member = std::move(value);
        changes_.notify(field);
    }
    // Marks an operation as started and hands out the back end for it.
    std::shared_ptr<EmailCodeAuthenticating> begin();
    void fail(const std::exception_ptr& error, std::string_view fallback);

    static std::string message(const std::exception_ptr& error, std::string_view fallback);
    static async::Task<void> sending(Weak weak);
    static async::Task<void> resending(Weak weak);
    static async::Task<void> verifying(Weak weak);

    std::shared_ptr<EmailCodeAuthenticating> auth_;
    Clock now_;
    Changes changes_;

    std::string email_;
    std::string code_;
    std::optional<std::string> sentTo_;
    bool working_ = false;
    std::optional<std::string> error_;
    TimePoint resendAt_ = distantPast;
};

}  // namespace ovrin
