// Where the request log goes, and that it neither grows without end nor holds up a request.
#include <sys/stat.h>

#include <fstream>
#include <future>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/LogQueue.h"
#include "server/LogSinks.h"
#include "server/RotatingLogFile.h"

namespace ovrin::server {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Lines without their newlines; a file that cannot be opened gives an empty list.
std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// 200 lines of about 40 bytes into files capped at 1000 bytes, with 3 old ones kept, force several
// rotations.
TEST(RotatingLogFileTest, KeepsEachFileUnderItsCapAndOnlyTheNewestOldOnes) {
    TempDir dir;
    const auto file = dir.path() / "requests.log";
    constexpr std::uint64_t cap = 1000;
    {
        RotatingLogFile log(file, cap, 3);
        for (int i = 0; i < 200; ++i) {
            log.write("GET /v1/vocabulary 200 0.123ms line " + std::to_string(i));
        }
    }
    for (const char* name : {"requests.log", "requests.log.1", "requests.log.2", "requests.log.3"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(std::filesystem::exists(dir.path() / name));
        EXPECT_LE(std::filesystem::file_size(dir.path() / name), cap);
        struct stat info {};
        ASSERT_EQ(stat((dir.path() / name).c_str(), &info), 0);
        // Every file, old ones included, is readable and writable by its owner only.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "requests.log.4"));
    // Nothing is lost between the files still kept: the newest file ends with the last line,
    // and each older one ends right before the next one starts.
    EXPECT_THAT(linesOf(file).back(), ::testing::EndsWith("line 199"));
    const auto newest = linesOf(file);
    const auto older = linesOf(dir.path() / "requests.log.1");
    EXPECT_THAT(older.back(), ::testing::EndsWith("line " + std::to_string(200 - newest.size() - 1)));

    // Reopened, it appends and counts what is already there.
    RotatingLogFile reopened(file, cap, 3);
    reopened.write("after a restart");
    EXPECT_EQ(linesOf(file).back(), "after a restart");
    // The size already on disk counts towards the cap, so appending after a reopen still keeps the
    // file under it.
    EXPECT_LE(std::filesystem::file_size(file), cap);
}

TEST(LogQueueTest, ASinkThatStallsDelaysTheLogButNeverTheCaller) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::mutex mutex;
    std::vector<std::string> written;
    {
        // A queue of capacity 5 whose sink blocks until `release` is set.
        LogQueue queue(
            [&](std::string_view line) {
                released.wait();
                std::lock_guard lock(mutex);
                written.emplace_back(line);
            },
            5);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i) {
            queue.push("line " + std::to_string(i));
        }
        // All 50 pushes return within a second although the sink cannot write one line.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        release.set_value();
    }
    // Read only after the queue's scope has ended.
    std::lock_guard lock(mutex);
    ASSERT_GE(written.size(), 2u);
    EXPECT_EQ(written.front(), "line 0");
    // The last line the sink gets reports how many lines were dropped.
    EXPECT_THAT(written.back(), ::testing::MatchesRegex("[0-9]+ log line\\(s\\) dropped: .*"));
    EXPECT_LE(written.size(), 5u + 5u + 1u) << "at most the batch in the sink, five waiting, and the count";
}

TEST(LogDestinationTest, AFileWhenAskedElseTheJournalWhenStandardErrorIsItsStream) {
    struct Row {
        const char* name;
        bool fileAsked;
        std::string journalStream;
        LogDestination destination;
    };
    // A file, when asked for, wins even when the journal's stream matches; a journal stream that
    // differs in either number, or none at all, means standard error.
    const std::vector<Row> rows = {
        {"a file asked for", true, "8:42", LogDestination::file},
        {"standard error is the journal's stream", false, "8:42", LogDestination::journal},
        {"the journal's stream is another file", false, "8:43", LogDestination::standardError},
        {"no journal", false, "", LogDestination::standardError},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(chooseLogDestination(row.fileAsked, row.journalStream, 8, 42), row.destination);
    }
}

}  // namespace
}  // namespace ovrin::server
