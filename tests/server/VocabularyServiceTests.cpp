// The service over real HTTP, served in-process on a free loopback port, with the SQLite store
// in a temporary folder: what the desktop client decodes, and what it relies on.
#include <sqlite3.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/BearerTokens.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace vocabulary_service_tests {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::getVocabulary;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::putVocabulary;
using testing::Reply;
using testing::RunningServer;
using testing::saveBody;
using testing::send;
using testing::TempDir;
using ::testing::UnorderedElementsAre;

constexpr const char* aliceToken = "alice-3f9c1e0b7d2a4c58";
constexpr const char* bobToken = "bob-8a7e5d2c1b0f4e39";

// 2025-01-31T12:00:00.123456Z: the fraction shows that times are cut to milliseconds.
std::chrono::system_clock::time_point fixedNow() {
    return std::chrono::system_clock::time_point(1738324800s) + 123456us;
}
constexpr const char* expiryOfFixedNow = "2025-01-31T12:10:00.123Z";

void expectErrorBody(const Reply& reply, int status, const std::string& code) {
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.contentType, "application/json");
    ASSERT_NO_THROW(reply.json()) << reply.body;
    EXPECT_THAT(reply.properties(), UnorderedElementsAre("code", "message"));
    EXPECT_EQ(reply.json()["code"], code);
    EXPECT_TRUE(reply.json()["message"].is_string());
}

void expectVocabulary(const Reply& reply, std::int64_t revision, const std::vector<std::string>& terms) {
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_THAT(reply.properties(), UnorderedElementsAre("terms", "revision", "accessExpiresAt"));
    EXPECT_EQ(reply.json()["revision"], revision);
    EXPECT_EQ(reply.json()["terms"], terms);
    EXPECT_EQ(reply.json()["accessExpiresAt"], expiryOfFixedNow);
}

class ServiceTest : public ::testing::Test {
protected:
    ServiceOptions options() {
        ServiceOptions options;
        options.clock = fixedNow;
        options.log = [this](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        };
        return options;
    }

    std::int64_t revisionOf(const std::string& token) {
        const Reply reply = getVocabulary(client, token);
        EXPECT_EQ(reply.status, 200);
        return reply.json()["revision"].get<std::int64_t>();
    }

    TempDir dir;
    BearerTokens tokens =
        BearerTokens::parse(std::string(aliceToken) + " alice\n" + bobToken + " bob\n", "test tokens");
    SqliteVocabularyStore store{dir.path() / "vocabulary.sqlite3"};
    std::mutex logMutex;
    std::vector<std::string> log;
    VocabularyService service{store, tokens, options()};
    RunningServer server{service};
    httplib::Client client{"127.0.0.1", server.port()};
};

TEST_F(ServiceTest, HealthAnswersWithoutAToken) {
    const Reply reply = send(client, "GET", "/health");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.contentType, "application/json");
    EXPECT_EQ(reply.json(), (nlohmann::json{{"status", "ok"}, {"service", "ovrin-api"}}));
}

TEST_F(ServiceTest, ANewAccountHasAnEmptyListAtRevisionZero) {
    expectVocabulary(getVocabulary(client, aliceToken), 0, {});
}

TEST_F(ServiceTest, ASaveAtTheCurrentRevisionReturnsTheStoredListAtTheNextRevision) {
    expectVocabulary(putVocabulary(client, aliceToken, saveBody(0, {"NASA", "Jon"})), 1, {"NASA", "Jon"});
    expectVocabulary(getVocabulary(client, aliceToken), 1, {"NASA", "Jon"});
    expectVocabulary(putVocabulary(client, aliceToken, saveBody(1, {"Jon"})), 2, {"Jon"});
    expectVocabulary(getVocabulary(client, aliceToken), 2, {"Jon"});
    // Accounts are apart.
    expectVocabulary(getVocabulary(client, bobToken), 0, {});
}

