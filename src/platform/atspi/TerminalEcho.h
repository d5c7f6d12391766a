#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace ovrin::platform {

// The pseudo-terminals that `pid`'s child processes run on, other than the terminal `pid` itself
// runs on: for a terminal emulator, the terminals it shows (as /dev/pts/N); for any other
// program, nothing.
std::vector<std::string> childTerminals(pid_t pid);

// Whether a terminal in local modes `localModes` is reading a password: echo off while the line
// discipline still gathers the line (canonical mode), as getpass, sudo and `read -s` leave it.
// Line editors (readline, zle, editors) turn echo off too, but leave canonical mode and echo the
// text themselves.
bool readsPassword(tcflag_t localModes);

// Whether the program on terminal `path` reads a password now. False when the terminal cannot be
// opened or asked.
bool terminalReadsPassword(const std::string& path);

// The parent and controlling terminal (the kernel's device number, 0 for none) from the text of
// /proc/<pid>/stat. Nothing when the text is not such a line.
struct ProcessTerminal {
    pid_t parent = 0;
    dev_t terminal = 0;
};
std::optional<ProcessTerminal> parseProcessStat(std::string_view stat);

}  // namespace ovrin::platform
