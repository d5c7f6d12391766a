#include "platform/dictation/FixtureToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace ovrin::platform {

namespace {

// A token file is a line; anything much larger is not one.
constexpr std::size_t maximumTokenFileSize = 64 * 1024;

// The whole file, or nothing when it is not a regular file (a FIFO would block the start) or
// cannot be read completely.
std::optional<std::string> readSmallRegularFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> contents;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::size_t>(status.st_size) <= maximumTokenFileSize) {
        std::string text;
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(descriptor, buffer, sizeof buffer)) > 0 && text.size() <= maximumTokenFileSize)
            text.append(buffer, static_cast<std::size_t>(count));
        if (count == 0 && text.size() <= maximumTokenFileSize) contents = std::move(text);
    }
    ::close(descriptor);
    return contents;
}

std::string withoutFinalLineBreak(std::string text) {
    if (text.ends_with("\r\n")) text.resize(text.size() - 2);
    else if (text.ends_with('\n')) text.pop_back();
    return text;
}

}  // namespace

std::optional<std::string> fixtureTokenFromArguments(const std::vector<std::string>& arguments) {
    const auto flag = std::find(arguments.begin(), arguments.end(), fixtureTokenArgument);
    if (flag == arguments.end() || std::next(flag) == arguments.end()) return std::nullopt;
    return withoutFinalLineBreak(readSmallRegularFile(*std::next(flag)).value_or(std::string()));
}

}  // namespace ovrin::platform
