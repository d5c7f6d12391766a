#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <memory>
#include <vector>

namespace ovrin::test {

// Stands in for starting programs: remembers each command and answers as told, so that a test
// sees what would have run without running it.
class RecordingLauncher {
public:
    explicit RecordingLauncher(bool starts = true) : starts_(starts) {}

    platform::ProgramLauncher launcher() const {
        return [started = started_, starts = starts_](const platform::ProgramCommand& command) {
            started->push_back(command);
            return starts;
        };
    }

    const std::vector<platform::ProgramCommand>& started() const { return *started_; }

private:
    bool starts_;
    std::shared_ptr<std::vector<platform::ProgramCommand>> started_ =
        std::make_shared<std::vector<platform::ProgramCommand>>();
};

}  // namespace ovrin::test
