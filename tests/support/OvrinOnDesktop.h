#pragma once

// The real ovrin program on a desktop of the caller's own, as a user has it: a sound server whose
// microphone the caller feeds, an X server with a window manager and a tray, the session and
// accessibility buses, a GTK window with text fields to dictate into, and another program
// holding the clipboard. The dictation key is held through XTest from the caller's own client.
#include "platform/atspi/FixtureProcess.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopSession.h"
#include "support/GtkClipboardClient.h"
#include "support/PulseServer.h"
#include "support/QtEventLoop.h"
#include "support/SpeechSamples.h"

#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ovrin::test {

inline int runCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string trimmedLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit,
               std::chrono::milliseconds step = std::chrono::milliseconds(50)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The sound server, the desktop and the tray: the sound server first, since it gives the
// session its runtime and home folders.
class DictationDesktop {
public:
    static constexpr int microphoneRate = 16000;

    DictationDesktop() {
        sound = std::make_unique<PulseServer>(microphoneRate, 1);
        // Somewhere for the dictation sounds to go, as every desktop has.
        if (sound->pactl("load-module module-null-sink sink_name=speakers") != 0)
            throw std::runtime_error("no null sink for the sounds");
        session = std::make_unique<DesktopSession>();
        // The registry is asked over Qt's D-Bus, which wants an application object.
        ensureCoreApplication();
        accessibilityBus = startAnsweringAccessibilityBus(session->folder() / "bus-launcher.log");
        tray = spawnProcess({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                             "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"},
                            session->folder() / "trayer.log");
    }
    ~DictationDesktop() {
        endProcess(tray);
        accessibilityBus.reset();
        session.reset();
        sound.reset();
    }

    std::unique_ptr<PulseServer> sound;
    std::unique_ptr<DesktopSession> session;
    std::unique_ptr<AccessibilityBus> accessibilityBus;
    pid_t tray = 0;
};

// What the user copied before each dictation: an image, which no dictation could be taken for.
inline const std::string userImage = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "a picture the user copied";

// "Go forward ten meters", then a pause, as the microphone hears it.
inline std::vector<std::int16_t> goForwardSpeech() {
    return readRaw(pocketsphinxTestData / "goforward.raw") + silence(0.4);
}