TEST_F(ServiceTest, ASaveAtAnyOtherRevisionIsAConflictAndStoresNothing) {
    ASSERT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})).status, 200);
    for (const std::int64_t revision : {0, 2, 99}) {
        SCOPED_TRACE(revision);
        expectErrorBody(putVocabulary(client, aliceToken, saveBody(revision, {"stale"})), 409, "vocabulary_conflict");
        expectVocabulary(getVocabulary(client, aliceToken), 1, {"NASA"});
    }
    // An account never saved is at revision 0 and nothing else.
    expectErrorBody(putVocabulary(client, bobToken, saveBody(1, {"early"})), 409, "vocabulary_conflict");
    expectVocabulary(getVocabulary(client, bobToken), 0, {});
}

TEST_F(ServiceTest, EveryCallButHealthNeedsAListedBearerToken) {
    struct Row {
        const char* name;
        std::vector<std::string> authorization;  // header values, in order
        int status;
    };
    const std::string alice = aliceToken;
    const std::vector<Row> rows = {
        {"no header", {}, 401},
        {"unknown token", {"Bearer not-a-listed-token"}, 401},
        {"prefix of a token", {"Bearer " + alice.substr(0, alice.size() - 1)}, 401},
        {"token with more after it", {"Bearer " + alice + "0"}, 401},
        {"token without scheme", {alice}, 401},
        {"other scheme", {"Basic " + alice}, 401},
        {"scheme without token", {"Bearer"}, 401},
        {"scheme and spaces", {"Bearer    "}, 401},
        {"two credentials", {"Bearer " + alice + " " + alice}, 401},
        {"two headers", {"Bearer " + alice, "Bearer " + alice}, 401},
        {"the scheme in any case", {"bEARER " + alice}, 200},
        {"more than one space after the scheme", {"Bearer   " + alice}, 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const std::string method : {"GET", "PUT"}) {
            SCOPED_TRACE(method);
            httplib::Request request;
            request.method = method;
            request.path = "/v1/vocabulary";
            for (const auto& value : row.authorization) {
                request.headers.emplace("Authorization", value);
            }
            if (method == "PUT") {
                request.body = saveBody(revisionOf(aliceToken), {"NASA"});
                request.headers.emplace("Content-Type", "application/json");
            }
            const auto result = client.send(request);
            ASSERT_TRUE(result);
            const Reply reply{result->status, result->get_header_value("Content-Type"), result->body};
            if (row.status == 401) {
                expectErrorBody(reply, 401, "unauthorized");
                EXPECT_EQ(result->get_header_value("WWW-Authenticate"), "Bearer realm=\"ovrin\"");
            } else {
                EXPECT_EQ(reply.status, 200) << reply.body;
            }
        }
    }
    // Refused saves stored nothing: only the two accepted ones landed.
    EXPECT_EQ(revisionOf(aliceToken), 2);
}

