/*
 * Opens a TCP connection from a chosen loopback source address to a local port and exchanges raw
 * bytes over it. Incoming bytes pile up in pending_ through readSome, which waits with poll until
 * a deadline. receive cuts whole HTTP responses out of that buffer, and closedWithin empties it
 * until the peer closes. A failed connect leaves socket_ at -1, after which send returns false and
 * reads report the connection as ended.
 */
#include "RawClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace ovrin::server::testing {

namespace {

// The field name is matched case-insensitively on a lowercased copy, and only at the start of a
// line because of the leading CRLF. The offset 17 is the length of that search text, so strtoull
// starts right after the colon and skips the spaces there. For example, "HTTP/1.1 200
// OK\r\nContent-Length: 12\r\n" gives 12. A head without the field gives nothing.
std::optional<std::size_t> contentLength(const std::string& head) {
    std::string lower = head;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    const auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::strtoull(lower.c_str() + at + 17, nullptr, 10));
}

}  // namespace

RawClient::RawClient(int port, const char* from) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Binding before connect fixes which 127.x address the connection comes from; the zero port
    // lets the kernel pick the source port.
    sockaddr_in source{};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&source), sizeof source);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    // Small writes leave at once instead of being held back and merged, so trickled bytes reach
    // the server in the pieces they were sent.
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // A server that neither reads nor closes must fail the test, not hang it.
    const timeval sendTimeout{10, 0};
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // On failure socket_ becomes -1, so connected() is false and every later call sees an ended
    // connection.
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket_);
        socket_ = -1;
    }
}

RawClient::~RawClient() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

// The loop is needed because one send may take only part of the bytes. MSG_NOSIGNAL turns a write
// to a closed peer into an error return instead of SIGPIPE. A send blocked past the 10 s timeout
// also returns false.
bool RawClient::send(std::string_view bytes) {
    while (socket_ >= 0 && !bytes.empty()) {
        const ssize_t sent = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return socket_ >= 0;
}

RawClient::Read RawClient::readSome(std::chrono::steady_clock::time_point deadline) {
    if (socket_ < 0) {
        return Read::ended;
    }
    // Rounding up means a deadline 0.4 ms away still waits 1 ms rather than being treated as
    // already passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd waiting{socket_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) {
        return Read::nothing;
    }
    char buffer[8192];
    const ssize_t count = ::recv(socket_, buffer, sizeof buffer, 0);
    // Zero is an orderly close and a negative count is a reset or error; both end the connection.
    if (count <= 0) {
        return Read::ended;
    }
    pending_.append(buffer, static_cast<std::size_t>(count));
    return Read::data;
}

std::optional<RawResponse> RawClient::receive(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        if (const auto end = pending_.find("\r\n\r\n"); end != std::string::npos) {
            const std::string head = pending_.substr(0, end + 2);
            const std::size_t length = contentLength(head).value_or(0);
            if (pending_.size() >= end + 4 + length) {
                RawResponse response{std::atoi(head.c_str() + 9), head, pending_.substr(end + 4, length)};
                pending_.erase(0, end + 4 + length);
                return response;
            }
        }
        if (readSome(deadline) != Read::data) {
            return std::nullopt;
        }
    }
}

// Data that arrives is thrown away and the wait goes on. Only a close or reset before the deadline
// gives true.
bool RawClient::closedWithin(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        switch (readSome(deadline)) {
        case Read::ended: return true;
        case Read::nothing: return false;
        case Read::data: pending_.clear(); break;
        }
    }
}

}  // namespace ovrin::server::testing
