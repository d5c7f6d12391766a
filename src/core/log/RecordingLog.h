#pragma once

#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

#include "core/log/DiagnosticLog.h"

namespace ovrin {

struct LogEntry {
    std::string subsystem;
    std::string category;
    LogLevel level = LogLevel::notice;
    std::string message;

    friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

std::ostream& operator<<(std::ostream& out, const LogEntry& entry);

// Keeps every line in order so that tests can check what a component reported. Lines may come
// from any thread.
class RecordingLog final : public DiagnosticLog {
public:
    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override;

    // A copy, so a test can read it while other threads keep writing.
    std::vector<LogEntry> entries() const;
    // Only the messages of one category, in order: what most tests compare against.
    std::vector<std::string> messages(std::string_view category) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
};

}  // namespace ovrin