TEST_F(ServiceTest, ListsTheClientCouldNotHaveMadeAreRefusedWithAnUndocumentedStatus) {
    const std::string emoji = "\U0001F600";  // two UTF-16 code units
    const auto repeat = [](const std::string& text, int count) {
        std::string out;
        for (int i = 0; i < count; ++i) {
            out += text;
        }
        return out;
    };
    const auto numbered = [](int count) {
        std::vector<std::string> terms;
        for (int i = 1; i <= count; ++i) {
            terms.push_back("term " + std::to_string(i));
        }
        return terms;
    };
    struct Row {
        const char* name;
        std::vector<std::string> terms;
        bool accepted;
    };
    const std::vector<Row> rows = {
        {"50 terms", numbered(50), true},
        {"51 terms", numbered(51), false},
        {"a term of 80 UTF-16 code units", {std::string(80, 'a')}, true},
        {"a term of 81 UTF-16 code units", {std::string(81, 'a')}, false},
        {"40 emoji are 80 code units", {repeat(emoji, 40)}, true},
        {"41 emoji are 82 code units", {repeat(emoji, 41)}, false},
        {"80 two-byte letters are 80 code units", {repeat("é", 80)}, true},
        {"an empty term", {"NASA", ""}, false},
        {"a term of spaces", {"   "}, false},
        {"a term with a space before it", {" Jon"}, false},
        {"a term with a line break after it", {"Jon\n"}, false},
        {"a tab inside", {"Jo\tn"}, false},
        {"a NUL inside", {std::string("Jo\0n", 4)}, false},
        {"a next-line control inside", {"Jo\u0085n"}, false},
        {"a zero-width space inside", {"Jo\u200Bn"}, false},
        {"a zero-width joiner inside", {"\U0001F469\u200D\U0001F4BB"}, false},
        {"a left-to-right mark inside", {"\u200EJon"}, false},
        {"a no-break space inside is a space, not a control", {"New\u00A0York"}, true},
        {"the same term in another case", {"NASA", "nasa"}, false},
        {"the same term composed and decomposed", {"Café", "Cafe\u0301"}, false},
        {"the same term in another case and form", {"CAFÉ", "cafe\u0301"}, false},
        {"accents make different terms", {"Café", "cafe"}, true},
        {"full lower case does not fold ß", {"Straße", "STRASSE"}, true},
        {"the same text twice", {"Jon", "Jon"}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::int64_t revision = revisionOf(aliceToken);
        const Reply reply = putVocabulary(client, aliceToken, saveBody(revision, row.terms));
        if (row.accepted) {
            expectVocabulary(reply, revision + 1, row.terms);
        } else {
            expectErrorBody(reply, 422, "invalid_vocabulary");
            EXPECT_EQ(revisionOf(aliceToken), revision);
        }
    }
}

TEST_F(ServiceTest, SaveBodiesOtherThanRevisionAndTermsAreRefused) {
    struct Row {
        const char* name;
        std::string body;
        std::string contentType;
        int status;
    };
    const std::string json = "application/json";
    // Every row is refused, so bob stays at revision 0; the rows refused for their media type
    // carry bodies that would be stored otherwise.
    const std::vector<Row> rows = {
        {"not JSON", "{\"revision\": 0,", json, 400},
        {"an array", "[0, []]", json, 400},
        {"no terms", R"({"revision": 0})", json, 400},
        {"no revision", R"({"terms": []})", json, 400},
        {"an unknown property", R"({"revision": 0, "terms": [], "owner": "alice"})", json, 400},
        {"accessExpiresAt, which only the service sets",
         R"({"accessExpiresAt": "2025-01-31T12:00:00.000Z", "revision": 0, "terms": []})", json, 400},
        {"a repeated property", R"({"revision": 0, "revision": 0, "terms": []})", json, 400},
        {"revision as a string", R"({"revision": "0", "terms": []})", json, 400},
        {"revision with a fraction", R"({"revision": 0.5, "terms": []})", json, 400},
        {"a negative revision", R"({"revision": -1, "terms": []})", json, 400},
        {"a revision beyond 64 bits", R"({"revision": 9223372036854775808, "terms": []})", json, 400},
        {"revision null", R"({"revision": null, "terms": []})", json, 400},
        {"terms as a string", R"({"revision": 0, "terms": "NASA"})", json, 400},
        {"a number among the terms", R"({"revision": 0, "terms": ["NASA", 1]})", json, 400},
        {"null among the terms", R"({"revision": 0, "terms": [null]})", json, 400},
        {"ill-formed UTF-8 in a term", "{\"revision\": 0, \"terms\": [\"Jo\xFFn\"]}", json, 400},
        {"a lone surrogate in a term", R"({"revision": 0, "terms": ["Jo\ud800n"]})", json, 400},
        {"something after the object", R"({"revision": 0, "terms": []} [])", json, 400},
        {"no content type", saveBody(0, {"NASA"}), "", 415},
        {"text content", saveBody(0, {"NASA"}), "text/plain", 415},
        {"another JSON-like type", saveBody(0, {"NASA"}), "application/json-patch+json", 415},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Reply reply = putVocabulary(client, bobToken, row.body, row.contentType);
        EXPECT_EQ(reply.status, row.status) << reply.body;
        EXPECT_EQ(reply.contentType, "application/json");
        EXPECT_THAT(reply.properties(), UnorderedElementsAre("code", "message"));
    }
    expectVocabulary(getVocabulary(client, bobToken), 0, {});
}

TEST_F(ServiceTest, SaveBodiesAreReadForTheirMeaningNotTheirLayout) {
    const std::string compact = R"({"terms":["N\u0041SA"],"revision":0})";
    expectVocabulary(putVocabulary(client, aliceToken, compact, "application/json"), 1, {"NASA"});
    expectVocabulary(putVocabulary(client, aliceToken, saveBody(1, {"Jon"}), "Application/JSON; charset=UTF-8"), 2,
                     {"Jon"});
}

TEST_F(ServiceTest, BodiesOverSixtyFourKibibytesAreRefusedBeforeTheyAreRead) {
    const std::string body = saveBody(0, {"NASA"});
    const std::string padded = body + std::string(VocabularyService::maximumBodySize - body.size(), ' ');
    expectErrorBody(putVocabulary(client, aliceToken, padded + " "), 413, "payload_too_large");
    EXPECT_EQ(revisionOf(aliceToken), 0);
    expectVocabulary(putVocabulary(client, aliceToken, padded), 1, {"NASA"});
}

TEST_F(ServiceTest, OtherMethodsAndPathsAreAnsweredWithJsonErrors) {
    const std::map<std::string, std::string> auth{{"Authorization", std::string("Bearer ") + aliceToken}};
    Reply reply = send(client, "DELETE", "/v1/vocabulary", auth);
    EXPECT_EQ(reply.status, 405);
    EXPECT_EQ(reply.contentType, "application/json");
    reply = send(client, "GET", "/v1/vocabularies", auth);
    expectErrorBody(reply, 404, "not_found");
}

TEST_F(ServiceTest, MethodsAPathDoesNotServeAreAnswered405NamingTheOnesItDoes) {
    struct Row {
        const char* method;
        const char* path;
        const char* allowed;
    };
    const std::vector<Row> rows = {
        {"OPTIONS", "/v1/vocabulary", "GET, HEAD, PUT"},
        {"OPTIONS", "/health", "GET, HEAD"},
        {"POST", "/v1/vocabulary", "GET, HEAD, PUT"},
        {"PATCH", "/v1/vocabulary", "GET, HEAD, PUT"},
        {"DELETE", "/health", "GET, HEAD"},
        {"PUT", "/health", "GET, HEAD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        httplib::Request request;
        request.method = row.method;
        request.path = row.path;
        request.headers.emplace("Authorization", std::string("Bearer ") + aliceToken);
        const auto result = client.send(request);
        ASSERT_TRUE(result);
        expectErrorBody(Reply{result->status, result->get_header_value("Content-Type"), result->body}, 405,
                        "method_not_allowed");
        EXPECT_EQ(result->get_header_value("Allow"), row.allowed);
    }
}

TEST_F(ServiceTest, ConcurrentWritersEachLandOnceOrAreToldToReload) {
    constexpr int writers = 4;
    constexpr int savesEach = 50;
    std::mutex mutex;
    std::map<std::int64_t, std::vector<std::string>> landed;  // revision -> terms
    int conflicts = 0;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            httplib::Client own("127.0.0.1", server.port());
            for (int save = 0; save < savesEach; ++save) {
                const std::vector<std::string> terms{"writer " + std::to_string(writer),
                                                     "save " + std::to_string(save)};
                while (true) {
                    const Reply loaded = getVocabulary(own, aliceToken);
                    ASSERT_EQ(loaded.status, 200);
                    const Reply saved =
                        putVocabulary(own, aliceToken, saveBody(loaded.json()["revision"].get<std::int64_t>(), terms));
                    std::lock_guard lock(mutex);
                    if (saved.status == 409) {
                        ++conflicts;
                        continue;
                    }
                    ASSERT_EQ(saved.status, 200) << saved.body;
                    const auto revision = saved.json()["revision"].get<std::int64_t>();
                    EXPECT_EQ(saved.json()["terms"], terms);
                    EXPECT_TRUE(landed.emplace(revision, terms).second) << "revision " << revision << " given twice";
                    break;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    ASSERT_EQ(landed.size(), static_cast<std::size_t>(writers * savesEach));
    EXPECT_EQ(landed.begin()->first, 1);
    EXPECT_EQ(landed.rbegin()->first, writers * savesEach);
    expectVocabulary(getVocabulary(client, aliceToken), writers * savesEach, landed.rbegin()->second);
    RecordProperty("conflicts", conflicts);
}

TEST(StoreLockTest, SavesWaitingForALockHeldElsewhereAreUnavailableWhileLoadsGoOn) {
    TempDir dir;
    const auto file = dir.path() / "vocabulary.sqlite3";
    const BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice", "test tokens");
    SqliteVocabularyStore store(file, 100ms);
    std::mutex logMutex;
    std::vector<std::string> log;
    ServiceOptions options;
    options.clock = fixedNow;
    options.log = [&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    };
    VocabularyService service(store, tokens, options);
    RunningServer server(service);
    httplib::Client client("127.0.0.1", server.port());

    ASSERT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})).status, 200);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    expectErrorBody(putVocabulary(client, aliceToken, saveBody(1, {"Jon"})), 503, "unavailable");
    expectVocabulary(getVocabulary(client, aliceToken), 1, {"NASA"});

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    expectVocabulary(putVocabulary(client, aliceToken, saveBody(1, {"Jon"})), 2, {"Jon"});
    // The operator learns why; the client does not.
    std::lock_guard lock(logMutex);
    EXPECT_THAT(log, ::testing::Contains(HasSubstr("store unavailable: running BEGIN IMMEDIATE: database is locked")));
}

