#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace ovrin::server {

// What one client may cost the server. Every wait on a client has a deadline and every buffer a
// cap, so a slow, idle or hostile client ties up one socket for a bounded time and a bounded
// number of bytes, and never a thread.
struct ConnectionLimits {
    static constexpr std::size_t defaultBodyBytes = 64 * 1024;

    // The request line and header fields together; more is answered 431.
    std::size_t headerBytes = 8 * 1024;
    // Header fields of one request; more is answered 431.
    std::size_t headerFields = 64;
    // A body, whether framed by Content-Length or chunked; more is answered 413.
    std::size_t bodyBytes = defaultBodyBytes;

    // A kept-alive connection may wait this long for its next request.
    std::chrono::milliseconds idle{5000};
    // From the first byte of a request to the end of its header, however slowly it trickles.
    std::chrono::milliseconds header{10000};
    // Reading one body; sending one response; the TLS handshake.
    std::chrono::milliseconds body{10000};
    std::chrono::milliseconds write{10000};
    std::chrono::milliseconds handshake{10000};
    // After refusing a request whose body was not read, the rest of it is read and thrown away
    // for at most this long and this many bytes before the connection is closed, so that the
    // refusal reaches the client instead of being lost to a reset.
    std::chrono::milliseconds lingering{1000};
    std::size_t lingeringBytes = 1024 * 1024;

    // Connections open at once; connections beyond are closed as soon as they are accepted.
    std::size_t connections = 10000;
    // Connections one client (an IPv4 address, an IPv6 /64) may hold open at once, so that one
    // client cannot take every slot; more are closed as soon as they are accepted. A browser
    // opens six, and an office behind one address stays far below this.
    std::size_t connectionsPerClient = 256;
    // Peers the cap per client does not apply to: the load balancers that carry every client's
    // connections (`--trusted-proxy`), which cap each client themselves.
    std::vector<std::string> uncappedPeers;
};

}  // namespace ovrin::server
