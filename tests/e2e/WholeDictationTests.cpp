// Whole dictations as a user makes them: the real ovrin program running with no account, a GTK
// field with focus, the dictation key held through XTest from the test's own client, speech fed
// into the microphone of a sound server of the test's own, and the key let go.
#include "platform/atspi/FixtureProcess.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopSession.h"
#include "support/GtkClipboardClient.h"
#include "support/PulseServer.h"
#include "support/QtEventLoop.h"
#include "support/SpeechSamples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using test::FixtureProcess;
using test::operator+;

constexpr int microphoneRate = 16000;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

template <typename Done>
bool waitUntil(Done done, std::chrono::milliseconds limit, std::chrono::milliseconds step = 50ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(step);
    }
    return true;
}

// The sound server, the desktop and the tray, once for the whole program: the sound server first,
// since it gives the session its runtime and home folders.
class Desktop : public ::testing::Environment {
public:
    static inline test::PulseServer* sound = nullptr;
    static inline test::DesktopSession* session = nullptr;
    static inline test::AccessibilityBus* accessibilityBus = nullptr;
    static inline pid_t tray = 0;

    void SetUp() override {
        sound = new test::PulseServer(microphoneRate, 1);
        // Somewhere for the dictation sounds to go, as every desktop has.
        if (sound->pactl("load-module module-null-sink sink_name=speakers") != 0)
            throw std::runtime_error("no null sink for the sounds");
        session = new test::DesktopSession();
        accessibilityBus = new test::AccessibilityBus(session->folder() / "bus-launcher.log");
        // The registry is asked over Qt's D-Bus, which wants an application object.
        test::ensureCoreApplication();
        if (!test::waitForAccessibilityRegistry())
            throw std::runtime_error("the accessibility registry did not answer");
        tray = test::spawnProcess({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
                                   "64", "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"},
                                  session->folder() / "trayer.log");
    }
    void TearDown() override {
        test::endProcess(tray);
        delete accessibilityBus;
        delete session;
        delete sound;
    }
};
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

std::string order(const nlohmann::json& fields) { return fields.dump(); }

class WholeDictation : public ::testing::Test {
protected:
    void SetUp() override {
        folder = Desktop::session->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(folder / "config" / "ovrin");
        // Right Alt, which X11 sees; no language model on this machine, so no cleanup to wait for.
        std::ofstream(folder / "config" / "ovrin" / "settings.json")
            << R"({"shortcut": "rightOption", "localCleanupEnabled": false, "cleanupModelURL": ""})";

        clipboardOwner = std::make_unique<test::GtkClipboardClient>(folder);
        fields =
            std::make_unique<FixtureProcess>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK_FIELDS_FIXTURE},
                                             FixtureProcess::Environment{}, folder / "gtk.log");
        ASSERT_TRUE(fields->waitForLine("ready"));

        ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ovrin = test::spawnProcess({OVRIN_BINARY}, folder / "ovrin.log");
        ASSERT_EQ(run("timeout 30 xdotool search --sync --name '^Ovrin$' > /dev/null"), 0)
            << "the application's window never came up" << programLog();
    }

    void TearDown() override {
        test::endProcess(ovrin);
        run("xdotool keyup Alt_R");
    }

    void focusField(const std::string& text) {
        ASSERT_EQ(run("xdotool search --sync --name '^Ovrin GTK fields$' windowactivate --sync"), 0);
        ASSERT_TRUE(fields->command(order({{"do", "focus"}, {"field", "entry"}})));
        ASSERT_TRUE(fields->command(order({{"do", "text"}, {"field", "entry"}, {"text", text}})));
        const int end = static_cast<int>(text.size());
        ASSERT_TRUE(fields->command(order({{"do", "select"}, {"field", "entry"}, {"start", end}, {"end", end}})));
        fieldsWindow = trimmed(test::commandOutput("xdotool search --name '^Ovrin GTK fields$' | head -1"));
        ASSERT_TRUE(waitUntil([&] { return activeWindow() == fieldsWindow; }, 5s)) << "the field never had focus";
    }

    // The program's icon window inside the tray: small, unlike its main window and its leader.
    static std::string trayIcon() {
        std::istringstream tree(test::commandOutput("xwininfo -root -tree"));
        const std::regex iconLine(R"re((0x[0-9a-f]+) "Ovrin": \("ovrin" "ovrin"\)\s+(\d+)x(\d+))re");
        for (std::string line; std::getline(tree, line);) {
            std::smatch match;
            if (!std::regex_search(line, match, iconLine)) continue;
            const int width = std::stoi(match[2]), height = std::stoi(match[3]);
            if (width > 4 && width <= 64 && height > 4 && height <= 64) return match[1];
        }
        return {};
    }

    // What the program wrote: its diagnostic lines go to standard error without a journal.
    std::string programLog() const { return "\n--- ovrin's log:\n" + test::readFile(folder / "ovrin.log"); }

    static std::string activeWindow() { return trimmed(test::commandOutput("xdotool getactivewindow 2>/dev/null")); }

    std::string fieldText(const std::string& field = "entry") {
        const auto answer = fields->ask(order({{"do", "read"}, {"field", field}}));
        if (!answer || answer->empty()) return "(unreadable)";
        return nlohmann::json::parse(answer->back()).at("text").get<std::string>();
    }

    // Holds the dictation key, says `speech` at the pace a microphone delivers it, and lets go
    // (after `beforeRelease`, when given). Returns the moment the key went up.
    std::chrono::steady_clock::time_point dictate(const std::vector<std::int16_t>& speech,
                                                  const std::function<void()>& beforeRelease = {}) {
        EXPECT_EQ(run("xdotool keydown Alt_R"), 0);
        // The microphone opens a moment after the key; words said before then are not heard.
        EXPECT_TRUE(waitUntil([] { return !Desktop::sound->pactlOutput("list short source-outputs").empty(); }, 10s))
            << "the microphone never opened";
        const std::size_t piece = microphoneRate / 10;
        const auto begin = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < speech.size(); at += piece) {
            std::this_thread::sleep_until(begin + std::chrono::milliseconds(at * 1000 / microphoneRate));
            std::vector<float> samples;
            for (std::size_t i = at; i < std::min(at + piece, speech.size()); ++i)
                samples.push_back(static_cast<float>(speech[i]) / 32768.0f);
            Desktop::sound->feed(samples);
        }
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(speech.size() * 1000 / microphoneRate));
        if (beforeRelease) beforeRelease();
        const auto released = std::chrono::steady_clock::now();
        EXPECT_EQ(run("xdotool keyup Alt_R"), 0);
        return released;
    }

    // Waits for the image the clipboard held before the dictation to be back on it.
    bool clipboardHoldsImage(const std::string& png, std::chrono::milliseconds limit) {
        return waitUntil(
            [&] {
                const auto read = clipboardOwner->read();
                return read && read->bytesOf("image/png") == png;
            },
            limit, 200ms);
    }

    std::filesystem::path folder;
    std::unique_ptr<test::GtkClipboardClient> clipboardOwner;
    std::unique_ptr<FixtureProcess> fields;
    pid_t ovrin = 0;
    std::string fieldsWindow;
    const std::vector<std::int16_t> speech =
        test::readRaw(test::pocketsphinxTestData / "goforward.raw") + test::silence(0.4);
    const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + "a picture the user copied";
};

