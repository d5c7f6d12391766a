/*
 * Tests Logger writing into RecordingLog. Each level method files one entry with its subsystem,
 * category, level and message. Loggers sharing one log keep their entries apart by category and in
 * order, and a default Logger drops what it is given. Four threads writing at once lose no line
 * and keep each thread's order.
 */
#include "core/log/RecordingLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace ovrin {
namespace {

// Pairs one Logger method with the level it must file and that level's name.
struct LevelCase {
    const char* name;
    std::function<void(const Logger&, std::string_view)> say;
    LogLevel level;
};

TEST(Logger, FilesEachLineUnderItsSubsystemCategoryAndLevel) {
    const LevelCase cases[] = {
        {"debug", [](const Logger& l, std::string_view m) { l.debug(m); }, LogLevel::debug},
        {"info", [](const Logger& l, std::string_view m) { l.info(m); }, LogLevel::info},
        {"notice", [](const Logger& l, std::string_view m) { l.notice(m); }, LogLevel::notice},
        {"error", [](const Logger& l, std::string_view m) { l.error(m); }, LogLevel::error},
        {"fault", [](const Logger& l, std::string_view m) { l.fault(m); }, LogLevel::fault},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        RecordingLog log;
        // dictationLogSubsystem must equal the "dev.ovrin.dictation" expected in the entry below.
        const Logger logger(log, std::string(dictationLogSubsystem), "vocabulary");
        row.say(logger, "Vocabulary refresh failed");
        EXPECT_EQ(
            log.entries(),
            (std::vector<LogEntry>{{"dev.ovrin.dictation", "vocabulary", row.level, "Vocabulary refresh failed"}}));
        // Ties logLevelName to the row's name, so the level names are checked along with the
        // filing.
        EXPECT_EQ(logLevelName(row.level), row.name);
    }
}

TEST(Logger, LoggersSharingALogKeepTheirOwnCategoriesInOrder) {
    RecordingLog log;
    const Logger vocabulary(log, "dev.ovrin.dictation", "vocabulary");
    const Logger sounds(log, "dev.ovrin.dictation", "sounds");
    vocabulary.notice("first");
    sounds.error("Could not load dictation-start");
    vocabulary.notice("second");

    // messages filters by category and keeps the order the lines were written.
    EXPECT_EQ(log.messages("vocabulary"), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(log.messages("sounds"), (std::vector<std::string>{"Could not load dictation-start"}));
    log.clear();
    EXPECT_TRUE(log.entries().empty());
}

TEST(Logger, DefaultLoggerDropsLines) {
    // Built with no log; the error call must simply have no effect, and the category is empty.
    const Logger nowhere;
    nowhere.error("goes nowhere");
    EXPECT_EQ(nowhere.category(), "");
}

TEST(RecordingLog, KeepsEveryLineFromManyThreadsInEachThreadsOrder) {
    constexpr int threads = 4;
    // 4 threads of 2000 lines each, 8000 entries in all.
    constexpr int linesEach = 2000;
    RecordingLog log;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t] {
            // Each thread has its own category, so messages() isolates that thread's sequence.
            const Logger logger(log, "dev.ovrin.dictation", "thread" + std::to_string(t));
            for (int i = 0; i < linesEach; ++i) logger.notice(std::to_string(i));
        });
    }
    for (auto& writer : writers) writer.join();

    EXPECT_EQ(log.entries().size(), static_cast<std::size_t>(threads * linesEach));
    for (int t = 0; t < threads; ++t) {
        const auto messages = log.messages("thread" + std::to_string(t));
        ASSERT_EQ(messages.size(), static_cast<std::size_t>(linesEach));
        // ASSERT stops at the first line out of order instead of reporting thousands.
        for (int i = 0; i < linesEach; ++i) ASSERT_EQ(messages[i], std::to_string(i));
    }
}

}  // namespace
}  // namespace ovrin