// The program, the GTK fields and the clipboard's owner, in `folder`. `program` is the build's
// own (no account configured) unless the caller installed a copy beside data of its own. Ends the
// program when it goes.
class OvrinOnDesktop {
public:
    OvrinOnDesktop(DictationDesktop& desktop, std::filesystem::path folder,
                   std::filesystem::path program = OVRIN_BINARY)
        : desktop_(desktop), folder_(std::move(folder)), programFile_(std::move(program)) {
        std::filesystem::create_directories(folder_ / "config" / "ovrin");
        // Right Alt, which X11 sees; no language model on this machine, so no cleanup to wait for.
        std::ofstream(folder_ / "config" / "ovrin" / "settings.json")
            << R"({"shortcut": "rightOption", "localCleanupEnabled": false, "cleanupModelURL": ""})";
        clipboardOwner = std::make_unique<GtkClipboardClient>(folder_);
        fields =
            std::make_unique<FixtureProcess>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK_FIELDS_FIXTURE},
                                             FixtureProcess::Environment{}, folder_ / "gtk.log");
        if (!fields->waitForLine("ready")) throw std::runtime_error("the GTK fields did not come up");

        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (folder_ / "state").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        startProgram();
    }

    // Starts the program and waits for its window.
    void startProgram() {
        program = spawnProcess({programFile_.string()}, folder_ / "ovrin.log");
        if (runCommand("timeout 30 xdotool search --sync --name '^Ovrin$' > /dev/null") != 0)
            throw std::runtime_error("the application's window never came up" + log());
    }

    // Asks the program to quit as the session does when it ends (SIGTERM); true when it ended
    // by itself, with status 0, within `limit`. It is killed otherwise.
    bool quitProgram(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        ::kill(program, SIGTERM);
        int status = -1;
        const bool ended = waitUntil([&] { return ::waitpid(program, &status, WNOHANG) == program; }, limit);
        if (!ended) endProcess(program);
        program = 0;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ~OvrinOnDesktop() {
        endProcess(program);
        runCommand("xdotool keyup Alt_R");
    }

    OvrinOnDesktop(const OvrinOnDesktop&) = delete;
    OvrinOnDesktop& operator=(const OvrinOnDesktop&) = delete;

    // What the program wrote: its diagnostic lines go to standard error without a journal.
    std::string log() const { return "\n--- ovrin's log:\n" + readFile(folder_ / "ovrin.log"); }

    static std::string order(const nlohmann::json& fields) { return fields.dump(); }

    // The GTK entry focused in its active window, holding `text` with the caret at its end.
    bool focusField(const std::string& text) {
        if (runCommand("xdotool search --sync --name '^Ovrin GTK fields$' windowactivate --sync") != 0) return false;
        const int end = static_cast<int>(text.size());
        if (!fields->command(order({{"do", "focus"}, {"field", "entry"}})) ||
            !fields->command(order({{"do", "text"}, {"field", "entry"}, {"text", text}})) ||
            !fields->command(order({{"do", "select"}, {"field", "entry"}, {"start", end}, {"end", end}})))
            return false;
        fieldsWindow = trimmedLine(commandOutput("xdotool search --name '^Ovrin GTK fields$' | head -1"));
        return waitUntil([&] { return activeWindow() == fieldsWindow; }, std::chrono::seconds(5));
    }

    // The clipboard's owner offers `userImage`, as if the user had just copied it.
    bool copyUserImage() { return clipboardOwner->offer({{"image/png", userImage}}); }

    // Waits for `userImage` to be on the clipboard (again).
    bool clipboardHoldsUserImage(std::chrono::milliseconds limit) {
        return waitUntil(
            [&] {
                const auto read = clipboardOwner->read();
                return read && read->bytesOf("image/png") == userImage;
            },
            limit, std::chrono::milliseconds(200));
    }

    static std::string activeWindow() { return trimmedLine(commandOutput("xdotool getactivewindow 2>/dev/null")); }

    std::string fieldText(const std::string& field = "entry") {
        const auto answer = fields->ask(order({{"do", "read"}, {"field", field}}));
        if (!answer || answer->empty()) return "(unreadable)";
        return nlohmann::json::parse(answer->back()).at("text").get<std::string>();
    }

    // Holds the dictation key, says `speech` at the pace a microphone delivers it, in buffers of
    // `buffer`, and lets go (after `beforeRelease`, when given). Returns the moment the key went
    // up; throws when the microphone never opened.
    std::chrono::steady_clock::time_point dictate(const std::vector<std::int16_t>& speech,
                                                  const std::function<void()>& beforeRelease = {},
                                                  std::chrono::milliseconds buffer = std::chrono::milliseconds(100)) {
        if (runCommand("xdotool keydown Alt_R") != 0) throw std::runtime_error("xdotool could not hold Right Alt");
        // The microphone opens a moment after the key; words said before then are not heard.
        if (!waitUntil([&] { return !desktop_.sound->pactlOutput("list short source-outputs").empty(); },
                       std::chrono::seconds(10))) {
            runCommand("xdotool keyup Alt_R");
            throw std::runtime_error("the microphone never opened" + log());
        }
        const auto piece = static_cast<std::size_t>(DictationDesktop::microphoneRate * buffer.count() / 1000);
        const auto begin = std::chrono::steady_clock::now();
        const auto due = [&](std::size_t sample) {
            return begin + std::chrono::microseconds(sample * 1'000'000 / DictationDesktop::microphoneRate);
        };
        for (std::size_t at = 0; at < speech.size(); at += piece) {
            std::this_thread::sleep_until(due(at));
            std::vector<float> samples;
            for (std::size_t i = at; i < std::min(at + piece, speech.size()); ++i)
                samples.push_back(static_cast<float>(speech[i]) / 32768.0f);
            desktop_.sound->feed(samples);
        }
        std::this_thread::sleep_until(due(speech.size()));
        if (beforeRelease) beforeRelease();
        const auto released = std::chrono::steady_clock::now();
        runCommand("xdotool keyup Alt_R");
        return released;
    }

    // The program's icon window inside the tray: small, unlike its main window and its leader.
    static std::string trayIcon() {
        std::istringstream tree(commandOutput("xwininfo -root -tree"));
        const std::regex iconLine(R"re((0x[0-9a-f]+) "Ovrin": \("ovrin" "ovrin"\)\s+(\d+)x(\d+))re");
        for (std::string line; std::getline(tree, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, iconLine)) continue;
            const int width = std::stoi(match[2]), height = std::stoi(match[3]);
            if (width > 4 && width <= 64 && height > 4 && height <= 64) return match[1];
        }
        return {};
    }

    const std::filesystem::path& folder() const { return folder_; }

    std::unique_ptr<GtkClipboardClient> clipboardOwner;
    std::unique_ptr<FixtureProcess> fields;
    pid_t program = 0;
    std::string fieldsWindow;

private:
    DictationDesktop& desktop_;
    std::filesystem::path folder_;
    std::filesystem::path programFile_;
};

}  // namespace ovrin::test
