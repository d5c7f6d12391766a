#pragma once

#include <string>
#include <string_view>

namespace ovrin::server {

// Where to listen: a host name or IP address (IPv6 without brackets) and a port; port 0
// lets the system choose.
struct ListenAddress {
    std::string host = "127.0.0.1";
    int port = 8787;

    // HOST:PORT, with an IPv6 address in brackets ([::1]:8787). Throws ConfigurationError.
    static ListenAddress parse(std::string_view text);

    // 127.0.0.0/8, ::1 (also IPv4-mapped) and "localhost": only this machine can connect.
    bool isLoopback() const;
    // HOST:PORT as parse() reads it, for the given port.
    std::string text(int boundPort) const;
};

}  // namespace ovrin::server
