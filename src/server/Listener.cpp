#include "server/Listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <thread>

#include <httplib.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "server/ConfigurationError.h"
#include "server/VocabularyService.h"

namespace ovrin::server {

namespace {

// Connections are held by a worker for as long as they are kept alive, so there are more
// workers than cores; idle ones cost a little memory.
constexpr std::size_t workerThreads = 32;
constexpr std::size_t requestsPerConnection = 1000;

std::string openSslError()
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "unknown error";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// The library's default also sets SO_REUSEPORT, which would let a second server bind the
// same port and silently take half of the requests.
void reuseAddressOnly(int socket)
{
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

std::unique_ptr<httplib::Server> makeTlsServer(const TlsFiles& files)
{
    std::string problem;
    auto server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
        SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
        SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION);
        if (SSL_CTX_use_certificate_chain_file(&context, files.certificate.c_str()) != 1) {
            problem = "cannot use the certificate " + files.certificate.string() + ": " + openSslError();
            return false;
        }
        if (SSL_CTX_use_PrivateKey_file(&context, files.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            problem = "cannot use the key " + files.key.string() + ": " + openSslError();
            return false;
        }
        if (SSL_CTX_check_private_key(&context) != 1) {
            problem = "the key " + files.key.string() + " does not belong to the certificate "
                      + files.certificate.string();
            return false;
        }
        return true;
    });
    if (!server->is_valid()) {
        throw ConfigurationError(problem.empty() ? "cannot set up TLS: " + openSslError() : problem);
    }
    return server;
}

}  // namespace

ListenAddress ListenAddress::parse(std::string_view text)
{
    const auto invalid = [&] {
        return ConfigurationError("--listen expects HOST:PORT (an IPv6 address in brackets), not \""
                                  + std::string(text) + "\"");
    };
    ListenAddress address;
    std::string_view portText;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            throw invalid();
        }
        address.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos || text.substr(0, colon).find(':') != std::string_view::npos) {
            throw invalid();
        }
        address.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), address.port);
    if (address.host.empty() || portText.empty() || error != std::errc() || end != portText.data() + portText.size()
        || address.port < 0 || address.port > 65535) {
        throw invalid();
    }
    return address;
}

bool ListenAddress::isLoopback() const
{
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    std::string lower = host;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower == "localhost";
}

std::string ListenAddress::text(int boundPort) const
{
    const bool bracketed = host.find(':') != std::string::npos;
    return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(boundPort);
}

Listener::Listener(const ListenAddress& address, const std::optional<TlsFiles>& tls, VocabularyService& service)
    : address_(address)
    , secure_(tls.has_value())
{
    if (!tls && !address.isLoopback()) {
        throw ConfigurationError("refusing to listen on " + address.text(address.port)
                                 + " without TLS: bearer tokens would cross the network in the clear. Give --cert "
                                   "and --key, or listen on a loopback address such as 127.0.0.1");
    }
    server_ = tls ? makeTlsServer(*tls) : std::make_unique<httplib::Server>();
    server_->new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
    server_->set_socket_options(reuseAddressOnly);
    // Headers and body go out in two writes; without this, the second waits for the
    // client's delayed acknowledgement of the first.
    server_->set_tcp_nodelay(true);
    server_->set_keep_alive_max_count(requestsPerConnection);
    service.install(*server_);

    if (address.port == 0) {
        port_ = server_->bind_to_any_port(address.host);
    } else {
        port_ = server_->bind_to_port(address.host, address.port) ? address.port : -1;
    }
    if (port_ < 0) {
        throw ConfigurationError("cannot listen on " + address.text(address.port)
                                 + ": the address is in use or not on this machine");
    }
}

Listener::~Listener()
{
    stop();
}

bool Listener::run()
{
    running_ = true;
    bool served = true;
    if (!stopRequested_) {
        served = server_->listen_after_bind();
    }
    finished_ = true;
    return served;
}

void Listener::stop()
{
    stopRequested_ = true;
    if (!running_) {
        return;
    }
    // The library ignores a stop that comes before it has started accepting; run() has
    // been entered, so wait the few instructions until it does, or until it has returned.
    while (!server_->is_running() && !finished_) {
        std::this_thread::yield();
    }
    server_->stop();
}

}  // namespace ovrin::server
