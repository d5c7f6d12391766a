#pragma once

#include <stdexcept>
#include <string>

namespace ovrin {

// A response (or stored value) that does not match the documented form: a media type other
// than JSON, a body that is not JSON, a missing or extra property, a value of the wrong type or
// a fixed text with another value. The text names what was wrong, for diagnostics.
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(std::string description) : std::runtime_error(std::move(description)) {}
};

}  // namespace ovrin
