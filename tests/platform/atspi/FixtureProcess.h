#pragma once

#include "support/DesktopSession.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovrin::test {

// A fixture application that the test drives over its standard input and hears on its standard
// output, one line each way. Its errors go to `log`. Ended (and woken first, if stopped) when the
// scope ends.
class FixtureProcess {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    FixtureProcess(const std::vector<std::string>& argv, const Environment& environment,
                   const std::filesystem::path& log) {
        int input[2];
        int output[2];
        if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::dup2(input[0], STDIN_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            std::freopen(log.c_str(), "a", stderr);
            ::close(input[1]);
            ::close(output[0]);
            for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> args;
            for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = output[0];
    }

    ~FixtureProcess() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
        ::close(input_);
        ::close(output_);
        endProcess(pid_);
    }

    FixtureProcess(const FixtureProcess&) = delete;
    FixtureProcess& operator=(const FixtureProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Sends `line` and waits for the application's "ok".
    bool command(const std::string& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const std::string sent = line + "\n";
        if (::write(input_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return false;
        return waitForLine("ok", limit);
    }

    // Sends `line` and returns the lines the application printed before its "ok"; none when no
    // "ok" came.
    std::optional<std::vector<std::string>> ask(const std::string& line,
                                                std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::vector<std::string> answer;
        const std::string sent = line + "\n";
        if (::write(input_, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) return std::nullopt;
        if (!waitForLine("ok", limit, &answer)) return std::nullopt;
        return answer;
    }

    // Reads lines until one equals `expected`, keeping the others in `others` when given; false
    // when the limit passes or the output ends.
    bool waitForLine(const std::string& expected, std::chrono::milliseconds limit = std::chrono::seconds(20),
                     std::vector<std::string>* others = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (true) {
            for (auto end = received_.find('\n'); end != std::string::npos; end = received_.find('\n')) {
                const std::string line = received_.substr(0, end);
                received_.erase(0, end + 1);
                if (line == expected) return true;
                if (others) others->push_back(line);
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[1024];
            const ssize_t count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) return false;
            received_.append(buffer, static_cast<std::size_t>(count));
        }
    }

private:
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    std::string received_;
};

}  // namespace ovrin::test
