#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace ovrin {

// A refusal reported by the account service itself, as opposed to a failure to reach it: the
// service's machine-readable code ("form_code_incorrect", "too_many_requests", …) and, when it
// gave them, a short and a long human-readable message. Callers choose their text by `code`; the
// messages are the service's own wording, for codes the caller does not know.
class AccountServiceError : public std::exception {
public:
    explicit AccountServiceError(std::string code, std::optional<std::string> message = std::nullopt,
                                 std::optional<std::string> longMessage = std::nullopt)
        : code_(std::move(code)), message_(std::move(message)), longMessage_(std::move(longMessage)),
          what_(code_ + (message_ ? ": " + *message_ : std::string())) {}

    const std::string& code() const noexcept { return code_; }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const std::optional<std::string>& longMessage() const noexcept { return longMessage_; }
    // For logs: the code, then the short message when there is one.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string code_;
    std::optional<std::string> message_;
    std::optional<std::string> longMessage_;
    std::string what_;
};

}  // namespace ovrin
