#include "server/HttpConnection.h"

#include "server/ClientAddress.h"

#include <array>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

namespace ovrin::server {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using beast::error_code;
using Clock = std::chrono::steady_clock;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t readChunk = 4096;

bool expectsContinue(const HttpRequestHeader& header) {
    return beast::iequals(header[http::field::expect], "100-continue");
}

// One connection, driven by its own completion handlers, which all run one at a time on the
// socket's executor;
// only answer() runs elsewhere, on a worker, while the connection waits for it. Each step sets
// the deadline of its wait, so that no client can hold the connection open without limit.
template <typename Stream>
class HttpConnection final : public Connection, public std::enable_shared_from_this<HttpConnection<Stream>> {
public:
    HttpConnection(Stream stream, ConnectionContext& context)
        : stream_(std::move(stream)), context_(context), limits_(context.limits) {}
    ~HttpConnection() override { context_.registry.remove(this); }

    Stream& stream() { return stream_; }

    void start() {
        error_code ignored;
        client_ = lowest().socket().remote_endpoint(ignored).address().to_string();
        awaitingRequest_ = true;
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            lowest().expires_after(limits_.handshake);
            stream_.async_handshake(asio::ssl::stream_base::server, [self = self()](error_code error) {
                if (!error) {
                    self->awaitRequest();
                }
            });
        } else {
            awaitRequest();
        }
    }

    void finish() override {
        asio::post(stream_.get_executor(), [self = self()] {
            self->finishing_ = true;
            // Only a kept-alive connection with no request on its way is closed. A request the
            // client has already sent is answered (with Connection: close) rather than lost to
            // the close, as the client could not tell whether it was carried out; and a new
            // connection is there to send one, so it gets the chance (within its deadlines).
            if (self->awaitingRequest_ && self->answered_ > 0 && !self->requestBytesWaiting()) {
                self->close();
            }
        });
    }

private:
    std::shared_ptr<HttpConnection> self() { return this->shared_from_this(); }
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    bool requestBytesWaiting() {
        error_code ignored;
        return buffer_.size() > 0 || lowest().socket().available(ignored) > 0;
    }

    void awaitRequest() {
        if (finishing_) {
            close();
            return;
        }
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        // The body limit is set once the header has been judged: a request without credentials
        // is refused for that, whatever it says its length is. Nothing of the body is read or
        // reserved before then.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        idle_ = true;
        awaitingRequest_ = true;
        deadline_ = Clock::now() + limits_.idle;
        readHeader();
    }

    // Reads and parses until the header is complete. The first byte of a request turns the idle
    // deadline into the header deadline, which later bytes do not move.
    void readHeader() {
        if (buffer_.size() > 0) {
            if (idle_) {
                idle_ = false;
                deadline_ = Clock::now() + limits_.header;
            }
            error_code error;
            buffer_.consume(parser_->put(buffer_.data(), error));
            if (error && error != http::error::need_more) {
                refuse(error == http::error::header_limit ? 431 : 400);
                return;
            }
            if (parser_->is_header_done()) {
                onHeader();
                return;
            }
        }
        lowest().expires_at(deadline_);
        readMore(&HttpConnection::readHeader);
    }

    // Reads what the client sends next into the buffer, then goes on with `next`; a read that
    // fails or passes the deadline closes the connection.
    void readMore(void (HttpConnection::*next)()) {
        stream_.async_read_some(buffer_.prepare(readChunk), [self = self(), next](error_code error, std::size_t count) {
            self->buffer_.commit(count);
            if (error) {
                self->close();
                return;
            }
            ((*self).*next)();
        });
    }

    bool tooManyFields(const HttpRequestHeader& fields) const {
        return static_cast<std::size_t>(std::distance(fields.begin(), fields.end())) > limits_.headerFields;
    }

    void onHeader() {
        awaitingRequest_ = false;
        headerDone_ = Clock::now();
        const HttpRequestHeader& header = parser_->get().base();
        if (tooManyFields(header)) {
            refuse(431);
            return;
        }
        if (!framingIsSound(header)) {
            refuse(400);
            return;
        }
        std::optional<HttpResponse> early;
        try {
            early = context_.handler.answerHeader(header);
        } catch (...) {
            refuse(500);
            return;
        }
        if (early) {
            send(std::move(*early));
            return;
        }
        if (const auto length = parser_->content_length(); length && *length > limits_.bodyBytes) {
            refuse(413);
            return;
        }
        if (parser_->is_done()) {
            answerRequest();
            return;
        }
        parser_->body_limit(limits_.bodyBytes);
        if (expectsContinue(header)) {
            sendContinue(header.version());
            return;
        }
        readBody();
    }

    void sendContinue(unsigned version) {
        continue_.emplace(http::status::continue_, version);
        lowest().expires_after(limits_.write);
        http::async_write(stream_, *continue_, [self = self()](error_code error, std::size_t) {
            if (error) {
                self->close();
                return;
            }
            self->readBody();
        });
    }

    // RFC 9112: a request whose Transfer-Encoding does not end in chunked has no length anyone can
    // trust (its body would be read as the next request), and an HTTP/1.1 request names its Host.
    bool framingIsSound(const HttpRequestHeader& header) const {
        if (header.count(http::field::transfer_encoding) > 0 && !parser_->chunked()) return false;
        return header.version() < 11 || header.count(http::field::host) > 0;
    }

    void readBody() {
        lowest().expires_after(limits_.body);
        parser_->eager(true);
        continueBody();
    }

