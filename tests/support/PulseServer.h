#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::test {

// A PulseAudio server of the test's own, sealed off from the machine's: its runtime, state and
// home folders live in a temporary folder, and this process's environment points libpulse (and
// pactl) at it. Its default source, "mic", is a pipe source: whatever the test feeds into its
// FIFO is what the microphone hears, as fast as it is fed, and nothing arrives until then.
class PulseServer {
public:
    explicit PulseServer(int rate = 48000, int channels = 2) : rate_(rate), channels_(channels) {
        folder_ = std::filesystem::temp_directory_path() /
            ("ovrin-pulse-" + std::to_string(::getpid()) + "-" + std::to_string(++count()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_ / "pulse");
        ::setenv("XDG_RUNTIME_DIR", folder_.c_str(), 1);
        ::setenv("PULSE_RUNTIME_PATH", (folder_ / "pulse").c_str(), 1);
        ::setenv("PULSE_STATE_PATH", (folder_ / "state").c_str(), 1);
        ::setenv("HOME", folder_.c_str(), 1);
        ::setenv("PULSE_SERVER", ("unix:" + (folder_ / "pulse" / "native").string()).c_str(), 1);
        // Feeding a source that was just removed must fail the write, not kill the test.
        ::signal(SIGPIPE, SIG_IGN);
        launch();
    }

    ~PulseServer() {
        if (fifo_ >= 0) ::close(fifo_);
        // A frozen server must still go: SIGKILL reaches a stopped process.
        stop();
        std::error_code error;
        std::filesystem::remove_all(folder_, error);
    }

    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    std::filesystem::path fifo() const { return folder_ / "mic.fifo"; }

    // Stops the server's process where it is, as a server that hangs: its socket still takes
    // connections, and nothing answers them. pactl must not be used until thaw().
    void freeze() { signal(SIGSTOP); }
    void thaw() { signal(SIGCONT); }

    // Ends the server at once, as a crash does: its clients' connections drop.
    void crash() {
        if (fifo_ >= 0) ::close(fifo_);
        fifo_ = -1;
        stop();
    }

    // Starts it again in the same place after a crash, as a desktop session brings it back.
    void restart() { launch(); }

    int pactl(const std::string& arguments) const {
        const int status = std::system(("pactl " + arguments + " > /dev/null 2>&1").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string pactlOutput(const std::string& arguments) const {
        std::string output;
        if (FILE* pipe = ::popen(("pactl " + arguments + " 2>/dev/null").c_str(), "r")) {
            char buffer[512];
            while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
            ::pclose(pipe);
        }
        return output;
    }

    // Makes the microphone hear these interleaved float samples. Blocks while the server is
    // still reading earlier ones.
    void feed(const std::vector<float>& samples) {
        if (fifo_ < 0) fifo_ = ::open(fifo().c_str(), O_WRONLY);
        if (fifo_ < 0) throw std::runtime_error("cannot open " + fifo().string());
        const char* at = reinterpret_cast<const char*>(samples.data());
        std::size_t left = samples.size() * sizeof(float);
        while (left > 0) {
            const ssize_t written = ::write(fifo_, at, left);
            if (written <= 0) throw std::runtime_error("the microphone's FIFO took no more audio");
            at += written;
            left -= static_cast<std::size_t>(written);
        }
    }

    // Removes the microphone: unloads its module, as unplugging a device does.
    int unplug() {
        if (fifo_ >= 0) ::close(fifo_);
        fifo_ = -1;
        return pactl("unload-module module-pipe-source");
    }

    int channels() const { return channels_; }

private:
    void launch() {
        // Running as root only draws a warning; -n loads nothing but what is named here.
        const std::string command =
            "pulseaudio -n --daemonize=yes --exit-idle-time=-1 --log-target=file:" + (folder_ / "log").string() +
            " --load='module-native-protocol-unix auth-anonymous=1'" +
            " --load='module-pipe-source source_name=mic file=" + fifo().string() +
            " format=float32le rate=" + std::to_string(rate_) + " channels=" + std::to_string(channels_) + "'";
        if (std::system(command.c_str()) != 0 || pactl("set-default-source mic") != 0) {
            std::string log;
            std::ifstream in(folder_ / "log");
            std::getline(in, log, '\0');
            stop();
            throw std::runtime_error(
                "Could not start a PulseAudio server for the test (are the pulseaudio and pulseaudio-utils "
                "packages installed?).\n" +
                command + "\n" + log);
        }
    }

    static int& count() {
        static int value = 0;
        return value;
    }

    // Never to pid 0, which would be this test's own process group.
    void signal(int number) const {
        if (const pid_t pid = this->pid(); pid > 0) ::kill(pid, number);
    }

    pid_t pid() const {
        std::ifstream in(folder_ / "pulse" / "pid");
        pid_t pid = 0;
        return in >> pid && pid > 0 ? pid : 0;
    }

    void stop() {
        const pid_t pid = this->pid();
        if (pid <= 0) return;
        // Nothing of the server is worth keeping, and a clean exit takes a second.
        ::kill(pid, SIGKILL);
        // The daemon is not our child, so it is gone once it is no longer running (a zombie
        // waiting for init counts as gone).
        for (int i = 0; i < 400; ++i) {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string pidField, name, state;
            if (!(stat >> pidField >> name >> state) || state == "Z") break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The number may soon belong to another process.
        std::error_code error;
        std::filesystem::remove(folder_ / "pulse" / "pid", error);
    }

    std::filesystem::path folder_;
    int rate_;
    int channels_;
    int fifo_ = -1;
};

// How long `call` takes on a thread of its own. One still running after five seconds is
// released by ending the server it waits on, so that a hang fails the test instead of hanging it.
template <typename Call>
std::chrono::milliseconds timeOf(Call call, PulseServer& server) {
    const auto begin = std::chrono::steady_clock::now();
    std::promise<void> returned;
    std::thread caller([&] {
        call();
        returned.set_value();
    });
    const std::chrono::milliseconds limit(5000);
    const bool inTime = returned.get_future().wait_for(limit) == std::future_status::ready;
    const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    if (!inTime) server.crash();
    caller.join();
    return inTime ? taken : limit;
}

}  // namespace ovrin::test
