#pragma once

#include <filesystem>
#include <iosfwd>
#include <mutex>
#include <string>

#include "core/log/DiagnosticLog.h"

namespace ovrin::platform {

// Diagnostic lines into the systemd journal, under the identifier "ovrin" with the subsystem and
// category as the fields OVRIN_SUBSYSTEM and OVRIN_CATEGORY, so that
// `journalctl -t ovrin OVRIN_CATEGORY=vocabulary` finds one component's lines. Where there is no
// journal (containers, other init systems) or it refuses a line, the line goes to a stream
// instead, one line per entry, so that nothing is lost silently.
class JournalLog final : public DiagnosticLog {
public:
    static constexpr const char* identifier = "ovrin";
    static constexpr const char* defaultSocket = "/run/systemd/journal/socket";

    // The journal, with standard error as the fallback.
    JournalLog();
    // The journal while `journalSocket` exists, `fallback` otherwise and for every line the journal
    // refuses. Tests point the socket nowhere to stay off the machine's journal. The stream must
    // outlive the log.
    explicit JournalLog(std::ostream& fallback, std::filesystem::path journalSocket = defaultSocket);

    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message) override;

    // Looked at for every line: libsystemd reports success when the journal is not there, so
    // without this check lines would vanish on systems without journald.
    bool usesJournal() const;

    // The syslog priority a level is filed under (LOG_DEBUG … LOG_CRIT).
    static int priority(LogLevel level);
    // The fallback line, without its line break: control characters in the message are escaped so
    // that one entry never spans two lines.
    static std::string fallbackLine(std::string_view subsystem, std::string_view category, LogLevel level,
                                    std::string_view message);

private:
    bool sendToJournal(std::string_view subsystem, std::string_view category, LogLevel level, std::string_view message);

    std::ostream* fallback_;
    std::filesystem::path journalSocket_;
    std::mutex fallbackMutex_;
};

}  // namespace ovrin::platform
