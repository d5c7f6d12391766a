#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "server/ConnectionLimits.h"
#include "server/ConnectionRegistry.h"
#include "server/HttpHandler.h"

namespace ovrin::server {

// What every connection of one listener shares. Outlives the connections.
struct ConnectionContext {
    HttpHandler& handler;
    ConnectionLimits limits;
    // Where answer() runs, off the network threads.
    boost::asio::any_io_executor workers;
    // Where answer() runs when it waits on another server.
    boost::asio::any_io_executor slowWorkers;
    ConnectionRegistry& registry;
};

// Serves HTTP/1.1 requests on an accepted socket, one after the other, until the client or a
// deadline closes it, or serving stops. The socket's executor must run one handler at a time (a
// strand, or an io_context that one thread runs). False when the registry is full: the socket
// is then closed at once.
bool servePlain(boost::asio::ip::tcp::socket socket, ConnectionContext& context);
// The same after a TLS handshake.
bool serveTls(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls, ConnectionContext& context);

}  // namespace ovrin::server
