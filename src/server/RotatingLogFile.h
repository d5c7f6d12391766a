#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace ovrin::server {

// A log file that never outgrows its cap: before a line would take it past `maximumBytes`, the
// file becomes FILE.1 (FILE.1 becomes FILE.2, and so on), the oldest beyond `keptFiles` is
// removed, and a new FILE is started. Files are created readable by the owner only.
class RotatingLogFile {
public:
    static constexpr std::uint64_t defaultMaximumBytes = 10 * 1024 * 1024;
    static constexpr int defaultKeptFiles = 3;

    // Opens (appending) or creates the file; throws ConfigurationError when it cannot.
    explicit RotatingLogFile(std::filesystem::path file, std::uint64_t maximumBytes = defaultMaximumBytes,
                             int keptFiles = defaultKeptFiles);
    ~RotatingLogFile();

    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Appends the line and a line break. A file that cannot be written loses the line, not
    // the request that logged it.
    void write(std::string_view line);

private:
    void open();
    void rotate();

    std::filesystem::path file_;
    const std::uint64_t maximumBytes_;
    const int keptFiles_;
    std::mutex mutex_;
    int descriptor_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace ovrin::server
