// The real ovrin-server program with its data in PostgreSQL.
#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/PostgresCluster.h"
#include "server/ServerTestSupport.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server {
namespace {

using testing::getVocabulary;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::PostgresCluster;
using testing::putVocabulary;
using testing::readFile;
using testing::saveBody;
using testing::ServerProcess;
using testing::TempDir;

constexpr const char* aliceToken = "alice-5be1c0a7d3f24e96";

class PostgresProgramTest : public ::testing::Test {
protected:
    // The cluster trusts every local connection, so the password is never checked: it is here to
    // be kept out of the log.
    std::string databaseUrl() {
        const std::string url = cluster.createDatabase();
        return "postgresql://ovrin:not-for-the-log@" + url.substr(url.find("127.0.0.1"));
    }

    PostgresCluster& cluster = PostgresCluster::shared();
    TempDir dir;
    std::filesystem::path tokens = dir.write("tokens", std::string(aliceToken) + " alice\n");
    std::filesystem::path stderrFile = dir.path() / "stderr.log";
};

TEST_F(PostgresProgramTest, ServesFromPostgresAndAnswersUnavailableWhileTheDatabaseIsDown) {
    const std::string url = databaseUrl();
    ServerProcess process({"--listen", "127.0.0.1:0", "--tokens", tokens.string(), "--database", url,
                           "--database-connections", "2", "--busy-timeout", "1000"},
                          {}, stderrFile);
    const int port = process.awaitListening();
    ASSERT_GT(port, 0) << readFile(stderrFile);
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10, 0);

    ASSERT_EQ(putVocabulary(client, aliceToken, saveBody(0, {"NASA", "Zoë"})).status, 200);
    const auto loaded = getVocabulary(client, aliceToken);
    ASSERT_EQ(loaded.status, 200);
    EXPECT_EQ(loaded.json()["revision"], 1);
    EXPECT_EQ(loaded.json()["terms"], nlohmann::json({"NASA", "Zoë"}));

    cluster.stop();
    EXPECT_EQ(getVocabulary(client, aliceToken).status, 503);
    EXPECT_EQ(putVocabulary(client, aliceToken, saveBody(1, {"Jon"})).status, 503);
    cluster.start();
    EXPECT_EQ(getVocabulary(client, aliceToken).json()["revision"], 1);
    EXPECT_EQ(putVocabulary(client, aliceToken, saveBody(1, {"Jon"})).status, 200);

    EXPECT_EQ(process.stop(SIGTERM), 0);
    const std::string log = readFile(stderrFile);
    EXPECT_THAT(log, HasSubstr("postgresql://ovrin:***@127.0.0.1:"));
    EXPECT_THAT(log, HasSubstr("store unavailable"));
    EXPECT_THAT(log, Not(HasSubstr("not-for-the-log")));
}

TEST_F(PostgresProgramTest, CopiesAnSqliteFileOnceAndOverAgainOnlyWhenTold) {
    const auto file = dir.path() / "vocabulary.sqlite3";
    {
        SqliteVocabularyStore store(file);
        ASSERT_TRUE(store.save("alice", 0, {"first"}));
        ASSERT_TRUE(store.save("alice", 1, {"NASA"}));
    }
    const std::string url = databaseUrl();
    const auto copy = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments{"--copy-from-sqlite", file.string(), "--database", url};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ServerProcess process(arguments, {}, stderrFile);
        const auto line = process.readLine();
        return std::pair{process.wait(), line.value_or("")};
    };
    const auto [copied, report] = copy({});
    EXPECT_EQ(copied, 0) << readFile(stderrFile);
    EXPECT_THAT(report, HasSubstr("1 vocabularies"));
    EXPECT_THAT(report, Not(HasSubstr("not-for-the-log")));
    EXPECT_EQ(copy({}).first, 2);
    EXPECT_THAT(readFile(stderrFile), HasSubstr("--overwrite"));
    EXPECT_EQ(copy({"--overwrite"}).first, 0);

    ServerProcess server({"--listen", "127.0.0.1:0", "--tokens", tokens.string(), "--database", url}, {}, stderrFile);
    const int port = server.awaitListening();
    ASSERT_GT(port, 0) << readFile(stderrFile);
    httplib::Client client("127.0.0.1", port);
    const auto loaded = getVocabulary(client, aliceToken);
    EXPECT_EQ(loaded.json()["revision"], 2);
    EXPECT_EQ(loaded.json()["terms"], nlohmann::json({"NASA"}));
}

TEST_F(PostgresProgramTest, ADatabaseThatCannotBeReachedStopsTheStartWithoutShowingItsPassword) {
    ServerProcess process({"--listen", "127.0.0.1:0", "--tokens", tokens.string(), "--database",
                           "postgresql://ovrin:not-for-the-log@127.0.0.1:1/ovrin", "--busy-timeout", "1000"},
                          {}, stderrFile);
    EXPECT_EQ(process.wait(), 2);
    const std::string errors = readFile(stderrFile);
    EXPECT_THAT(errors, HasSubstr("postgresql://ovrin:***@127.0.0.1:1/ovrin"));
    EXPECT_THAT(errors, Not(HasSubstr("not-for-the-log")));
}

}  // namespace
}  // namespace ovrin::server
