/*
 * Keeps every log line in memory, in arrival order, behind one mutex. Tests read back copies of
 * all entries, or the messages of one category, while writers on other threads carry on.
 */
#include "core/log/RecordingLog.h"

#include <ostream>

namespace ovrin {

std::ostream& operator<<(std::ostream& out, const LogEntry& entry) {
    // Prints as subsystem/category level: "message", so a failing comparison of entries shows
    // readable lines.
    return out << entry.subsystem << '/' << entry.category << ' ' << entry.level << ": \"" << entry.message << '"';
}

void RecordingLog::write(std::string_view subsystem, std::string_view category, LogLevel level,
                         std::string_view message) {
    // The strings are copied before the lock is taken, so the lock covers only the append.
    LogEntry entry{std::string(subsystem), std::string(category), level, std::string(message)};
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<LogEntry> RecordingLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> RecordingLog::messages(std::string_view category) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& entry : entries_) {
        if (entry.category == category) result.push_back(entry.message);
    }
    return result;
}

void RecordingLog::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace ovrin
