#include "platform/http/QtHttpTransport.h"

#include "LoopbackTestServer.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/service/DecodingError.h"
#include "core/service/HttpError.h"
#include "core/vocabulary/VocabularyClient.h"
#include "platform/async/QtExecutor.h"
#include "support/QtEventLoop.h"

#include <QCoreApplication>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;
using ovrin::testing::LoopbackTestServer;

namespace {

class QtHttpTransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    // Runs the event loop until the task ends, with a generous guard so a broken transport cannot
    // hang the suite.
    template <typename T>
    void runUntilDone(const TaskHandle<T>& handle) {
        ASSERT_TRUE(test::spinEventLoopUntil([&] { return handle.isDone(); }, 15s)) << "the call did not finish";
    }

    // Runs the event loop until `condition` holds, or fails after a generous guard.
    bool spinUntil(const std::function<bool()>& condition) { return test::spinEventLoopUntil(condition, 10s); }

    template <typename T>
    TaskHandle<T> run(Task<T> task) {
        auto handle = spawn(executor, std::move(task));
        runUntilDone(handle);
        return handle;
    }

    TaskHandle<Vocabulary> load(const std::string& basePath) {
        return run(VocabularyClient::request(transport, *Url::parse(server.url(basePath)), "tok", std::nullopt));
    }

    TaskHandle<HttpResponse> send(const std::string& path, Duration requestTimeout, Duration resourceTimeout) {
        HttpRequest request;
        request.method = "GET";
        request.url = server.url(path);
        request.requestTimeout = requestTimeout;
        request.resourceTimeout = resourceTimeout;
        return spawn(executor, transport.send(std::move(request)));
    }

    template <typename Error, typename T>
    static Error failureOf(const TaskHandle<T>& handle) {
        try {
            handle.get();
        } catch (const Error& error) {
            return error;
        } catch (const std::exception& other) {
            ADD_FAILURE() << "failed otherwise: " << other.what();
            throw;
        }
        ADD_FAILURE() << "did not fail";
        throw std::logic_error("no failure");
    }

    LoopbackTestServer server;
    platform::QtHttpTransport transport;
    platform::QtExecutor executor;
};

TEST_F(QtHttpTransportTest, LoadsOverLoopbackWithTheBearerToken) {
    const auto handle = load("/ok");
    EXPECT_EQ(handle.get(), (Vocabulary{{"Ada", "Bo"}, 3, "2025-01-31T12:00:00.000Z"}));
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/ok/v1/vocabulary");
    EXPECT_EQ(seen[0].authorization, "Bearer tok");
    EXPECT_EQ(seen[0].accept, "application/json");
}

TEST_F(QtHttpTransportTest, ARedirectIsTheAnswerAndIsNeverFollowed) {
    auto direct = send("/redirect/v1/vocabulary", 5s, 10s);
    runUntilDone(direct);
    EXPECT_EQ(direct.get().status, 302);
    EXPECT_EQ(direct.get().header("Location"), server.url("/target/v1/vocabulary"));

    const auto loaded = load("/redirect");
    EXPECT_EQ(failureOf<DictationFailure>(loaded).text(), VocabularyClient::loadFailedMessage);
    EXPECT_EQ(server.hits("/target/v1/vocabulary"), 0);
}

TEST_F(QtHttpTransportTest, ResponsesOutsideTheContractFailAsTheProtocolSays) {
    EXPECT_NO_THROW(failureOf<DecodingError>(load("/extra")));
    EXPECT_NO_THROW(failureOf<DecodingError>(load("/html")));
    EXPECT_EQ(failureOf<DictationFailure>(load("/error")).text(), VocabularyClient::loadFailedMessage);

    const Vocabulary list{{"Ada"}, 3, std::nullopt};
    const auto saved = run(VocabularyClient::request(transport, *Url::parse(server.url("/error")), "tok", list));
    EXPECT_EQ(failureOf<DictationFailure>(saved).text(), VocabularyClient::saveFailedMessage);
}

TEST_F(QtHttpTransportTest, CallsShareNoCookiesAndNoConnections) {
    load("/ok").get();
    load("/ok").get();
    const auto seen = server.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].cookie, std::nullopt) << "the first answer set a cookie";
    EXPECT_NE(seen[0].remotePort, seen[1].remotePort) << "a connection was reused";
}

TEST_F(QtHttpTransportTest, ASilentServerHitsTheRequestTimeout) {
    auto handle = send("/silent", 200ms, 10s);
    runUntilDone(handle);
    EXPECT_EQ(failureOf<HttpError>(handle).kind(), HttpError::Kind::timedOut);
}

TEST_F(QtHttpTransportTest, AnAnswerThatNeverEndsHitsTheResourceTimeout) {
    auto handle = send("/trickle", 10s, 300ms);
    runUntilDone(handle);
    EXPECT_EQ(failureOf<HttpError>(handle).kind(), HttpError::Kind::timedOut);
    EXPECT_TRUE(spinUntil([&] { return server.trickleClientGone(); }));
}

TEST_F(QtHttpTransportTest, CancellingAbortsTheExchange) {
    auto handle = send("/trickle", 10s, 10s);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.hits("/trickle") > 0) handle.cancel();
    });
    poll.start(5ms);
    runUntilDone(handle);
    EXPECT_TRUE(handle.endedCancelled());
    EXPECT_TRUE(spinUntil([&] { return server.trickleClientGone(); })) << "the connection stayed open";
}

TEST_F(QtHttpTransportTest, NobodyListeningIsATransportFailure) {
    int port = 0;
    {
        LoopbackTestServer gone;
        port = gone.port();
    }
    HttpRequest request;
    request.method = "GET";
    request.url = "http://127.0.0.1:" + std::to_string(port) + "/v1/vocabulary";
    auto handle = spawn(executor, transport.send(std::move(request)));
    runUntilDone(handle);
    EXPECT_EQ(failureOf<HttpError>(handle).kind(), HttpError::Kind::cannotConnect);
}

}  // namespace
