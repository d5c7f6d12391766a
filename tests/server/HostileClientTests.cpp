// Clients that do not play by the rules: bodies that never end, bytes that trickle, connections
// that idle, headers without end, NUL bytes. Each must cost the server a bounded amount of time
// and memory, and never the service of other clients.
#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "RawClient.h"
#include "ServerTestSupport.h"
#include "server/BearerTokens.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace hostile_client_tests {

using namespace std::chrono_literals;
using testing::getVocabulary;
using ::testing::HasSubstr;
using testing::RawClient;
using testing::RunningServer;
using testing::saveBody;
using testing::send;
using testing::TempDir;

// The same token is written into the token file and sent in requests, so it must match the tokens
// line exactly.
constexpr const char* aliceToken = "alice-6b1d0e9c3f2a8e47";
using Clock = std::chrono::steady_clock;

// Builds one chunk of a chunked body: the size in lowercase hex, CRLF, the data, CRLF. Nine bytes
// give "9\r\n…\r\n", and 4096 bytes give "1000\r\n…\r\n".
std::string chunk(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

// authorization and framing are each empty or whole header lines ending in CRLF. The final CRLF
// ends the header, and no body is added.
std::string putHeader(const std::string& authorization, const std::string& framing) {
    return "PUT /v1/vocabulary HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization + "Content-Type: application/json\r\n" +
        framing + "\r\n";
}

const std::string aliceAuthorization = std::string("Authorization: Bearer ") + aliceToken + "\r\n";
const std::string healthRequest = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class HostileClientTest : public ::testing::Test {
protected:
    // Each test calls serve first, because port() and revision() dereference server.
    void serve(const ConnectionLimits& limits = {}) { server.emplace(service, std::nullopt, limits); }
    int port() const { return server->port(); }
    // The revision is 0 before anything is stored and goes up by one with each accepted save.
    std::int64_t revision() {
        httplib::Client client("127.0.0.1", port());
        return getVocabulary(client, aliceToken).json()["revision"].get<std::int64_t>();
    }
    // How long a fresh connection takes to be answered on /health.
    Clock::duration healthLatency() {
        // The time covers connecting as well as the reply, so slots held by other clients would
        // show up here.
        const auto start = Clock::now();
        RawClient probe(port());
        probe.send(healthRequest);
        const auto reply = probe.receive(10s);
        EXPECT_TRUE(reply && reply->status == 200);
        return Clock::now() - start;
    }

    TempDir dir;
    BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice\n", "test tokens");
    SqliteVocabularyStore store{dir.path() / "vocabulary.sqlite3"};
    ServiceOptions options = [] {
        ServiceOptions options;
        options.log = [](std::string_view) {};
        return options;
    }();
    // Members are built in declaration order, so the store, tokens and options exist before the
    // service that is built from them.
    VocabularyService service{store, tokens, options};
    std::optional<RunningServer> server;
};

TEST_F(HostileClientTest, AChunkedBodyObeysTheSameLimitAsOneWithALength) {
    serve();
    RawClient small(port());
    const std::string body = saveBody(0, {"NASA"});
    // The body is split after nine bytes into two chunks, so the server must join chunks before
    // parsing.
    small.send(putHeader(aliceAuthorization, "Transfer-Encoding: chunked\r\n") + chunk(body.substr(0, 9)) +
               chunk(body.substr(9)) + "0\r\n\r\n");
    const auto stored = small.receive(5s);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200) << stored->body;

    RawClient large(port());
    large.send(putHeader(aliceAuthorization, "Transfer-Encoding: chunked\r\n"));
    const std::string piece(4096, ' ');
    // 4096-byte chunks are sent until just past maximumBodySize, or until a send fails because the
    // server has hung up.
    for (std::size_t sent = 0; sent <= VocabularyService::maximumBodySize && large.send(chunk(piece));) {
        sent += piece.size();
    }
    const auto refused = large.receive(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 413);
    EXPECT_THAT(refused->body, HasSubstr("payload_too_large"));
    EXPECT_TRUE(large.closedWithin(5s));
    // Only the small save was stored: the refused body changed nothing.
    EXPECT_EQ(revision(), 1);
}

