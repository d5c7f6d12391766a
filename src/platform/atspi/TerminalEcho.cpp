#include "platform/atspi/TerminalEcho.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ovrin::platform {

namespace {

// Unix 98 pseudo-terminal slaves: major numbers 136 to 143, 256 terminals each.
constexpr unsigned firstPtsMajor = 136;
constexpr unsigned ptsMajors = 8;

std::optional<ProcessTerminal> readProcessTerminal(const std::filesystem::path& processFolder) {
    std::ifstream file(processFolder / "stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return parseProcessStat(stat);
}

// /dev/pts/N for a pseudo-terminal's device number, checked against the device itself so that a
// numbering this code does not know reads as no terminal rather than another one.
std::string ptsPath(dev_t terminal) {
    const unsigned group = major(terminal);
    if (group < firstPtsMajor || group >= firstPtsMajor + ptsMajors) return {};
    const std::string path = "/dev/pts/" + std::to_string((group - firstPtsMajor) * 256 + minor(terminal));
    struct stat device {};
    if (::stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode) || device.st_rdev != terminal) return {};
    return path;
}

}  // namespace

std::optional<ProcessTerminal> parseProcessStat(std::string_view stat) {
    // "pid (comm) state ppid pgrp session tty_nr ...": the command may hold spaces and
    // parentheses, so the fields start after the last ')'.
    const auto commandEnd = stat.rfind(')');
    if (commandEnd == std::string_view::npos) return std::nullopt;
    std::string_view rest = stat.substr(commandEnd + 1);
    long long fields[4] = {};  // ppid, pgrp, session, tty_nr
    auto next = [&rest]() -> std::string_view {
        const auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) return {};
        rest = rest.substr(start);
        const auto end = std::min(rest.find(' '), rest.size());
        const auto field = rest.substr(0, end);
        rest = rest.substr(end);
        return field;
    };
    if (next().size() != 1) return std::nullopt;  // the state
    for (long long& field : fields) {
        const auto text = next();
        if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), field).ec != std::errc{})
            return std::nullopt;
    }
    return ProcessTerminal{static_cast<pid_t>(fields[0]), static_cast<dev_t>(fields[3])};
}

std::vector<std::string> childTerminals(pid_t pid) {
    const std::filesystem::path proc = "/proc";
    const auto own = readProcessTerminal(proc / std::to_string(pid));
    if (!own) return {};
    std::vector<std::string> terminals;
    // Processes come and go while the folder is read: one that is gone is simply not a child.
    std::error_code error;
    for (std::filesystem::directory_iterator entry(proc, error), end; !error && entry != end; entry.increment(error)) {
        const auto name = entry->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const auto child = readProcessTerminal(entry->path());
        if (!child || child->parent != pid || child->terminal == 0 || child->terminal == own->terminal) continue;
        auto path = ptsPath(child->terminal);
        if (!path.empty() && std::find(terminals.begin(), terminals.end(), path) == terminals.end())
            terminals.push_back(std::move(path));
    }
    return terminals;
}

bool readsPassword(tcflag_t localModes) { return (localModes & ECHO) == 0 && (localModes & ICANON) != 0; }

bool terminalReadsPassword(const std::string& path) {
    // Opened only to ask its modes: never as our controlling terminal, never waiting on it.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    termios modes{};
    const bool asked = ::tcgetattr(descriptor, &modes) == 0;
    ::close(descriptor);
    return asked && readsPassword(modes.c_lflag);
}

}  // namespace ovrin::platform
