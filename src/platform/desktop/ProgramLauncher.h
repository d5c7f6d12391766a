#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::platform {

// A program of the desktop's, named as on the PATH, with fixed arguments: never a shell line.
struct ProgramCommand {
    std::string program;
    std::vector<std::string> arguments;

    friend bool operator==(const ProgramCommand&, const ProgramCommand&) = default;
};

// Starts a program without waiting for it; false when it could not be started.
using ProgramLauncher = std::function<bool(const ProgramCommand&)>;

// The launcher of the running session: the program runs on its own, outliving ours.
bool startDetached(const ProgramCommand& command);

// Whether `program` is an executable found on the PATH.
bool isOnPath(std::string_view program);

}  // namespace ovrin::platform
