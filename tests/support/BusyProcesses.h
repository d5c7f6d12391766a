#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace ovrin::test {

// Processes that keep every core they get busy, as a parallel compile on a laptop does, for as
// long as this object lives. They die with the test process too.
class BusyProcesses {
public:
    explicit BusyProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only async-signal-safe work in the child of a threaded process.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spins = 0;
                while (true) spins = spins + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }

    ~BusyProcesses() {
        for (const pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (const pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }

    BusyProcesses(const BusyProcesses&) = delete;
    BusyProcesses& operator=(const BusyProcesses&) = delete;

    std::size_t running() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

}  // namespace ovrin::test
