/*
 * Files each diagnostic line in the systemd journal as separate structured fields, or writes one
 * escaped text line to the fallback stream when the journal socket is absent or the send fails.
 * write decides per call: usesJournal checks the socket path, sendToJournal builds the five
 * fields, and fallbackLine formats the stream line. Only the stream writes are serialized by the
 * mutex.
 */
#include "platform/log/JournalLog.h"

#include <sys/uio.h>
#include <syslog.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <systemd/sd-journal.h>

namespace ovrin::platform {

namespace {

// Builds one journal field as NAME=value in a single allocation.
std::string field(std::string_view name, std::string_view value) {
    std::string text;
    text.reserve(name.size() + 1 + value.size());
    text.append(name).append("=").append(value);
    return text;
}

}  // namespace

JournalLog::JournalLog() : JournalLog(std::cerr) {}

JournalLog::JournalLog(std::ostream& fallback, std::filesystem::path journalSocket)
    : fallback_(&fallback), journalSocket_(std::move(journalSocket)) {}

bool JournalLog::usesJournal() const {
    std::error_code error;
    // The error_code overload keeps a failed lookup, such as a permission error, from throwing; it
    // counts as no journal.
    return std::filesystem::exists(journalSocket_, error);
}

int JournalLog::priority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::notice: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    // Reached only by a level value outside the enumerators; such lines are filed as notices.
    return LOG_NOTICE;
}

std::string JournalLog::fallbackLine(std::string_view subsystem, std::string_view category, LogLevel level,
                                     std::string_view message) {
    std::string line;
    line.reserve(message.size() + subsystem.size() + category.size() + 32);
    // The prefix reads "ovrin: [subsystem:category] ", followed by the level name and ": ".
    line.append(identifier).append(": [").append(subsystem).append(":").append(category).append("] ");
    line.append(logLevelName(level)).append(": ");
    for (char c : message) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (c == '\\') {
            line += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            // Five chars hold the four escape characters plus the terminating null that snprintf
            // writes.
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", byte);
            line += escaped.data();
        } else {
            line += c;
        }
    }
    return line;
}

void JournalLog::write(std::string_view subsystem, std::string_view category, LogLevel level,
                       std::string_view message) {
    // A journal that refuses the line falls through to the stream, so the entry still appears
    // somewhere.
    if (usesJournal() && sendToJournal(subsystem, category, level, message)) return;
    const std::string line = fallbackLine(subsystem, category, level, message) + '\n';
    std::lock_guard lock(fallbackMutex_);
    // Flushed after each entry so the line reaches the stream even if the process ends right
    // after.
    fallback_->write(line.data(), static_cast<std::streamsize>(line.size()));
    fallback_->flush();
}

bool JournalLog::sendToJournal(std::string_view subsystem, std::string_view category, LogLevel level,
                               std::string_view message) {
    // sd_journal_sendv takes the fields as they are (no printf formatting), and a value with a line
    // break in it is sent length-prefixed, so a message is filed whole whatever it contains.
    const std::array<std::string, 5> fields{
        field("MESSAGE", message),
        field("PRIORITY", std::to_string(priority(level))),
        field("SYSLOG_IDENTIFIER", identifier),
        field("OVRIN_SUBSYSTEM", subsystem),
        field("OVRIN_CATEGORY", category),
    };
    std::array<iovec, fields.size()> vectors{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The iovec base pointer is non-const, but the strings are only read, and they stay alive
        // until the call returns.
        vectors[i].iov_base = const_cast<char*>(fields[i].data());
        vectors[i].iov_len = fields[i].size();
    }
    // A negative return means the journal refused the entry, and write then uses the fallback.
    return sd_journal_sendv(vectors.data(), static_cast<int>(vectors.size())) >= 0;
}

}  // namespace ovrin::platform