TEST_F(HostileClientTest, CredentialsAndLengthAreJudgedBeforeAnyByteOfTheBody) {
    serve();
    struct Row {
        const char* name;
        std::string authorization;
        std::string framing;
        int status;
    };
    // Without a valid token, the reply is 401 even for an unbounded chunked body or a declared
    // gigabyte. With alice's token, the gigabyte gets 413 from its Content-Length alone.
    const std::vector<Row> rows = {
        {"chunked without a token", "", "Transfer-Encoding: chunked\r\n", 401},
        {"chunked with a wrong token", "Authorization: Bearer wrong-token-81\r\n", "Transfer-Encoding: chunked\r\n",
         401},
        {"a gigabyte without a token", "", "Content-Length: 1073741824\r\n", 401},
        {"a gigabyte with a token", aliceAuthorization, "Content-Length: 1073741824\r\n", 413},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(port());
        // No body follows the header: a server that waited for it would not answer.
        client.send(putHeader(row.authorization, row.framing));
        const auto reply = client.receive(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status);
        // What the client sends next is thrown away for a moment, then the server hangs up,
        // however much more there is.
        const std::string flood(32 * 1024 * 1024, '7');
        // send fails only once the server has closed. A server that kept draining the 32 MiB flood
        // would let it succeed.
        EXPECT_FALSE(client.send(flood)) << "the server kept reading a body it had refused";
    }
    EXPECT_EQ(revision(), 0);
}

TEST_F(HostileClientTest, ClientsTricklingHeadersDoNotHoldUpOthers) {
    serve();
    // Each slow client gets one byte of the health request every two seconds, three bytes in all,
    // so none ever completes a request.
    constexpr int slowClients = 40;
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < slowClients; ++i) {
        slow.push_back(std::make_unique<RawClient>(port()));
    }
    std::atomic<bool> done{false};
    std::thread trickler([&] {
        for (std::size_t byte = 0; byte < 3 && !done; ++byte) {
            for (auto& client : slow) {
                client->send(healthRequest.substr(byte, 1));
            }
            // The thread sleeps in 100 ms steps so that done stops it promptly once the probes
            // end.
            for (int wait = 0; wait < 20 && !done; ++wait) {
                std::this_thread::sleep_for(100ms);
            }
        }
    });
    Clock::duration slowest{};
    // Forty probes 100 ms apart span about four seconds, the time while the tricklers still hold
    // their connections open.
    for (int probe = 0; probe < 40; ++probe) {
        slowest = std::max(slowest, healthLatency());
        std::this_thread::sleep_for(100ms);
    }
    done = true;
    trickler.join();
    // The benchmark measures the real figure; this only proves nobody waits for the tricklers.
    EXPECT_LT(slowest, 1s);
}

TEST_F(HostileClientTest, AHeaderTrickledPastItsDeadlineAndAnIdleConnectionAreClosed) {
    ConnectionLimits limits;
    limits.idle = 300ms;
    limits.header = 1s;
    serve(limits);

    RawClient idle(port());
    const auto idleStart = Clock::now();
    EXPECT_TRUE(idle.closedWithin(5s));
    // The connection must stay open for close to the 300 ms idle time before it is closed.
    EXPECT_GE(Clock::now() - idleStart, 250ms);

    RawClient trickling(port());
    const auto trickleStart = Clock::now();
    bool closed = false;
    // One byte is sent every 200 ms, within the 300 ms idle limit. The last byte is withheld so
    // the header never ends, and only the one-second header deadline can close the connection.
    for (std::size_t byte = 0; byte < healthRequest.size() - 1 && !closed; ++byte) {
        trickling.send(healthRequest.substr(byte, 1));
        closed = trickling.closedWithin(200ms);
    }
    EXPECT_TRUE(closed || trickling.closedWithin(5s));
    const auto lasted = Clock::now() - trickleStart;
    EXPECT_GE(lasted, 900ms) << "each byte came within the idle time; only the header deadline ends it";
    // The close must come after about one second, the header deadline, but well within three
    // seconds.
    EXPECT_LT(lasted, 3s);
}

