/*
 * Gives each log level a printable name and sends a Logger's lines, tagged with its subsystem and
 * category, to the DiagnosticLog it points at. A default-constructed Logger has no log and drops
 * every line.
 */
#include "core/log/DiagnosticLog.h"

#include <ostream>

namespace ovrin {

std::string_view logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::notice: return "notice";
    case LogLevel::error: return "error";
    case LogLevel::fault: return "fault";
    }
    // Reached only for a value outside the five enumerators, such as one cast from an integer.
    return "unknown";
}

std::ostream& operator<<(std::ostream& out, LogLevel level) { return out << logLevelName(level); }

Logger::Logger(DiagnosticLog& log, std::string subsystem, std::string category)
    : log_(&log), subsystem_(std::move(subsystem)), category_(std::move(category)) {}

void Logger::log(LogLevel level, std::string_view message) const {
    if (log_) log_->write(subsystem_, category_, level, message);
}

}  // namespace ovrin
