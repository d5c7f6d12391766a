#pragma once

#include <exception>

namespace ovrin {

// What a cancelled task fails with. It is not a DictationFailure and never shows a message:
// callers tell the two apart by type.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// True when the stored error is the cancellation error.
bool isCancellation(const std::exception_ptr& error) noexcept;

}  // namespace ovrin
