#include "core/service/HttpSession.h"

#include "core/async/Completion.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"

#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;

namespace {

// A transport whose calls wait until the test answers them, and which counts the calls that
// were abandoned because their task was cancelled.
class HeldTransport final : public HttpTransport {
public:
    Task<HttpResponse> send(HttpRequest request) override {
        requests.push_back(request);
        auto hold = [this](Resolver<HttpResponse> resolver) { pending.push_back(resolver); };
        try {
            auto response = co_await fromCallback<HttpResponse>(hold);
            co_return response;
        } catch (const CancellationError&) {
            ++abandoned;
            throw;
        }
    }

    std::vector<HttpRequest> requests;
    std::vector<Resolver<HttpResponse>> pending;
    int abandoned = 0;
};

HttpRequest get(std::string url) {
    HttpRequest request;
    request.method = "GET";
    request.url = std::move(url);
    return request;
}

class HttpSessionTest : public ::testing::Test {
protected:
    HttpSession makeSession() {
        return HttpSession(transport, {{"Authorization", "Bearer t"}, {"Accept", "*/*"}}, seconds(15), seconds(20));
    }

    TaskHandle<HttpResponse> start(HttpSession& session, HttpRequest request) {
        auto handle = spawn(executor, session.send(std::move(request)));
        executor.runUntilIdle();
        return handle;
    }

    ManualExecutor executor;
    HeldTransport transport;
};

TEST_F(HttpSessionTest, AddsItsHeadersAndTimeoutsToEveryRequest) {
    auto session = makeSession();
    auto handle =
        start(session, HttpRequest{"GET", "https://h/x", {{"accept", "application/json"}}, "", seconds(1), seconds(1)});
    ASSERT_EQ(transport.requests.size(), 1u);
    const auto& sent = transport.requests.front();
    EXPECT_EQ(sent.headers, (HttpHeaders{{"accept", "application/json"}, {"Authorization", "Bearer t"}}));
    EXPECT_EQ(sent.requestTimeout, seconds(15));
    EXPECT_EQ(sent.resourceTimeout, seconds(20));

    transport.pending.front().resolve(HttpResponse{204, {}, ""});
    executor.runUntilIdle();
    EXPECT_EQ(handle.get().status, 204);
}

TEST_F(HttpSessionTest, InvalidatingCancelsOutstandingCallsAndRefusesNewOnes) {
    auto session = makeSession();
    auto first = start(session, get("https://h/1"));
    auto second = start(session, get("https://h/2"));
    session.invalidate();
    executor.runUntilIdle();
    EXPECT_TRUE(first.endedCancelled());
    EXPECT_TRUE(second.endedCancelled());
    EXPECT_EQ(transport.abandoned, 2);

    auto late = start(session, get("https://h/3"));
    EXPECT_TRUE(late.endedCancelled());
    EXPECT_EQ(transport.requests.size(), 2u);
}

TEST_F(HttpSessionTest, CancellingTheCallerAbandonsTheTransportCall) {
    auto session = makeSession();
    auto handle = start(session, get("https://h/1"));
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_TRUE(handle.endedCancelled());
    EXPECT_EQ(transport.abandoned, 1);
    // A response that arrives afterwards changes nothing.
    transport.pending.front().resolve(HttpResponse{200, {}, ""});
    executor.runUntilIdle();
    EXPECT_TRUE(handle.endedCancelled());
}

TEST_F(HttpSessionTest, DestroyingTheSessionInvalidatesIt) {
    TaskHandle<HttpResponse> handle;
    {
        auto session = makeSession();
        handle = start(session, get("https://h/1"));
    }
    executor.runUntilIdle();
    EXPECT_TRUE(handle.endedCancelled());
}

}  // namespace
