#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::test {

// Starts `argv` as a child of the test, its output dropped unless `log` names a file.
inline pid_t spawnProcess(const std::vector<std::string>& argv, const std::filesystem::path& log = {}) {
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        // A test that crashes runs no destructor; its servers must not outlive it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::freopen(log.empty() ? "/dev/null" : log.c_str(), "a", stdout);
        std::freopen(log.empty() ? "/dev/null" : log.c_str(), "a", stderr);
        std::vector<char*> args;
        for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

// Ends the process when the scope ends, however the test leaves it.
class ScopedProcess {
public:
    explicit ScopedProcess(pid_t pid) : pid_(pid) {}
    ~ScopedProcess();
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;
    pid_t pid() const { return pid_; }
    void end();

private:
    pid_t pid_;
};

inline void endProcess(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int waited = 0; waited < 200; ++waited) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = 0;
}

inline ScopedProcess::~ScopedProcess() { end(); }
inline void ScopedProcess::end() { endProcess(pid_); }

// An X server of its own: Xvfb picks a display nobody uses and says which (-displayfd), so
// tests running side by side never meet on one display.
struct XServer {
    pid_t pid = 0;
    std::string display;
};
inline XServer startXvfb(const std::filesystem::path& log = {}) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::setpgid(0, 0);
        // A test that crashes runs no destructor; its servers must not outlive it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(pipeEnds[0]);
        std::freopen(log.empty() ? "/dev/null" : log.c_str(), "a", stdout);
        std::freopen(log.empty() ? "/dev/null" : log.c_str(), "a", stderr);
        const std::string fd = std::to_string(pipeEnds[1]);
        // -noreset: an X server resets when its last client leaves, and refuses connections while
        // it does; a test that checks the display and then connects again must not meet that.
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen", "0",
                 "1280x800x24", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string number;
    char c;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeEnds[0]);
    if (number.empty()) {
        pid_t failed = pid;
        endProcess(failed);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    return XServer{pid, ":" + number};
}

// The first line a command prints, without its newline.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        ::pclose(pipe);
    }
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// A private D-Bus bus daemon, used as the session bus or in place of the system bus.
class BusDaemon {
public:
    BusDaemon() {
        const std::string line = commandOutput("dbus-daemon --session --fork --print-address=1 --print-pid=1");
        const auto newline = line.find('\n');
        if (newline == std::string::npos)
            throw std::runtime_error("dbus-daemon did not start (is dbus-daemon installed?)");
        address_ = line.substr(0, newline);
        pid_ = static_cast<pid_t>(std::stol(line.substr(newline + 1)));
    }
    ~BusDaemon() {
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    BusDaemon(const BusDaemon&) = delete;
    BusDaemon& operator=(const BusDaemon&) = delete;

    const std::string& address() const { return address_; }

private:
    std::string address_;
    pid_t pid_ = 0;
};

// A desktop of the test's own: an X server (Xvfb) on a free display, a window manager that keeps
// `_NET_ACTIVE_WINDOW` (openbox) and a session bus, with DISPLAY and DBUS_SESSION_BUS_ADDRESS of
// this process pointed at them. Make it before anything connects to either.
class DesktopSession {
public:
    DesktopSession() {
        folder_ = std::filesystem::temp_directory_path() / ("ovrin-desktop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
        ::setenv("HOME", folder_.c_str(), 1);
        // On a loaded machine openbox now and then fails to open a display that has just come
        // up; a fresh pair almost always starts.
        for (int attempt = 1;; ++attempt) {
            try {
                start();
                return;
            } catch (const std::exception&) {
                // A constructor that throws gets no destructor: the servers would outlive the test.
                endProcess(windowManager_);
                endProcess(xvfb_);
                if (attempt == 3) throw;
            }
        }
    }

    ~DesktopSession() {
        endProcess(windowManager_);
        endProcess(xvfb_);
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const std::string& display() const { return display_; }
    const std::filesystem::path& folder() const { return folder_; }

private:
    void start() {
        const auto server = startXvfb(folder_ / "xvfb.log");
        xvfb_ = server.pid;
        display_ = server.display;
        ::setenv("DISPLAY", display_.c_str(), 1);
        windowManager_ = spawnProcess({"openbox", "--sm-disable"}, folder_ / "openbox.log");
        waitForWindowManager();
    }

    // openbox announces itself on the root window once it manages the screen.
    void waitForWindowManager() {
        for (int attempt = 0; attempt < 1000; ++attempt) {
            if (::waitpid(windowManager_, nullptr, WNOHANG) == windowManager_) {
                windowManager_ = 0;
                break;
            }
            if (!commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o 'window id'").empty())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("openbox did not start (is the openbox package installed?)");
    }

    std::filesystem::path folder_;
    std::string display_;
    BusDaemon bus_;
    pid_t xvfb_ = 0;
    pid_t windowManager_ = 0;
};

}  // namespace ovrin::test