TEST_F(ServiceTest, EachRequestIsLoggedOnceWithoutItsTokenOrBody) {
    ASSERT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"SecretTerm"})).status, 200);
    ASSERT_EQ(getVocabulary(client, "wrong-token-5d1c").status, 401);
    server.stopAndWait();
    std::lock_guard lock(logMutex);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_THAT(log[0], ::testing::MatchesRegex(R"(PUT /v1/vocabulary 200 [0-9]+\.[0-9]{3}ms)"));
    EXPECT_THAT(log[1], ::testing::MatchesRegex(R"(GET /v1/vocabulary 401 [0-9]+\.[0-9]{3}ms)"));
    for (const auto& line : log) {
        EXPECT_THAT(line, Not(HasSubstr(aliceToken)));
        EXPECT_THAT(line, Not(HasSubstr("wrong-token")));
        EXPECT_THAT(line, Not(HasSubstr("SecretTerm")));
    }
}

TEST(ServiceOptionsTest, AZeroAccessWindowLeavesTheExpiryOut) {
    TempDir dir;
    const BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice", "test tokens");
    SqliteVocabularyStore store(dir.path() / "vocabulary.sqlite3");
    ServiceOptions options;
    options.accessWindow = 0s;
    options.log = [](std::string_view) {};
    VocabularyService service(store, tokens, options);
    RunningServer server(service);
    httplib::Client client("127.0.0.1", server.port());
    const Reply reply = getVocabulary(client, aliceToken);
    EXPECT_EQ(reply.status, 200);
    EXPECT_THAT(reply.properties(), UnorderedElementsAre("terms", "revision"));
}

