// The command line's choice of database.
#include <gtest/gtest.h>

#include "server/CommandLine.h"
#include "server/ConfigurationError.h"

namespace ovrin::server {
namespace {

const std::map<std::string, std::string> environment{{"HOME", "/home/jo"}};

TEST(DatabaseOptionsTest, PostgresIsChosenByAUrlAndItsCompanionsNeedIt) {
    const auto line = CommandLine::parse(
        {"--database", "postgres://ovrin@db/ovrin", "--database-connections", "3", "--busy-timeout", "700"},
        environment);
    EXPECT_EQ(line.database, "postgres://ovrin@db/ovrin");
    EXPECT_EQ(line.databaseConnections, 3u);
    EXPECT_EQ(line.busyTimeout, std::chrono::milliseconds(700));
    EXPECT_FALSE(line.copyFromSqlite);
    EXPECT_FALSE(CommandLine::parse({}, environment).database) << "SQLite stays the default";
    EXPECT_EQ(CommandLine::parse({"--database=postgresql://db/ovrin"}, environment).databaseConnections, 8u);

    const auto copy = CommandLine::parse(
        {"--copy-from-sqlite", "/srv/old.sqlite3", "--database", "postgresql://db/ovrin", "--overwrite"}, environment);
    EXPECT_EQ(copy.copyFromSqlite, std::filesystem::path("/srv/old.sqlite3"));
    EXPECT_TRUE(copy.overwrite);

    const std::vector<std::vector<std::string>> refused{
        {"--database", "mysql://db/ovrin"},
        {"--database", "host=db dbname=ovrin"},
        {"--database", "postgresql://db/ovrin", "--data", "/srv/vocabulary.sqlite3"},
        {"--database-connections", "4"},
        {"--database", "postgresql://db/ovrin", "--database-connections", "0"},
        {"--copy-from-sqlite", "/srv/old.sqlite3"},
        {"--database", "postgresql://db/ovrin", "--overwrite"},
    };
    for (const auto& arguments : refused) {
        EXPECT_THROW(CommandLine::parse(arguments, environment), ConfigurationError) << arguments.front();
    }
}

}  // namespace
}  // namespace ovrin::server
