// What is particular to keeping the data in PostgreSQL: the tables brought up to date at start,
// the copy of an SQLite file, and a database that is slow or gone.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "StoreBackends.h"
#include "server/ConfigurationError.h"
#include "server/DatabaseUrl.h"
#include "server/PostgresAccountStore.h"
#include "server/PostgresCluster.h"
#include "server/PostgresSchema.h"
#include "server/PostgresVocabularyStore.h"
#include "server/SqliteAccountStore.h"
#include "server/SqliteToPostgres.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server {
namespace {

using namespace std::chrono_literals;
using testing::PostgresCluster;

std::int64_t versionOf(postgres::Pool& pool) {
    return pool.run([](PGconn* connection) { return postgres::storedVersion(connection); });
}

void prepare(postgres::Pool& pool) {
    pool.run([](PGconn* connection) {
        postgres::prepareSchema(connection);
        return true;
    });
}

std::string databaseOf(const std::string& url) { return url.substr(url.rfind('/') + 1); }

TEST(PostgresSchemaTest, InstancesStartingTogetherCreateTheTablesOnce) {
    const std::string url = PostgresCluster::shared().createDatabase();
    postgres::Pool pool(url, 6, 5s);
    std::vector<std::thread> instances;
    std::atomic<int> failures{0};
    for (int instance = 0; instance < 6; ++instance) {
        instances.emplace_back([&] {
            try {
                const auto connection = postgres::connect(url, 5s);
                postgres::prepareSchema(connection.get());
            } catch (const StoreUnavailable& failure) {
                ADD_FAILURE() << failure.what();
                ++failures;
            }
        });
    }
    for (auto& instance : instances) {
        instance.join();
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(versionOf(pool), postgres::schemaVersion);
    const auto versions = pool.run([](PGconn* connection) {
        return postgres::query(connection, "SELECT string_agg(version::text, ',' ORDER BY version) FROM schema_version")
            .text(0, 0);
    });
    EXPECT_EQ(versions, "1,2") << "each migration ran once";
}

TEST(PostgresSchemaTest, ADatabaseOfTheFirstVersionIsUpgradedKeepingItsListsAndALaterOneIsRefused) {
    auto& cluster = PostgresCluster::shared();
    const std::string url = cluster.createDatabase();
    // What the first version left: vocabularies only.
    cluster.execute(databaseOf(url),
                    "CREATE TABLE schema_version (version BIGINT NOT NULL PRIMARY KEY, applied TIMESTAMPTZ NOT NULL "
                    "DEFAULT now());"
                    "CREATE TABLE vocabulary (account TEXT NOT NULL PRIMARY KEY, revision BIGINT NOT NULL CHECK "
                    "(revision >= 0), terms TEXT NOT NULL);"
                    "INSERT INTO schema_version (version) VALUES (1);"
                    "INSERT INTO vocabulary VALUES ('alice', 7, '[\"NASA\",\"Zoë\"]');");
    postgres::Pool pool(url, 2, 5s);
    EXPECT_EQ(versionOf(pool), 1);
    prepare(pool);
    prepare(pool);
    EXPECT_EQ(versionOf(pool), postgres::schemaVersion);

    PostgresVocabularyStore vocabularies(pool);
    EXPECT_EQ(vocabularies.load("alice"), (StoredVocabulary{{"NASA", "Zoë"}, 7}));
    EXPECT_TRUE(vocabularies.save("alice", 7, {"Jon"}));
    PostgresAccountStore accounts(pool);
    EXPECT_FALSE(accounts.countUse(sha256("key"), 1, 60s, SystemTime(1h))) << "the account tables are there";

    cluster.execute(databaseOf(url), "INSERT INTO schema_version (version) VALUES (99)");
    try {
        prepare(pool);
        FAIL() << "a later schema was accepted";
    } catch (const StoreUnavailable& failure) {
        EXPECT_NE(std::string(failure.what()).find("schema 99"), std::string::npos) << failure.what();
    }
    EXPECT_EQ(vocabularies.load("alice").revision, 8) << "nothing was touched";
}

class CopyTest : public ::testing::Test {
protected:
    CopyTest() {
        // A file written by the SQLite stores themselves, with a session alive and one expired.
        SqliteVocabularyStore vocabularies(file);
        vocabularies.save("alice", 0, {"first"});
        vocabularies.save("alice", 1, {"NASA", "Zoë", "東京"});
        vocabularies.save("acct_kim", 0, {"Kim"});
        SqliteAccountStore accounts(file, 5s);
        for (const auto& [name, expires] : {std::pair{"kim", now + 24h}, std::pair{"old", now - 1h}}) {
            const std::string id = std::string("sua_") + name;
            accounts.createAttempt(NewAttempt{sha256(id), AttemptKind::signUp, std::string(name) + "@Example.com",
                                              std::nullopt, now - 2h + 1h + 50min},
                                   now - 2h);
            accounts.setCode(sha256(id), codeDigest(id, "123456"), now - 2h + 10min);
            const auto opened = accounts.verify(sha256(id), AttemptKind::signUp, codeDigest(id, "123456"), now - 2h, 5,
                                                NewSession{std::string("ses_") + name, sha256(name), expires},
                                                std::string("acct_") + name);
            EXPECT_EQ(opened.verdict, CodeVerdict::complete);
        }
        EXPECT_TRUE(accounts.issueToken(sha256("kim"), sha256("kim-token"), now + 5min, now + 24h, now - 2h));
    }

    CopiedRows copy(PGconn* target, bool overwrite) { return copySqliteToPostgres(file, target, overwrite, now); }

    testing::TempDir dir;
    std::filesystem::path file = dir.path() / "vocabulary.sqlite3";
    SystemTime now = SystemTime(std::chrono::milliseconds(1'800'000'000'000));
};

TEST_F(CopyTest, AnSqliteFileIsCopiedWithItsRevisionsAccountsAndLiveSessions) {
    const std::string url = PostgresCluster::shared().createDatabase();
    auto connection = postgres::connect(url, 5s);
    const CopiedRows copied = copy(connection.get(), false);
    EXPECT_EQ(copied.vocabularies, 2);
    EXPECT_EQ(copied.accounts, 2);
    EXPECT_EQ(copied.sessions, 1) << "the expired session stays behind";
    EXPECT_EQ(copied.tokens, 1);

    postgres::Pool pool(url, 2, 5s);
    PostgresVocabularyStore vocabularies(pool);
    PostgresAccountStore accounts(pool);
    EXPECT_EQ(vocabularies.load("alice"), (StoredVocabulary{{"NASA", "Zoë", "東京"}, 2}));
    EXPECT_EQ(vocabularies.loadEncoded("alice").termsJson, SqliteVocabularyStore(file).loadEncoded("alice").termsJson);
    EXPECT_EQ(vocabularies.load("acct_kim"), (StoredVocabulary{{"Kim"}, 1}));
    EXPECT_FALSE(vocabularies.save("alice", 1, {"stale"})) << "revisions carry on where they were";
    const auto kim = accounts.accountByEmail("KIM@example.com");
    ASSERT_TRUE(kim);
    EXPECT_EQ(kim->id, "acct_kim");
    EXPECT_TRUE(accounts.accountByEmail("old@example.com"));
    const auto session = accounts.sessionBySecret(sha256("kim"), now);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->accountID, "acct_kim");
    EXPECT_EQ(accounts.accountByToken(sha256("kim-token"), now), "acct_kim") << "a signed-in client stays signed in";
    EXPECT_FALSE(accounts.sessionBySecret(sha256("old"), now - 2h)) << "not copied";

    // Copying again would mix two sets of data: refused, and nothing changes, unless asked.
    ASSERT_TRUE(vocabularies.save("alice", 2, {"written in PostgreSQL"}));
    EXPECT_THROW(copy(connection.get(), false), ConfigurationError);
    EXPECT_EQ(vocabularies.load("alice").revision, 3);
    EXPECT_EQ(copy(connection.get(), true).vocabularies, 2);
    EXPECT_EQ(vocabularies.load("alice"), (StoredVocabulary{{"NASA", "Zoë", "東京"}, 2}));
}

TEST_F(CopyTest, AFailureHalfwayLeavesTheTargetAsItWas) {
    const std::string url = PostgresCluster::shared().createDatabase();
    auto connection = postgres::connect(url, 5s);
    postgres::prepareSchema(connection.get());
    // An index that the second token of kim's session breaks: the copy fails at its last table,
    // after it wrote the vocabularies, accounts and sessions.
    postgres::query(connection.get(), "CREATE UNIQUE INDEX clash ON session_tokens (session)");
    {
        SqliteAccountStore accounts(file, 5s);
        ASSERT_TRUE(accounts.issueToken(sha256("kim"), sha256("second-token"), now + 5min, now + 24h, now - 2h));
    }
    EXPECT_THROW(copy(connection.get(), false), StoreUnavailable);
    postgres::Pool pool(url, 1, 5s);
    EXPECT_EQ(PostgresVocabularyStore(pool).load("alice").revision, 0) << "the vocabularies went with the rest";
    EXPECT_FALSE(PostgresAccountStore(pool).accountByEmail("kim@example.com"));
}

TEST(PostgresAvailabilityTest, AStoppedDatabaseFailsRequestsQuicklyAndTheStoreRecoversWhenItIsBack) {
    auto& cluster = PostgresCluster::shared();
    auto pool = testing::freshPostgresDatabase(1s, 4);
    PostgresVocabularyStore store(*pool);
    PostgresAccountStore accounts(*pool);
    ASSERT_TRUE(store.save("alice", 0, {"before"}));
    // Every connection of the pool has served once, so each is idle when the server goes.
    std::vector<std::thread> warm;
    for (int thread = 0; thread < 4; ++thread) {
        warm.emplace_back([&] { store.load("alice"); });
    }
    for (auto& thread : warm) {
        thread.join();
    }

    cluster.stop();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(store.load("alice"), StoreUnavailable);
    EXPECT_THROW(store.save("alice", 1, {"during"}), StoreUnavailable);
    EXPECT_THROW(accounts.countUse(sha256("key"), 5, 60s, SystemTime(1h)), StoreUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "failures come at once, not after a hang";

    cluster.start();
    EXPECT_EQ(store.load("alice"), (StoredVocabulary{{"before"}, 1})) << "the first request after it is back";
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int thread = 0; thread < 6; ++thread) {
        threads.emplace_back([&] {
            try {
                store.load("alice");
            } catch (const StoreUnavailable&) {
                ++failures;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, 0) << "connections the restart broke were replaced, not handed out";
    EXPECT_TRUE(store.save("alice", 1, {"after"}));
}

TEST(PostgresAvailabilityTest, ASaveWaitingOnARowLockedElsewhereGivesUpAfterTheTimeoutWhileLoadsGoOn) {
    auto pool = testing::freshPostgresDatabase(300ms, 2);
    PostgresVocabularyStore store(*pool);
    ASSERT_TRUE(store.save("alice", 0, {"NASA"}));
    // Another process holds alice's row in an open transaction.
    const auto holder = postgres::connect(pool->url(), 5s);
    postgres::query(holder.get(), "SELECT set_config('statement_timeout', '0', false)");
    postgres::query(holder.get(), "BEGIN");
    postgres::query(holder.get(), "SELECT * FROM vocabulary WHERE account = 'alice' FOR UPDATE");

    const auto before = std::chrono::steady_clock::now();
    EXPECT_THROW(store.save("alice", 1, {"Jon"}), StoreUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    EXPECT_EQ(store.load("alice"), (StoredVocabulary{{"NASA"}, 1})) << "loads do not wait for the lock";

    postgres::query(holder.get(), "ROLLBACK");
    EXPECT_TRUE(store.save("alice", 1, {"Jon"}));
}

TEST(PostgresAvailabilityTest, RequestsBeyondThePoolWaitForAConnectionNoLongerThanTheTimeout) {
    auto pool = testing::freshPostgresDatabase(300ms, 1);
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        pool->run([&](PGconn*) {
            holding = true;
            while (!release) {
                std::this_thread::sleep_for(5ms);
            }
            return true;
        });
    });
    while (!holding) {
        std::this_thread::sleep_for(5ms);
    }
    PostgresVocabularyStore store(*pool);
    EXPECT_THROW(store.load("alice"), StoreUnavailable);
    release = true;
    holder.join();
    EXPECT_EQ(store.load("alice").revision, 0);
}

TEST(DatabaseUrlTest, PasswordsAreNeverShown) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"postgresql://ovrin:s3cret@db.example.com:5432/ovrin", "postgresql://ovrin:***@db.example.com:5432/ovrin"},
        {"postgres://ovrin:p@ss@db/ovrin", "postgres://ovrin:***@db/ovrin"},
        {"postgres://ovrin:pa/ss@db/ovrin", "postgres://ovrin:***@db/ovrin"},
        {"postgresql://ovrin@db/ovrin?password=s3cret&sslmode=require",
         "postgresql://ovrin@db/ovrin?password=***&sslmode=require"},
        {"postgresql://db/ovrin?sslmode=require&password=s3cret", "postgresql://db/ovrin?sslmode=require&password=***"},
        {"postgresql://ovrin@[::1]:5432/ovrin", "postgresql://ovrin@[::1]:5432/ovrin"},
        {"postgresql:///ovrin?host=/run/postgresql", "postgresql:///ovrin?host=/run/postgresql"},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(withoutPassword(url), shown) << url;
    }
    EXPECT_TRUE(isPostgresUrl("postgresql://db/ovrin"));
    EXPECT_TRUE(isPostgresUrl("postgres://db/ovrin"));
    EXPECT_FALSE(isPostgresUrl("mysql://db/ovrin"));
    EXPECT_FALSE(isPostgresUrl("host=db dbname=ovrin"));
}

}  // namespace
}  // namespace ovrin::server