TEST(StoreFailureTest, AFileThatIsNotADatabaseMakesEveryCallUnavailableUntilItIsGone) {
    TempDir dir;
    const auto file = dir.write("vocabulary.sqlite3", std::string(4096, '\x5A'));
    const BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice", "test tokens");
    SqliteVocabularyStore store(file);
    EXPECT_THROW(store.check(), StoreUnavailable);
    ServiceOptions options;
    options.log = [](std::string_view) {};
    VocabularyService service(store, tokens, options);
    RunningServer server(service);
    httplib::Client client("127.0.0.1", server.port());

    expectErrorBody(getVocabulary(client, aliceToken), 503, "unavailable");
    expectErrorBody(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})), 503, "unavailable");

    // Connections that failed were not kept: once the file is fixed, the next call is served.
    std::filesystem::remove(file);
    EXPECT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA"})).status, 200);
}

TEST(ReadinessTest, HealthzIsReadyOnlyWhileTheStoreAnswersAndServingIsNotDraining) {
    TempDir dir;
    const auto file = dir.write("vocabulary.sqlite3", std::string(4096, '\x5A'));
    const BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice", "test tokens");
    SqliteVocabularyStore store(file);
    ServiceOptions options;
    options.log = [](std::string_view) {};
    VocabularyService service(store, tokens, options);
    RunningServer server(service);
    httplib::Client client("127.0.0.1", server.port());

    const Reply broken = send(client, "GET", "/healthz");
    EXPECT_EQ(broken.status, 503);
    EXPECT_EQ(broken.json(), (nlohmann::json{{"status", "unavailable"}}));
    std::filesystem::remove(file);
    const Reply ready = send(client, "GET", "/healthz");
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.json(), (nlohmann::json{{"status", "ok"}}));
    EXPECT_EQ(send(client, "HEAD", "/healthz").status, 200);
    EXPECT_EQ(send(client, "PUT", "/healthz").status, 405);

    service.startDraining();
    const Reply draining = send(client, "GET", "/healthz");
    EXPECT_EQ(draining.status, 503);
    EXPECT_EQ(draining.json(), (nlohmann::json{{"status", "draining"}}));
    EXPECT_EQ(send(client, "GET", "/health").status, 200) << "the process itself still answers";
    EXPECT_EQ(getVocabulary(client, aliceToken).status, 200) << "requests that still come are served";
}