    // Parses what has arrived, then reads more. The parser takes a chunk's data as it comes; what
    // it leaves unparsed is framing that must arrive whole first (a chunk's size line with its
    // extensions, the trailer fields), which may be no longer than a header. That bound also
    // keeps every trailer field far below the length at which the parser's field store throws.
    void continueBody() {
        if (buffer_.size() > 0) {
            error_code error;
            try {
                buffer_.consume(parser_->put(buffer_.data(), error));
            } catch (const std::exception&) {
                // The refusal is the request's log line.
                refuse(400);
                return;
            }
            if (error == http::error::body_limit) {
                refuse(413);
                return;
            }
            if (error && error != http::error::need_more) {
                refuse(400);
                return;
            }
            if (parser_->is_done()) {
                // The trailer fields joined the header's.
                if (tooManyFields(parser_->get().base())) {
                    refuse(431);
                    return;
                }
                answerRequest();
                return;
            }
            if (buffer_.size() > limits_.headerBytes) {
                refuse(431);
                return;
            }
        }
        readMore(&HttpConnection::continueBody);
    }

    void answerRequest() {
        if (context_.handler.mayWaitLong(parser_->get())) {
            answerOnWorker(context_.slowWorkers);
        } else if (context_.handler.mayWait(parser_->get())) {
            answerOnWorker(context_.workers);
        } else {
            send(answerNow());
        }
    }

    HttpResponse answerNow() {
        try {
            return context_.handler.answerFrom(parser_->get(), client_);
        } catch (...) {
            return context_.handler.refusal(500);
        }
    }

    // The connection has nothing to do while the worker answers; the request stays in the parser,
    // untouched until the answer comes back. The guard keeps serving from ending meanwhile.
    void answerOnWorker(const asio::any_io_executor& workers) {
        asio::post(workers, [self = self(), guard = asio::make_work_guard(stream_.get_executor())] {
            asio::post(self->stream_.get_executor(),
                       [self, response = self->answerNow()]() mutable { self->send(std::move(response)); });
        });
    }

    void refuse(unsigned status) {
        HttpResponse response;
        try {
            response = context_.handler.refusal(status);
        } catch (...) {
            response.result(status);
        }
        send(std::move(response));
    }

    void send(HttpResponse response) {
        const bool headerKnown = parser_->is_header_done();
        const auto& request = parser_->get();
        bodyUnread_ = !parser_->is_done();
        const bool keepAlive = headerKnown && !bodyUnread_ && request.keep_alive() && !finishing_ &&
            response.result_int() != 400 && response.result_int() != 500;
        response.version(headerKnown ? request.version() : 11);
        response.keep_alive(keepAlive);
        response.prepare_payload();
        if (headerKnown && request.method() == http::verb::head) {
            response.body().clear();
        }
        response_ = std::move(response);
        lowest().expires_after(limits_.write);
        http::async_write(stream_, response_, [self = self(), keepAlive](error_code error, std::size_t) {
            self->onSent(error, keepAlive);
        });
    }

    void onSent(error_code error, bool keepAlive) {
        ++answered_;
        const bool headerKnown = parser_->is_header_done();
        context_.handler.answered(headerKnown ? &parser_->get().base() : nullptr, response_.result_int(),
                                  headerKnown ? std::optional(Clock::now() - headerDone_) : std::nullopt);
        if (error) {
            close();
        } else if (keepAlive) {
            awaitRequest();
        } else {
            closeAfterResponse();
        }
    }

    // A client still sending a body we refused would get a reset if the socket closed with its
    // bytes unread, and a reset can destroy the refusal before the client reads it. So the
    // sending side is shut first, and what still comes is read and dropped, within limits.
    void closeAfterResponse() {
        error_code ignored;
        lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
        if (!bodyUnread_) {
            close();
            return;
        }
        lowest().expires_after(limits_.lingering);
        buffer_.clear();
        drain(0);
    }

    void drain(std::size_t drained) {
        lowest().async_read_some(buffer_.prepare(readChunk),
                                 [self = self(), drained](error_code error, std::size_t count) {
                                     self->buffer_.clear();
                                     if (error || drained + count > self->limits_.lingeringBytes) {
                                         self->close();
                                         return;
                                     }
                                     self->drain(drained + count);
                                 });
    }

    void close() {
        awaitingRequest_ = false;
        lowest().close();
    }

    Stream stream_;
    ConnectionContext& context_;
    const ConnectionLimits& limits_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::empty_body>> continue_;
    HttpResponse response_;
    // The peer's address, for the handler's rate limits.
    std::string client_;
    Clock::time_point deadline_;
    Clock::time_point headerDone_;
    // No request has begun yet on this connection since the last response.
    bool idle_ = false;
    // In the handshake or reading a header: nothing has been asked that an answer is owed to,
    // so stopping closes the connection at once.
    bool awaitingRequest_ = false;
    bool bodyUnread_ = false;
    bool finishing_ = false;
    std::size_t answered_ = 0;
};

template <typename Stream>
bool serve(Stream stream, ConnectionContext& context) {
    error_code ignored;
    const auto peer = beast::get_lowest_layer(stream).socket().remote_endpoint(ignored).address().to_string();
    auto connection = std::make_shared<HttpConnection<Stream>>(std::move(stream), context);
    if (!context.registry.add(connection, clientGroup(peer))) {
        // Shut as well as closed, so that the client hears the end at once.
        auto& socket = beast::get_lowest_layer(connection->stream()).socket();
        socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        return false;
    }
    connection->start();
    return true;
}

}  // namespace

bool servePlain(asio::ip::tcp::socket socket, ConnectionContext& context) {
    return serve(PlainStream(std::move(socket)), context);
}

bool serveTls(asio::ip::tcp::socket socket, asio::ssl::context& tls, ConnectionContext& context) {
    return serve(TlsStream(PlainStream(std::move(socket)), tls), context);
}

}  // namespace ovrin::server
