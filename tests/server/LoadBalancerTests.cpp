// Two ovrin-server programs on one database behind HAProxy (with the repository's configuration):
// racing writers, a sign-in that moves between instances, rate limits, an instance killed under
// load, and the drain on SIGTERM. Each runs on SQLite, and on PostgreSQL where the program
// serves it and the test can start a server of its own.
#include <signal.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "HaproxyProcess.h"
#include "PostgresCluster.h"
#include "RawClient.h"
#include "ServerTestSupport.h"

namespace ovrin::server {
// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace load_balancer_tests {

using testing::HaproxyProcess;
using ::testing::HasSubstr;
using testing::RawClient;
using testing::readFile;
using testing::Reply;
using testing::saveBody;
using testing::send;
using testing::ServerProcess;
using testing::TempDir;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The token the fixture's tokens file gives to alice; every vocabulary request in these tests is
// made with it.
constexpr const char* aliceToken = "alice-0c6e2b9d41f7a853";

enum class Database { sqlite, postgresql };

// Gives each parameterised test its name suffix, such as
// Databases/BalancedTest.WritersRacingThroughBothInstancesLoseNoUpdate/SQLite.
std::string nameOf(const ::testing::TestParamInfo<Database>& info) {
    return info.param == Database::sqlite ? "SQLite" : "PostgreSQL";
}

// Whether this build of the program can keep its data in PostgreSQL.
bool programServesPostgres() {
    // Runs the program with --help, gathers the lines readLine yields until it yields none, then
    // waits for the process before searching the text for the option that selects PostgreSQL.
    TempDir dir;
    ServerProcess help({"--help"}, {}, dir.path() / "stderr");
    std::string text;
    while (const auto line = help.readLine()) {
        text += *line;
    }
    help.wait();
    return text.find("--database") != std::string::npos;
}

// A save that was acknowledged with 200: the revision it was stored as, and its list.
struct Acknowledged {
    // Stays 0 only for a value-initialised entry; each recorded save takes its revision from the
    // 200 reply.
    std::int64_t revision = 0;
    std::vector<std::string> terms;
};

// What racing writers saw: every acknowledged save, and how many saves got no answer that
// settles them (no response, 502, 503): those may or may not have been stored.
struct Race {
    std::vector<Acknowledged> acknowledged;
    // Always equal to unsettledStatuses.size(): both are updated together under the race's mutex.
    int unsettled = 0;
    // Their statuses, for the messages (0: no response).
    std::vector<int> unsettledStatuses;
};

// `writers` clients that each load alice's list and save a term of their own on top of it, again
// and again, until `until` says stop. A conflict (409) is the expected loss of a race; the writer
// loads again.
Race race(int port, int writers, const std::function<bool(const Race&)>& until) {
    // The predicate runs under `mutex` before every attempt, so it sees a consistent Race and may
    // act on the test's processes (kill, drain) without another writer recording meanwhile.
    // Writers stop only once it returns true, so a predicate that never holds keeps them looping
    // forever.
    Race race;
    std::mutex mutex;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([&, writer] {
            httplib::Client client("127.0.0.1", port);
            // A reply slower than 20 s counts as no response (status 0), and so as an unsettled
            // save.
            client.set_read_timeout(20s);
            for (int attempt = 0;; ++attempt) {
                {
                    std::lock_guard lock(mutex);
                    if (until(race)) {
                        return;
                    }
                }
                // A failed load is retried at once; it is neither acknowledged nor unsettled, but
                // `attempt` still advances.
                const Reply loaded = testing::getVocabulary(client, aliceToken);
                if (loaded.status != 200) {
                    continue;
                }
                // Writer index plus attempt number, e.g. "writer2-7", is unique across all
                // writers, so every acknowledged list can be told apart from every other.
                const std::vector<std::string> terms{"writer" + std::to_string(writer) + "-" + std::to_string(attempt)};
                // The save carries the revision just loaded; a writer that saved in between makes
                // this one lose with 409.
                const Reply saved =
                    testing::putVocabulary(client, aliceToken, saveBody(loaded.json()["revision"], terms));
                // The lock is taken only after the request, so requests from all writers overlap
                // and only the bookkeeping is serialised.
                std::lock_guard lock(mutex);
                if (saved.status == 200) {
                    race.acknowledged.push_back({saved.json()["revision"], saved.json()["terms"]});
                    EXPECT_EQ(saved.json()["terms"], terms);
                } else if (saved.status != 409) {
                    ++race.unsettled;
                    race.unsettledStatuses.push_back(saved.status);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return race;
}

// Needs at least one acknowledged save; every caller asks for it only after the race has reached
// 40.
const Acknowledged& latest(const Race& race) {
    return *std::max_element(race.acknowledged.begin(), race.acknowledged.end(),
                             [](const auto& a, const auto& b) { return a.revision < b.revision; });
}

// Duplicates collapse, so a set smaller than the acknowledged count means two saves were
// acknowledged with one revision.
std::set<std::int64_t> revisionsOf(const Race& race) {
    std::set<std::int64_t> revisions;
    for (const auto& save : race.acknowledged) {
        revisions.insert(save.revision);
    }
    return revisions;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t found = 0;
    // The search resumes one character past each hit, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++found;
    }
    return found;
}

// Each test gets its own folder, alice's tokens file and a mail folder, and its instances all
// share one database: one SQLite file, or one new PostgreSQL database per test.
class BalancedTest : public ::testing::TestWithParam<Database> {
protected:
    void SetUp() override {
        if (GetParam() == Database::postgresql) {
            if (!programServesPostgres()) {
                GTEST_SKIP() << "this ovrin-server keeps its data in SQLite only";
            }
            // Checked after the program's own capability, so a SQLite-only build skips without
            // looking for PostgreSQL.
            if (!testing::PostgresCluster::binaries()) {
                GTEST_SKIP() << "PostgreSQL is not installed (scripts/install-deps.sh)";
            }
            // The shared cluster is started on first use only; each test gets a database of its
            // own, so revisions start afresh.
            databaseArguments = {"--database", testing::PostgresCluster::shared().createDatabase()};
        } else {
            databaseArguments = {"--data", (dir.path() / "vocabulary.sqlite3").string()};
        }
    }

    // Starts an instance; its standard error goes to instanceN.log.
    ServerProcess& startInstance(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"--listen",      "127.0.0.1:0", "--tokens",        tokens.string(),
                                           "--mail-folder", mail.string(), "--trusted-proxy", "127.0.0.1"};
        arguments.insert(arguments.end(), databaseArguments.begin(), databaseArguments.end());
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        // The number is taken before the push, so the first instance writes instance1.log, which
        // logOf(0) reads.
        const auto log = dir.path() / ("instance" + std::to_string(instances.size() + 1) + ".log");
        instances.push_back(std::make_unique<ServerProcess>(arguments, std::map<std::string, std::string>{}, log));
        // ports[i] always belongs to instances[i].
        ports.push_back(instances.back()->awaitListening());
        return *instances.back();
    }
    // Two instances behind HAProxy; returns HAProxy's port.
    int startBalanced(const std::vector<std::string>& extra = {}) {
        startInstance(extra);
        startInstance(extra);
        // EXPECT rather than ASSERT, since this function returns a value; callers ASSERT that the
        // port is positive.
        balancer = std::make_unique<HaproxyProcess>(dir.path(), ports);
        EXPECT_GT(balancer->port(), 0) << "HAProxy did not start (is it installed?):\n"
                                       << readFile(dir.path() / "haproxy.log");
        return balancer->port();
    }
    // An instance's log, once it has stopped (the log is written in the background).
    std::string logOf(std::size_t instance) const {
        return readFile(dir.path() / ("instance" + std::to_string(instance + 1) + ".log"));
    }
    void stopAll() {
        for (auto& instance : instances) {
            instance->stop(SIGTERM);
        }
    }
    Reply finalList() {
        // Reads straight from the first instance, not through HAProxy.
        httplib::Client client("127.0.0.1", ports.front());
        return testing::getVocabulary(client, aliceToken);
    }

    // Declared first: tokens and mail are initialised from it, and members initialise in
    // declaration order.
    TempDir dir;
    std::filesystem::path tokens = dir.write("tokens", std::string(aliceToken) + " alice\n");
    std::filesystem::path mail = dir.path() / "mail";
    std::vector<std::string> databaseArguments;
    std::vector<std::unique_ptr<ServerProcess>> instances;
    std::vector<int> ports;
    std::unique_ptr<HaproxyProcess> balancer;
};

TEST_P(BalancedTest, WritersRacingThroughBothInstancesLoseNoUpdate) {
    const int port = startBalanced();
    ASSERT_GT(port, 0);
    // Four writers until 40 saves are acknowledged; through round robin both instances take saves.
    const Race result = race(port, 4, [](const Race& race) { return race.acknowledged.size() >= 40; });

    EXPECT_EQ(result.unsettled, 0);
    EXPECT_EQ(revisionsOf(result).size(), result.acknowledged.size()) << "two saves acknowledged as one revision";
    const Reply final = finalList();
    ASSERT_EQ(final.status, 200);
    // The database is fresh and each save adds one revision, so 40 acknowledged saves with none
    // lost must leave revision 40.
    EXPECT_EQ(final.json()["revision"], static_cast<std::int64_t>(result.acknowledged.size()));
    EXPECT_EQ(final.json()["terms"], latest(result).terms);
    // Logs are read only after the instances stop, since they are written in the background.
    stopAll();
    for (std::size_t instance = 0; instance < 2; ++instance) {
        EXPECT_GT(count(logOf(instance), "PUT /v1/vocabulary 200"), 0u)
            << "instance " << instance + 1 << " saved nothing";
    }
}

TEST_P(BalancedTest, KillingAnInstanceUnderLoadLosesNoAcknowledgedSave) {
    const int port = startBalanced();
    ASSERT_GT(port, 0);
    std::atomic<bool> killed{false};
    // The kill happens inside the predicate, under the race's mutex, so no writer records a result
    // while the first instance goes.
    const Race result = race(port, 4, [&](const Race& race) {
        if (!killed && race.acknowledged.size() >= 15) {
            instances.front()->stop(SIGKILL);
            killed = true;
        }
        return race.acknowledged.size() >= 40;
    });

    ASSERT_TRUE(killed);
    const std::set<std::int64_t> revisions = revisionsOf(result);
    EXPECT_EQ(revisions.size(), result.acknowledged.size()) << "two saves acknowledged as one revision";
    // The second instance survives; the first one was killed.
    httplib::Client survivor("127.0.0.1", ports.back());
    const Reply final = testing::getVocabulary(survivor, aliceToken);
    ASSERT_EQ(final.status, 200);
    // Every acknowledged save is a revision of its own; saves the killed instance stored but could
    // not acknowledge may come on top, never more of them than went unanswered.
    const auto revision = final.json()["revision"].get<std::int64_t>();
    // For example 40 acknowledged and 3 unsettled saves allow a final revision from 40 to 43, and
    // no lower than the highest acknowledged one.
    EXPECT_GE(revision, *revisions.rbegin());
    EXPECT_GE(revision, static_cast<std::int64_t>(result.acknowledged.size()));
    EXPECT_LE(revision, static_cast<std::int64_t>(result.acknowledged.size()) + result.unsettled);
    // Terms are compared only when no unacknowledged save landed on top of the last acknowledged
    // one.
    if (revision == latest(result).revision) {
        EXPECT_EQ(final.json()["terms"], latest(result).terms);
    }
}

TEST_P(BalancedTest, DrainingAnInstanceUnderLoadFailsNoRequest) {
    const int port = startBalanced();
    ASSERT_GT(port, 0);
    std::future<int> drained;
    const Race result = race(port, 4, [&](const Race& race) {
        // Started once, on its own thread, so the predicate returns and the writers keep running
        // while the instance drains; valid() marks that it has begun.
        if (!drained.valid() && race.acknowledged.size() >= 15) {
            drained = std::async(std::launch::async, [this] { return instances.front()->stop(SIGTERM); });
        }
        return race.acknowledged.size() >= 40;
    });

    ASSERT_TRUE(drained.valid());
    // get() waits for the drained instance to exit, so its log below is complete.
    EXPECT_EQ(drained.get(), 0);
    EXPECT_THAT(logOf(0), HasSubstr("draining on SIGTERM"));
    EXPECT_THAT(logOf(0), HasSubstr("stopped"));
    EXPECT_EQ(result.unsettled, 0) << "requests failed while an instance drained, with "
                                   << ::testing::PrintToString(result.unsettledStatuses);
    httplib::Client survivor("127.0.0.1", ports.back());
    const Reply final = testing::getVocabulary(survivor, aliceToken);
    ASSERT_EQ(final.status, 200);
    // No request failed and no save went unanswered, so the revision equals the acknowledged
    // count, as in the first test.
    EXPECT_EQ(final.json()["revision"], static_cast<std::int64_t>(result.acknowledged.size()));
    EXPECT_EQ(final.json()["terms"], latest(result).terms);
}

// The code mailed for the message that arrives after `before` messages in the folder.
std::string awaitCode(const std::filesystem::path& folder, std::size_t before) {
    // Six digits after "sign-in code is " and before a full stop; the first group is the code.
    static const std::regex code(R"(sign-in code is ([0-9]{6})\.)");
    // Polls every 20 ms for about 10 s; a folder that does not exist yet only sets `error` and
    // yields no entries, so the loop keeps waiting.
    for (auto waited = 0ms; waited < 10s; waited += 20ms) {
        std::vector<std::filesystem::path> messages;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            // Only .eml files whose names do not start with a dot are counted.
            if (entry.path().extension() == ".eml" && !entry.path().filename().string().starts_with(".")) {
                messages.push_back(entry.path());
            }
        }
        if (messages.size() > before) {
            // Relies on the file names sorting in the order the messages arrived, so
            // messages[before] is the one after the first `before`.
            std::sort(messages.begin(), messages.end());
            std::smatch match;
            const std::string text = readFile(messages[before]);
            // A message without a code yet is read again on the next round.
            if (std::regex_search(text, match, code)) {
                return match[1];
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    // On timeout the test fails and the empty string is returned, which the next request then uses
    // as its code.
    ADD_FAILURE() << "no code arrived";
    return {};
}

// A null body sends an empty one; the forwarded-for address and the session secret are sent only
// when given.
Reply post(int port, const std::string& path, const nlohmann::json& body, const std::string& forwardedFor = {},
           const std::string& secret = {}) {
    httplib::Client client("127.0.0.1", port);
    std::map<std::string, std::string> headers{{"Content-Type", "application/json"}};
    if (!forwardedFor.empty()) {
        headers.emplace("X-Forwarded-For", forwardedFor);
    }
    if (!secret.empty()) {
        headers.emplace("Authorization", "Bearer " + secret);
    }
    return send(client, "POST", path, headers, body.is_null() ? "" : body.dump());
}

// HAProxy is not used: each step goes straight to an alternating instance, so only their shared
// database can carry the sign-in across.
TEST_P(BalancedTest, ASignInStartedOnOneInstanceIsVerifiedOnTheOther) {
    startInstance();
    startInstance();
    const Reply started = post(ports[0], "/v1/sign-ups", {{"email", "ada@example.com"}});
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string path = "/v1/sign-ups/" + started.json()["id"].get<std::string>();
    // The code mailed for this request is the first message in the folder, so awaitCode waits for
    // message 0.
    ASSERT_EQ(post(ports[1], path + "/code", nullptr).status, 200);
    const std::string code = awaitCode(mail, 0);

    const Reply verified = post(ports[0], path + "/verify", {{"code", code}});
    ASSERT_EQ(verified.status, 200) << verified.body;
    const std::string secret = verified.json()["session"]["secret"];
    const Reply issued = post(ports[1], "/v1/session/tokens", nullptr, {}, secret);
    ASSERT_EQ(issued.status, 200) << issued.body;
    httplib::Client first("127.0.0.1", ports[0]);
    EXPECT_EQ(testing::getVocabulary(first, issued.json()["token"]).status, 200);
    // The second verification, on the other instance, is refused with 410 because the first one
    // already spent the attempt.
    EXPECT_EQ(post(ports[1], path + "/verify", {{"code", code}}).status, 410)
        << "the attempt is spent on every instance";
}

TEST_P(BalancedTest, RateLimitsHoldAcrossInstancesAndCountTheClientTheBalancerNames) {
    // Two codes per address and five requests per client, on both instances.
    const int port = startBalanced({"--codes-per-address", "2", "--requests-per-client", "5"});
    ASSERT_GT(port, 0);
    // Per address: two codes, asked for on different instances; a third is refused on either.
    const Reply started = post(ports[0], "/v1/sign-ups", {{"email", "lee@example.com"}});  // 1
    ASSERT_EQ(started.status, 200) << started.body;
    const std::string path = "/v1/sign-ups/" + started.json()["id"].get<std::string>() + "/code";
    EXPECT_EQ(post(ports[1], path, nullptr).status, 200);  // 2
    EXPECT_EQ(post(ports[0], path, nullptr).status, 200);  // 3
    EXPECT_EQ(post(ports[1], path, nullptr).status, 429);  // 4
    EXPECT_EQ(post(ports[0], path, nullptr).status, 429);  // 5

    // Per client: the fifth request of this address was the last one allowed, on any instance and
    // through the balancer, which names this test's address whatever the client claims.
    EXPECT_EQ(post(port, "/v1/sign-ups", {{"email", "max@example.com"}}, "192.0.2.1").status, 429);
    EXPECT_EQ(post(port, "/v1/sign-ups", {{"email", "max@example.com"}}, "192.0.2.2").status, 429);
    EXPECT_EQ(post(ports[1], "/v1/sign-ups", {{"email", "max@example.com"}}).status, 429);
    // A client a trusted balancer names differently has limits of its own.
    EXPECT_EQ(post(ports[1], "/v1/sign-ups", {{"email", "max@example.com"}}, "192.0.2.3").status, 200);

    // IPv6 clients are counted per /64: one host may take any address of its own /64.
    for (int i = 1; i <= 5; ++i) {
        const auto address = "2001:db8:1:2::" + std::to_string(i);
        EXPECT_EQ(post(ports[i % 2], "/v1/sign-ups", {{"email", "ivy" + std::to_string(i) + "@example.com"}}, address)
                      .status,
                  200)
            << address;
    }
    // Shares the first 64 bits, 2001:db8:1:2, with the five above, so it is the same client's
    // sixth request.
    EXPECT_EQ(post(ports[0], "/v1/sign-ups", {{"email", "ivy6@example.com"}}, "2001:db8:1:2:ffff::6").status, 429);
    EXPECT_EQ(post(ports[0], "/v1/sign-ups", {{"email", "ivy7@example.com"}}, "2001:db8:1:3::1").status, 200)
        << "the next /64 is another client";
}

// Every BalancedTest runs twice, once per database, named by nameOf.
INSTANTIATE_TEST_SUITE_P(Databases, BalancedTest, ::testing::Values(Database::sqlite, Database::postgresql), nameOf);

// Runs twice on one SQLite instance with a 2 s drain timeout: once the slow save gets its
// remaining body after the signal, and once it never does.
TEST(DrainTest, SigtermFinishesTheRequestInFlightRefusesNewConnectionsAndExitsZero) {
    struct Row {
        const char* what;
        bool requestFinishes;
    };
    for (const Row& row : {Row{"the request finishes", true}, Row{"the drain timeout ends it", false}}) {
        SCOPED_TRACE(row.what);
        TempDir dir;
        const auto tokens = dir.write("tokens", std::string(aliceToken) + " alice\n");
        const auto log = dir.path() / "stderr.log";
        ServerProcess process({"--listen", "127.0.0.1:0", "--tokens", tokens.string(), "--data",
                               (dir.path() / "vocabulary.sqlite3").string(), "--drain-timeout", "2"},
                              {}, log);
        const int port = process.awaitListening();

        // A save whose body is still on its way, and a kept-alive connection between requests.
        const std::string body = saveBody(0, {"drained"});
        // Only the first 5 bytes of the body are sent, so this request stays in flight until the
        // rest comes.
        RawClient slow(port);
        slow.send("PUT /v1/vocabulary HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + std::string(aliceToken) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                  body.substr(0, 5));
        // This connection finishes a GET and is then left open between requests.
        RawClient idle(port);
        idle.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_TRUE(idle.receive(2s));
        std::this_thread::sleep_for(100ms);

        const auto signalled = Clock::now();
        // stop() runs on its own thread, so the test can watch the drain while the process has not
        // yet exited.
        auto stopped = std::async(std::launch::async, [&process] { return process.stop(SIGTERM); });
        EXPECT_TRUE(idle.closedWithin(2s)) << "a connection between requests is closed at once";
        bool refused = false;
        // Probes with a fresh connection every 20 ms for up to 2 s until one is refused.
        for (auto waited = 0ms; waited < 2s && !refused; waited += 20ms) {
            refused = !RawClient(port).connected();
            std::this_thread::sleep_for(20ms);
        }
        EXPECT_TRUE(refused) << "new connections are still accepted";

        if (row.requestFinishes) {
            slow.send(body.substr(5));
            const auto reply = slow.receive(2s);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->status, 200);
            EXPECT_THAT(reply->head, HasSubstr("Connection: close"));
        }
        // The exit code must be 0 in both rows, including when the timeout cut the open request
        // short.
        EXPECT_EQ(stopped.get(), 0);
        const auto took = Clock::now() - signalled;
        EXPECT_LT(took, 5s);
        const std::string text = readFile(log);
        EXPECT_THAT(text, HasSubstr("draining on SIGTERM"));
        if (row.requestFinishes) {
            EXPECT_THAT(text, HasSubstr("PUT /v1/vocabulary 200"));
            EXPECT_THAT(text, HasSubstr("stopped"));
        } else {
            // 1900 ms rather than 2 s leaves margin for timing; the upper bound of 5 s holds in
            // both rows.
            EXPECT_GE(took, 1900ms);
            EXPECT_THAT(text, HasSubstr("drain timed out with 1 connection(s) open"));
        }
    }
}

TEST(HaproxyConfigurationTest, TheTestsRunTheDeployedConfigurationOnlyMovedToLoopback) {
    // OVRIN_HAPROXY_CONFIG names the repository's configuration file, which is read as text.
    const std::string deployed = readFile(OVRIN_HAPROXY_CONFIG);
    const std::string local = HaproxyProcess::localConfiguration(deployed, 9000, {9001, 9002});
    // Every directive the balanced tests depend on must be in the deployed file and must survive
    // the rewrite for loopback.
    for (const char* kept : {"balance roundrobin", "option httpchk", "uri /healthz", "retry-on conn-failure",
                             "option redispatch", "option forwardfor", "timeout server"}) {
        EXPECT_THAT(deployed, HasSubstr(kept));
        EXPECT_THAT(local, HasSubstr(kept));
    }
    EXPECT_THAT(local, HasSubstr("bind 127.0.0.1:9000\n"));
    EXPECT_THAT(local, HasSubstr("server ovrin1 127.0.0.1:9001\n    server ovrin2 127.0.0.1:9002\n"));
    // Exactly two server lines, one per instance.
    EXPECT_EQ(count(local, "\n    server "), 2u);
}

}  // namespace load_balancer_tests
}  // namespace ovrin::server
