#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
}

namespace ovrin::server {

class VocabularyService;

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

struct TlsFiles {
    std::filesystem::path certificate;  // PEM, the server's certificate first, then its chain
    std::filesystem::path key;          // PEM, unencrypted
};

// An HTTP or HTTPS server bound to one address and serving one VocabularyService.
class Listener {
public:
    // Binds at once, so the port is known (and taken) before serving starts. Throws
    // ConfigurationError when the address is not loopback and no certificate is given (tokens
    // must not cross a network in the clear), when the certificate or key cannot be used, or
    // when the address cannot be bound.
    Listener(const ListenAddress& address, const std::optional<TlsFiles>& tls, VocabularyService& service);
    ~Listener();

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const noexcept { return port_; }
    // HOST:PORT with the bound port.
    std::string address() const { return address_.text(port_); }
    bool secure() const noexcept { return secure_; }

    // Serves until stop(), then returns once every request being served has been answered.
    // Returns false when serving could not start.
    bool run();
    // From any thread, before or during run().
    void stop();

private:
    ListenAddress address_;
    bool secure_ = false;
    int port_ = 0;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> finished_{false};
};

}  // namespace ovrin::server
