/*
 * Appends lines to one file under a mutex and tracks its size in memory. When the next line would
 * pass the cap, it closes the file, shifts the numbered copies up by one and opens a fresh file.
 * open() sets both the descriptor and the size, and write() and rotate() rely on both.
 */
#include "server/RotatingLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "server/ConfigurationError.h"

namespace ovrin::server {

namespace {

std::filesystem::path numbered(const std::filesystem::path& file, int number) {
    return file.string() + "." + std::to_string(number);
}

}  // namespace

RotatingLogFile::RotatingLogFile(std::filesystem::path file, std::uint64_t maximumBytes, int keptFiles)
    : file_(std::move(file)), maximumBytes_(maximumBytes), keptFiles_(keptFiles) {
    open();
    // When ::open fails, fstat is skipped, so errno still holds the reason open failed.
    if (descriptor_ < 0) {
        throw ConfigurationError("cannot open the log file " + file_.string() + ": " + std::strerror(errno));
    }
}

RotatingLogFile::~RotatingLogFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void RotatingLogFile::write(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    std::lock_guard lock(mutex_);
    // The size_ > 0 test keeps a line longer than the cap from rotating an empty file; such a line
    // is written whole. With a cap of 100, size 90 and a 20-byte line, the file rotates first.
    if (size_ > 0 && size_ + text.size() > maximumBytes_) {
        rotate();
    }
    // If rotate could not reopen the file, lines are dropped here without an error.
    if (descriptor_ < 0) {
        return;
    }
    // A short or failed write is not retried; only bytes actually written count toward size_.
    const ssize_t written = ::write(descriptor_, text.data(), text.size());
    if (written > 0) {
        size_ += static_cast<std::uint64_t>(written);
    }
}

void RotatingLogFile::open() {
    descriptor_ = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    struct stat status {};
    // The size starts from the existing file, so reopening a nearly full log rotates on the first
    // write that would pass the cap.
    size_ = descriptor_ >= 0 && fstat(descriptor_, &status) == 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

void RotatingLogFile::rotate() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    std::error_code ignored;
    // Renames run from the highest number down so that none overwrites a file still to be moved.
    // With keptFiles 3: remove .3, then .2 becomes .3, .1 becomes .2, and FILE becomes .1. Errors
    // are ignored so that missing copies do not stop rotation.
    std::filesystem::remove(numbered(file_, keptFiles_), ignored);
    for (int number = keptFiles_ - 1; number >= 1; --number) {
        std::filesystem::rename(numbered(file_, number), numbered(file_, number + 1), ignored);
    }
    if (keptFiles_ > 0) {
        std::filesystem::rename(file_, numbered(file_, 1), ignored);
    } else {
        // With keptFiles at 0 or below, no history is kept and the full log is simply deleted.
        std::filesystem::remove(file_, ignored);
    }
    open();
}

}  // namespace ovrin::server
