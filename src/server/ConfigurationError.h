#pragma once

#include <stdexcept>

namespace ovrin::server {

// The server cannot start as configured (command line, token file, address, certificate).
// The message is meant for the person starting it and names what to fix.
class ConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ovrin::server
