/*
 * Picks where log lines go and builds the sinks that write them. The journal is chosen only when
 * JOURNAL_STREAM names the same device and inode as this process's standard error. The journal
 * sink hands any line the journal rejects to a standard error sink built once with it.
 */
#include "server/LogSinks.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <systemd/sd-journal.h>

namespace ovrin::server {

LogDestination chooseLogDestination(bool fileAsked, std::string_view journalStream, dev_t standardErrorDevice,
                                    ino_t standardErrorInode) {
    if (fileAsked) {
        return LogDestination::file;
    }
    // Both numbers are in decimal: device 2049 and inode 17 give "2049:17", and any other value
    // means standard error.
    const std::string expected = std::to_string(standardErrorDevice) + ":" + std::to_string(standardErrorInode);
    return journalStream == expected ? LogDestination::journal : LogDestination::standardError;
}

LogDestination chooseLogDestination(bool fileAsked) {
    struct stat status {};
    const char* journalStream = std::getenv("JOURNAL_STREAM");
    // Without the variable, or when standard error cannot be inspected, standard error is used.
    if (fileAsked || journalStream == nullptr || fstat(STDERR_FILENO, &status) != 0) {
        return fileAsked ? LogDestination::file : LogDestination::standardError;
    }
    return chooseLogDestination(false, journalStream, status.st_dev, status.st_ino);
}

LogQueue::Sink standardErrorSink() {
    // Only the log queue's thread writes, so no lock is needed.
    return [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
        // Flushed after each line, so nothing waits in stdio's buffer.
        std::fflush(stderr);
    };
}

LogQueue::Sink journalSink() {
    return [fallback = standardErrorSink()](std::string_view line) {
        // Copied because %s needs a NUL-terminated string, which a string_view need not be.
        const std::string message(line);
        if (sd_journal_send("MESSAGE=%s", message.c_str(), "PRIORITY=%d", LOG_INFO, "SYSLOG_IDENTIFIER=ovrin-server",
                            nullptr) < 0) {
            fallback(line);
        }
    };
}

}  // namespace ovrin::server
