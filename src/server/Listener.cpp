#include "server/Listener.h"

#include "server/ClientAddress.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>

#include "server/ConfigurationError.h"
#include "server/HttpConnection.h"
#include "server/TlsContext.h"

namespace ovrin::server {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Network threads only wait and copy bytes; workers answer requests, which may wait for the
// database (up to its busy timeout) without holding up other connections.
std::size_t networkThreads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4); }
constexpr std::size_t workerThreads = 4;
// Requests that wait on a mail relay; they only wait, so there can be more of them than cores.
constexpr std::size_t slowWorkerThreads = 8;
// Accepting fails while the process is out of file descriptors; it is retried after a pause
// rather than in a busy loop.
constexpr std::chrono::milliseconds acceptPause{100};

tcp::endpoint resolve(asio::io_context& io, const ListenAddress& address) {
    tcp::resolver resolver(io);
    error_code error;
    const auto results = resolver.resolve(address.host, std::to_string(address.port),
                                          tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || results.empty()) {
        throw ConfigurationError("cannot listen on " + address.text(address.port) + ": " + error.message());
    }
    return results.begin()->endpoint();
}

// The balancers, as clients are counted: by address or /64.
std::vector<std::string> uncappedClients(const ConnectionLimits& limits) {
    std::vector<std::string> clients;
    for (const auto& peer : limits.uncappedPeers) {
        clients.push_back(clientGroup(peer));
    }
    return clients;
}

}  // namespace

struct Listener::State {
    State(HttpHandler& handler, const ConnectionLimits& limits)
        : network(makeNetwork()), keepRunning(guardsFor(network)),
          registry(limits.connections, limits.connectionsPerClient, uncappedClients(limits)),
          context{handler, limits, workers.get_executor(), slowWorkers.get_executor(), registry} {}

    static std::vector<std::unique_ptr<asio::io_context>> makeNetwork() {
        std::vector<std::unique_ptr<asio::io_context>> contexts;
        for (std::size_t i = 0; i < networkThreads(); ++i) {
            contexts.push_back(std::make_unique<asio::io_context>(1));
        }
        return contexts;
    }
    using WorkGuard = asio::executor_work_guard<asio::io_context::executor_type>;
    static std::vector<WorkGuard> guardsFor(const std::vector<std::unique_ptr<asio::io_context>>& contexts) {
        std::vector<WorkGuard> guards;
        for (const auto& context : contexts) {
            guards.push_back(asio::make_work_guard(*context));
        }
        return guards;
    }

    // One event loop per network thread, each run by that thread alone: a connection lives on
    // one of them, so its handlers run one at a time without a strand, and the threads share no
    // queue. The acceptor deals the connections out in turn.
    std::vector<std::unique_ptr<asio::io_context>> network;
    // Keeps a loop without connections running until serving stops.
    std::vector<WorkGuard> keepRunning;
    std::size_t nextNetwork = 0;
    asio::thread_pool workers{workerThreads};
    asio::thread_pool slowWorkers{slowWorkerThreads};
    std::optional<asio::ssl::context> tls;
    ConnectionRegistry registry;
    ConnectionContext context;
    // Accepting and stopping both happen on a loop of their own, so that neither waits for a
    // network thread that is answering a request.
    asio::io_context accepting{1};
    tcp::acceptor acceptor{accepting};
    asio::steady_timer pause{acceptor.get_executor()};
};

Listener::Listener(const ListenAddress& address, const std::optional<TlsFiles>& tls, HttpHandler& handler,
                   const ConnectionLimits& limits)
    : address_(address), state_(std::make_unique<State>(handler, limits)) {
    if (!tls && !address.isLoopback()) {
        throw ConfigurationError("refusing to listen on " + address.text(address.port) +
                                 " without TLS: bearer tokens would cross the network in the clear. Give --cert "
                                 "and --key, or listen on a loopback address such as 127.0.0.1");
    }
    if (tls) {
        state_->tls.emplace(makeTlsContext(*tls));
    }
    const tcp::endpoint endpoint = resolve(state_->accepting, address);
    tcp::acceptor& acceptor = state_->acceptor;
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    // Without SO_REUSEPORT: a second server on the same port must fail here rather than
    // silently take half of the connections.
    if (!error) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    // The system's largest backlog, so that a burst of connections waits to be accepted
    // instead of being refused.
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    if (error) {
        throw ConfigurationError("cannot listen on " + address.text(address.port) +
                                 ": the address is in use or not on this machine (" + error.message() + ")");
    }
    port_ = acceptor.local_endpoint().port();
}

Listener::~Listener() { stop(); }

bool Listener::secure() const noexcept { return state_->tls.has_value(); }

std::size_t Listener::openConnections() const { return state_->registry.size(); }

bool Listener::run() {
    asio::post(state_->acceptor.get_executor(), [this] { accept(); });
    std::vector<std::thread> helpers;
    for (const auto& network : state_->network) {
        helpers.emplace_back([&network] { network->run(); });
    }
    state_->accepting.run();
    for (auto& helper : helpers) {
        helper.join();
    }
    return true;
}

void Listener::stop() {
    asio::post(state_->acceptor.get_executor(), [state = state_.get()] { closeAndFinish(*state); });
}

void Listener::drain() {
    asio::post(state_->acceptor.get_executor(), [this] {
        // Connections the system has already completed wait in the backlog, and closing the
        // socket would reset them; their clients (a load balancer among them) have sent or are
        // sending a request, so they are taken and answered first.
        error_code ignored;
        state_->acceptor.non_blocking(true, ignored);
        while (state_->acceptor.is_open()) {
            tcp::socket socket(*state_->network[state_->nextNetwork++ % state_->network.size()]);
            error_code error;
            state_->acceptor.accept(socket, error);
            if (error) {
                break;
            }
            serve(std::move(socket));
        }
        closeAndFinish(*state_);
    });
}

void Listener::closeAndFinish(State& state) {
    error_code ignored;
    state.acceptor.close(ignored);
    state.pause.cancel();
    state.registry.finishAll();
    // Each loop now ends once its last connection is gone.
    for (auto& guard : state.keepRunning) {
        guard.reset();
    }
}

void Listener::accept() {
    if (!state_->acceptor.is_open()) {
        return;
    }
    asio::io_context& network = *state_->network[state_->nextNetwork++ % state_->network.size()];
    state_->acceptor.async_accept(network, [this](error_code error, tcp::socket socket) {
        if (!state_->acceptor.is_open()) {
            return;
        }
        if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
            error == asio::error::no_memory) {
            state_->pause.expires_after(acceptPause);
            state_->pause.async_wait([this](error_code waited) {
                if (!waited) {
                    accept();
                }
            });
            return;
        }
        if (!error) {
            serve(std::move(socket));
        }
        accept();
    });
}

void Listener::serve(tcp::socket socket) {
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    // Beyond the limit of open connections the socket is closed when `socket` goes.
    state_->tls ? serveTls(std::move(socket), *state_->tls, state_->context)
                : servePlain(std::move(socket), state_->context);
}

}  // namespace ovrin::server
