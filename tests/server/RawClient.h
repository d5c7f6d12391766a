#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::server::testing {

// One response as read off the wire.
struct RawResponse {
    int status = 0;
    std::string head;  // status line and header fields
    std::string body;
};

// A loopback TCP connection that sends exactly the bytes it is given, for requests no HTTP
// client library would send: malformed, trickled, or stopped half way.
class RawClient {
public:
    // Connects from `from`, a loopback address (any of 127.0.0.0/8), to the server on 127.0.0.1.
    explicit RawClient(int port, const char* from = "127.0.0.1");
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False once the server has closed or reset the connection.
    bool send(std::string_view bytes);
    // The next response whose body is framed by Content-Length, or nothing when none came
    // whole within `timeout`.
    std::optional<RawResponse> receive(std::chrono::milliseconds timeout);
    // Whether the server closed the connection within `timeout`; what it sent first is read and
    // dropped.
    bool closedWithin(std::chrono::milliseconds timeout);

    bool connected() const noexcept { return socket_ >= 0; }

private:
    enum class Read { data, nothing, ended };
    // Appends what arrives before the deadline.
    Read readSome(std::chrono::steady_clock::time_point deadline);

    int socket_ = -1;
    std::string pending_;
};

}  // namespace ovrin::server::testing
