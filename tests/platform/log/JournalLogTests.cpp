/*
 * Tests JournalLog with a journal socket path that may or may not exist: without it, each entry
 * becomes one escaped line on the fallback stream. Presence of the path is checked at every call,
 * and each log level maps to a syslog priority.
 */
#include "platform/log/JournalLog.h"

#include <syslog.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ovrin::platform {
namespace {

namespace fs = std::filesystem;

// A path under a per-process folder that is not created, so nothing exists there until a test
// makes it.
fs::path nowhere() { return fs::temp_directory_path() / ("ovrin-no-journal-" + std::to_string(::getpid())) / "socket"; }

TEST(JournalLog, WithoutAJournalEachEntryIsOneLineOnTheFallbackStream) {
    std::ostringstream out;
    JournalLog log(out, nowhere());
    ASSERT_FALSE(log.usesJournal());

    log.write("dev.ovrin.dictation", "sounds", LogLevel::error, "Could not load dictation-start.wav");
    log.write("dev.ovrin.dictation", "vocabulary", LogLevel::notice, "two\nlines\tand \\ a \x01 bell");

    // Newline, tab, backslash and the control byte are escaped, so every entry stays on one line.
    EXPECT_EQ(out.str(),
              "ovrin: [dev.ovrin.dictation:sounds] error: Could not load dictation-start.wav\n"
              "ovrin: [dev.ovrin.dictation:vocabulary] notice: two\\nlines\\tand \\\\ a \\x01 bell\n");
}

TEST(JournalLog, LooksForTheJournalAtEveryLine) {
    const fs::path socket = nowhere();
    std::ostringstream out;
    JournalLog log(out, socket);
    EXPECT_FALSE(log.usesJournal());

    fs::create_directories(socket.parent_path());
    // An empty file at the path is enough for usesJournal to turn true.
    std::ofstream{socket};
    EXPECT_TRUE(log.usesJournal());

    fs::remove_all(socket.parent_path());
    EXPECT_FALSE(log.usesJournal());
    // Written after the path was removed, so the entry goes to the fallback stream.
    log.write("dev.ovrin.dictation", "vocabulary-capture", LogLevel::notice, "kept");
    EXPECT_EQ(out.str(), "ovrin: [dev.ovrin.dictation:vocabulary-capture] notice: kept\n");
}

TEST(JournalLog, LevelsMapToSyslogPriorities) {
    const std::pair<LogLevel, int> cases[] = {
        {LogLevel::debug, LOG_DEBUG}, {LogLevel::info, LOG_INFO},  {LogLevel::notice, LOG_NOTICE},
        {LogLevel::error, LOG_ERR},   {LogLevel::fault, LOG_CRIT},
    };
    for (const auto& [level, priority] : cases) {
        SCOPED_TRACE(logLevelName(level));
        EXPECT_EQ(JournalLog::priority(level), priority);
    }
}

}  // namespace
}  // namespace ovrin::platform