TEST_F(WholeDictation, TheWordsLandAtTheCaretAndTheClipboardIsTheUsers) {
    ASSERT_TRUE(clipboardOwner->offer({{"image/png", png}}));
    focusField("Note: ");
    // Every change of the active window while the key is down, as the window manager records it.
    const auto activeLog = folder / "active-window.log";
    test::ScopedProcess spy(test::spawnProcess({"xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"}, activeLog));

    dictate(speech);
    ASSERT_TRUE(waitUntil([&] { return fieldText().find("ten meters") != std::string::npos; }, 20s))
        << "the field holds: " << fieldText() << programLog();
    const std::string text = fieldText();
    EXPECT_EQ(text.rfind("Note: ", 0), 0u) << text;
    EXPECT_NE(text.find("forward ten meters"), std::string::npos) << text;

    EXPECT_TRUE(clipboardHoldsImage(png, 8s)) << "the clipboard did not get its image back";
    spy.end();
    std::ifstream log(activeLog);
    std::set<std::string> seen;
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) seen.insert(line);
    EXPECT_EQ(seen.size(), 1u) << "the active window changed during the dictation";
}

// Another application taking focus while the key is held abandons the dictation; another window
// of the same application does not, and the text must then go nowhere.
TEST_F(WholeDictation, FocusMovedToAnotherWindowBeforeReleaseTypesNothingAndTheResultCanBeCopied) {
    ASSERT_TRUE(clipboardOwner->offer({{"image/png", png}}));
    focusField("Untouched ");
    dictate(speech, [&] {
        EXPECT_TRUE(fields->command(order({{"do", "focus"}, {"field", "note"}})));
        EXPECT_TRUE(waitUntil([&] { return activeWindow() != fieldsWindow; }, 5s)) << "the other window never came up";
    });
    // The recovery message comes up in place of the paste, offering the result.
    ASSERT_EQ(run("timeout 20 xdotool search --sync --onlyvisible --name '^Dictation needs attention$' > /dev/null"), 0)
        << "no recovery overlay" << programLog();
    EXPECT_EQ(fieldText(), "Untouched ");
    EXPECT_EQ(fieldText("note"), "");
    EXPECT_TRUE(clipboardHoldsImage(png, 1s)) << "nothing may touch the clipboard when nothing is typed";

    // "Copy last result" from the tray item's menu: the menu opens under the pointer on the
    // tray's icon, and the keyboard walks past "Open Ovrin" to it.
    const auto icon = trayIcon();
    ASSERT_FALSE(icon.empty()) << "the tray item is not in the tray" << programLog();
    ASSERT_EQ(run("xdotool mousemove --window " + icon + " 8 8 click 1"), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(run("xdotool key --delay 100 Down Down Return"), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto read = clipboardOwner->read();
            const auto copied = read ? read->bytesOf("UTF8_STRING") : std::nullopt;
            return copied && copied->find("forward ten meters") != std::string::npos;
        },
        5s, 200ms))
        << "the result did not reach the clipboard" << programLog();
    EXPECT_EQ(fieldText(), "Untouched ");
}

}  // namespace
}  // namespace ovrin
