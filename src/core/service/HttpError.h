#pragma once

#include <stdexcept>
#include <string>

namespace ovrin {

// An HTTP exchange that produced no response: the server could not be reached, stopped
// answering, or the secure connection could not be set up. Any response, whatever its status,
// is not an HttpError. Its text describes the failure for diagnostics and for callers that show
// it as it is; it is not one of the program's fixed sentences.
class HttpError : public std::runtime_error {
public:
    enum class Kind {
        cannotConnect,     // refused, unknown host, unreachable
        timedOut,          // silent for the request timeout, or longer than the resource timeout
        connectionLost,    // closed or reset before the response was complete
        secureConnection,  // TLS handshake or certificate failure
        other,
    };

    HttpError(Kind kind, std::string description) : std::runtime_error(std::move(description)), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace ovrin
