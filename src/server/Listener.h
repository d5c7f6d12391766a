#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>

#include "server/ConnectionLimits.h"
#include "server/ListenAddress.h"
#include "server/TlsFiles.h"

namespace ovrin::server {

class HttpHandler;

// An HTTP or HTTPS server bound to one address and serving one handler. A few network threads
// wait on every connection at once (epoll), so idle and slow clients cost a socket each, never a
// thread; requests that need the store are answered on a small pool of workers, so a slow
// database never stalls the network threads.
class Listener {
public:
    // Binds at once, so the port is known (and taken) before serving starts. Throws
    // ConfigurationError when the address is not loopback and no certificate is given (tokens
    // must not cross a network in the clear), when the certificate or key cannot be used, or
    // when the address cannot be bound.
    Listener(const ListenAddress& address, const std::optional<TlsFiles>& tls, HttpHandler& handler,
             const ConnectionLimits& limits = {});
    ~Listener();

    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    int port() const noexcept { return port_; }
    // HOST:PORT with the bound port.
    std::string address() const { return address_.text(port_); }
    bool secure() const noexcept;

    // Serves until stop(), then returns once every request being served has been answered.
    // Returns false when serving could not start.
    bool run();
    // From any thread, before or during run(): stops accepting, closes the connections that
    // wait for their next request, and lets the others finish the request they are in.
    void stop();
    // The same, after taking the connections the system has already completed and that wait
    // to be accepted: they are answered rather than reset. For stopping behind a load balancer,
    // whose connections may be on their way while serving stops.
    void drain();

    std::size_t openConnections() const;

private:
    struct State;

    void accept();
    void serve(boost::asio::ip::tcp::socket socket);
    static void closeAndFinish(State& state);

    ListenAddress address_;
    int port_ = 0;
    std::unique_ptr<State> state_;
};

}  // namespace ovrin::server
