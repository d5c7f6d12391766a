#pragma once

#include <exception>
#include <string_view>

namespace ovrin {

// Why an email-code sign-in cannot go on from where it is: the service wants a step this form does
// not offer, or there is no attempt to continue. Its description is user-facing and is all it
// carries.
class EmailSignInFailure : public std::exception {
public:
    enum class Kind { incomplete, expired };

    static constexpr std::string_view incompleteDescription =
        "This account needs another verification step. Finish signing in on the website.";
    static constexpr std::string_view expiredDescription =
        "This sign-in attempt has expired. Change email to start again.";

    static EmailSignInFailure incomplete() { return EmailSignInFailure(Kind::incomplete); }
    static EmailSignInFailure expired() { return EmailSignInFailure(Kind::expired); }

    Kind kind() const noexcept { return kind_; }
    std::string_view description() const noexcept {
        return kind_ == Kind::incomplete ? incompleteDescription : expiredDescription;
    }
    const char* what() const noexcept override { return description().data(); }

private:
    explicit EmailSignInFailure(Kind kind) : kind_(kind) {}
    Kind kind_;
};

}  // namespace ovrin
