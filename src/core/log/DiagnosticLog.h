#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace ovrin {

// The subsystem every diagnostic line of the dictation program is filed under.
inline constexpr std::string_view dictationLogSubsystem = "dev.ovrin.dictation";

// How much a diagnostic line matters, from chatter to a broken invariant. `notice` is the level a
// line gets when nothing special is said about it.
enum class LogLevel { debug, info, notice, error, fault };

// "debug", "info", "notice", "error" or "fault".
std::string_view logLevelName(LogLevel level);

// Where diagnostic lines go: the system log in the application, a recording in tests. It is for
// people reading about a problem afterwards, never for the program's own decisions, and never
// sees what the user typed into a secure field. Safe to call from any thread.
class DiagnosticLog {
public:
    virtual ~DiagnosticLog() = default;
    virtual void write(std::string_view subsystem, std::string_view category, LogLevel level,
                       std::string_view message) = 0;

protected:
    DiagnosticLog() = default;
    DiagnosticLog(const DiagnosticLog&) = default;
    DiagnosticLog& operator=(const DiagnosticLog&) = default;
};

// A cheap value naming where a component's lines are filed, handed to the component at assembly.
// It does not own the log, which must outlive it. A default-constructed Logger drops every line,
// for assemblies that have nowhere to send them.
class Logger {
public:
    Logger() = default;
    Logger(DiagnosticLog& log, std::string subsystem, std::string category);

    void log(LogLevel level, std::string_view message) const;
    void debug(std::string_view message) const { log(LogLevel::debug, message); }
    void info(std::string_view message) const { log(LogLevel::info, message); }
    void notice(std::string_view message) const { log(LogLevel::notice, message); }
    void error(std::string_view message) const { log(LogLevel::error, message); }
    void fault(std::string_view message) const { log(LogLevel::fault, message); }

    const std::string& subsystem() const { return subsystem_; }
    const std::string& category() const { return category_; }

private:
    DiagnosticLog* log_ = nullptr;
    std::string subsystem_;
    std::string category_;
};

std::ostream& operator<<(std::ostream& out, LogLevel level);

}  // namespace ovrin