// Holds load() until released, to catch the service in the middle of a request.
class HeldStore final : public VocabularyStore {
public:
    StoredVocabulary load(const std::string&) override {
        entered.set_value();
        release.get_future().wait();
        return {{"held"}, 7};
    }
    std::optional<StoredVocabulary> save(const std::string&, std::int64_t, const std::vector<std::string>&) override {
        return std::nullopt;
    }
    std::promise<void> entered;
    std::promise<void> release;
};

TEST(StopTest, StoppingRefusesNewConnectionsAndAnswersTheRequestInFlight) {
    HeldStore store;
    const BearerTokens tokens = BearerTokens::parse(std::string(aliceToken) + " alice", "test tokens");
    ServiceOptions options;
    options.clock = fixedNow;
    options.log = [](std::string_view) {};
    VocabularyService service(store, tokens, options);
    RunningServer server(service);
    const int port = server.port();

    auto inFlight = std::async(std::launch::async, [port] {
        httplib::Client client("127.0.0.1", port);
        return getVocabulary(client, aliceToken);
    });
    store.entered.get_future().wait();
    server.listener().stop();

    httplib::Client late("127.0.0.1", port);
    EXPECT_EQ(send(late, "GET", "/health").status, 0) << "a connection was accepted after stop()";

    store.release.set_value();
    expectVocabulary(inFlight.get(), 7, {"held"});
    EXPECT_TRUE(server.stopAndWait());
}

}  // namespace vocabulary_service_tests
}  // namespace ovrin::server
