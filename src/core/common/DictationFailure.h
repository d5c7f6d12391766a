#pragma once

#include <exception>
#include <string>

namespace ovrin {

// The one user-facing error of the program: a fixed sentence shown to the user as it stands.
// It deliberately carries nothing else (no reason, no suggestion), so whatever reaches the
// user is exactly the text a component chose. Cancellation is never reported through it.
class DictationFailure : public std::exception {
public:
    enum class Kind { message };

    static DictationFailure message(std::string text) { return DictationFailure(std::move(text)); }

    Kind kind() const noexcept { return Kind::message; }
    // The payload of the `message` case.
    const std::string& text() const noexcept { return text_; }
    // The user-facing description, which is the text verbatim.
    const std::string& description() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

    friend bool operator==(const DictationFailure& a, const DictationFailure& b) { return a.text_ == b.text_; }

private:
    explicit DictationFailure(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

}  // namespace ovrin