TEST_F(HostileClientTest, IdleKeptAliveConnectionsTieUpNoWorker) {
    serve();
    std::vector<std::unique_ptr<RawClient>> idle;
    // From a hundred clients: one alone may not hold this many.
    for (int i = 0; i < 300; ++i) {
        const std::string from = "127.0.0." + std::to_string(1 + i % 100);
        idle.push_back(std::make_unique<RawClient>(port(), from.c_str()));
        idle.back()->send(healthRequest);
        const auto reply = idle.back()->receive(5s);
        ASSERT_TRUE(reply && reply->status == 200) << "connection " << i;
    }
    httplib::Client client("127.0.0.1", port());
    for (int i = 0; i < 20; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(getVocabulary(client, aliceToken).status, 200);
        // Each of the twenty requests must be answered within a second while all three hundred
        // connections stay open.
        EXPECT_LT(Clock::now() - start, 1s);
    }
    // Stopping closes the idle connections at once instead of waiting out their idle time.
    const auto stopStart = Clock::now();
    EXPECT_TRUE(server->stopAndWait());
    EXPECT_LT(Clock::now() - stopStart, 2s);
}

TEST_F(HostileClientTest, NulBytesAndOversizedHeadersAreRefused) {
    serve();
    std::string manyFields;
    // The 100-field header is refused with 431 and the 40-field one is accepted, so the field
    // limit lies between the two. A single 9 KiB field is also refused.
    for (int i = 0; i < 100; ++i) {
        manyFields += "X-Field-" + std::to_string(i) + ": value\r\n";
    }
    std::string fewFields;
    for (int i = 0; i < 40; ++i) {
        fewFields += "X-Field-" + std::to_string(i) + ": value\r\n";
    }
    const std::string body = saveBody(0, {"NASA"});
    // Content-Length covers the whole text, including the NUL and the second JSON document. The
    // body must be refused whole, not read up to the NUL and stored.
    const std::string bodyWithNul = body + std::string(1, '\0') + "{\"revision\": 0, \"terms\": [\"junk\"]}";
    struct Row {
        const char* name;
        std::string request;
        int status;
    };
    const std::vector<Row> rows = {
        {"a token with a NUL and more after it",
         "GET /v1/vocabulary HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + std::string(aliceToken) +
             std::string(1, '\0') + "junk\r\n\r\n",
         400},
        {"a body with more after a NUL",
         putHeader(aliceAuthorization, "Content-Length: " + std::to_string(bodyWithNul.size()) + "\r\n") + bodyWithNul,
         400},
        {"a NUL in the path", "GET /health" + std::string(1, '\0') + "x HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 400},
        {"100 header fields", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + manyFields + "\r\n", 431},
        {"one field of 9 KiB",
         "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Large: " + std::string(9 * 1024, 'a') + "\r\n\r\n", 431},
        {"40 header fields are fine", "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n" + fewFields + "\r\n", 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(port());
        client.send(row.request);
        const auto reply = client.receive(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status) << reply->body;
        // Every reply carries a JSON content type, refusals as well as the 200.
        EXPECT_THAT(reply->head, HasSubstr("Content-Type: application/json"));
    }
    // None of the rows stored anything.
    EXPECT_EQ(revision(), 0);
}

// The framing of a chunked body (a chunk's size line with its extensions, the trailer fields)
// arrives whole before it is parsed, so it is held to the size of a header; a trailer field just
// past 64 KiB used to make the parser throw and end the process.
TEST_F(HostileClientTest, ChunkFramingIsBoundedLikeAHeaderAndNeverEndsTheServer) {
    serve();
    const std::string saved = saveBody(0, {"NASA"});
    std::string manyTrailers;
    for (int i = 0; i < 4000; ++i) manyTrailers += "X-Trailer-" + std::to_string(i) + ": value\r\n";
    struct Row {
        const char* name;
        std::string request;
        int status;
    };
    const auto chunkedGet = [](const std::string& target, const std::string& rest) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n" + rest;
    };
    const std::vector<Row> rows = {
        {"one trailer field of 65,534 bytes",
         chunkedGet("/healthz", "0\r\nX-Big: " + std::string(65534, 'a') + "\r\n\r\n"), 431},
        {"one trailer field of 65,534 bytes after a saved body",
         putHeader(aliceAuthorization, "Transfer-Encoding: chunked\r\n") + chunk(saved) + "0\r\nX-Big: " +
             std::string(65534, 'a') + "\r\n\r\n",
         431},
        {"4,000 trailer lines", chunkedGet("/healthz", "0\r\n" + manyTrailers + "\r\n"), 431},
        {"a chunk extension of 1 MiB", chunkedGet("/healthz", "4;ext=" + std::string(1 << 20, 'e') + "\r\nabcd\r\n0\r\n\r\n"),
         431},
        {"a short trailer is fine", chunkedGet("/healthz", "4;name=value\r\nabcd\r\n0\r\nX-Check: 1\r\n\r\n"), 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RawClient client(port());
        client.send(row.request);
        const auto reply = client.receive(10s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, row.status) << reply->body;
        if (row.status != 200) {
            // Each refused connection must also be closed, so the rest of its framing is never
            // read.
            EXPECT_TRUE(client.closedWithin(5s));
        }
    }
    EXPECT_LT(healthLatency(), 5s) << "the server is still there";
    EXPECT_EQ(revision(), 0) << "a refused body saves nothing";
}

// One client holding many connections takes its share of the slots, not all of them.
TEST_F(HostileClientTest, OneClientCannotHoldEverySlot) {
    ConnectionLimits limits;
    // The server allows 30 connections in all and 20 per client. The idle limit is raised so that
    // held connections are not closed by idling during the test.
    limits.connections = 30;
    limits.connectionsPerClient = 20;
    limits.idle = 20s;
    serve(limits);
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 20; ++i) {
        held.push_back(std::make_unique<RawClient>(port(), "127.0.0.1"));
        ASSERT_TRUE(held.back()->connected());
    }
    ASSERT_TRUE(held.front()->send(healthRequest));
    ASSERT_TRUE(held.front()->receive(5s)) << "the client's own connections are served";

    RawClient oneTooMany(port(), "127.0.0.1");
    // Connection 21 from the same address is closed, while the pool still has ten slots left.
    EXPECT_TRUE(oneTooMany.closedWithin(5s)) << "the 21st connection of one client is closed at once";

    RawClient someoneElse(port(), "127.0.0.2");
    ASSERT_TRUE(someoneElse.send(healthRequest));
    const auto served = someoneElse.receive(5s);
    ASSERT_TRUE(served) << "another client still gets a slot";
    EXPECT_EQ(served->status, 200);

    // The server notices the close on its next read of that connection.
    held.pop_back();
    bool servedAgain = false;
    for (const auto deadline = Clock::now() + 10s; !servedAgain && Clock::now() < deadline;) {
        RawClient again(port(), "127.0.0.1");
        servedAgain = again.send(healthRequest) && again.receive(2s).has_value();
    }
    EXPECT_TRUE(servedAgain) << "a closed connection gives its slot back";
}

// RFC 9112 §6.3: a Transfer-Encoding that does not end in chunked leaves the body's length
// unknown; read as none, the body would run as a second request. And HTTP/1.1 names its Host.
TEST_F(HostileClientTest, AnUnframedBodyOrAMissingHostIsRefusedAndTheConnectionClosed) {
    serve();
    const std::string smuggled = "GET /hidden HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // In each coding the last entry is not chunked, so the body's length is unknown. The server
    // must answer 400 and close, and the GET to /hidden after the header is never served.
    for (const std::string coding : {"xchunked", "gzip", "identity", "chunked, gzip"}) {
        SCOPED_TRACE(coding);
        RawClient client(port());
        client.send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: " + coding + "\r\n\r\n" +
                    smuggled);
        const auto reply = client.receive(5s);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400) << reply->body;
        EXPECT_TRUE(client.closedWithin(5s)) << "the body would have been read as the next request";
    }
    RawClient withoutHost(port());
    withoutHost.send("GET /health HTTP/1.1\r\n\r\n");
    const auto refused = withoutHost.receive(5s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);

    RawClient oldClient(port());
    // An HTTP/1.0 request without Host is still answered.
    oldClient.send("GET /health HTTP/1.0\r\n\r\n");
    const auto answered = oldClient.receive(5s);
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->status, 200) << "HTTP/1.0 has no Host to name";
}

}  // namespace hostile_client_tests
}  // namespace ovrin::server
