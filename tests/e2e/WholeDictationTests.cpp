// Whole dictations as a user makes them: the real ovrin program running with no account, a GTK
// field with focus, the dictation key held through XTest from the test's own client, speech fed
// into the microphone of a sound server of the test's own, and the key let go.
#include "e2e/SharedDesktop.h"
#include "platform/x11/XcbConnection.h"
#include "support/BusyProcesses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using test::operator+;
using test::runCommand;
using test::waitUntil;

using test::Desktop;

class WholeDictation : public ::testing::Test {
protected:
    void SetUp() override {
        const auto folder =
            Desktop::desktop->session->folder() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ovrin = std::make_unique<test::OvrinOnDesktop>(*Desktop::desktop, folder);
        ASSERT_TRUE(ovrin->copyUserImage());
    }


    std::unique_ptr<test::OvrinOnDesktop> ovrin;
    const std::vector<std::int16_t> speech = test::goForwardSpeech();
};

TEST_F(WholeDictation, TheWordsLandAtTheCaretAndTheClipboardIsTheUsers) {
    ASSERT_TRUE(ovrin->focusField("Note: "));
    // Every change of the active window while the key is down, as the window manager records it.
    const auto activeLog = ovrin->folder() / "active-window.log";
    test::ScopedProcess spy(test::spawnProcess({"xprop", "-root", "-spy", "_NET_ACTIVE_WINDOW"}, activeLog));

    ovrin->dictate(speech);
    ASSERT_TRUE(waitUntil([&] { return ovrin->fieldText().find("ten meters") != std::string::npos; }, 20s))
        << "the field holds: " << ovrin->fieldText() << ovrin->log();
    const std::string text = ovrin->fieldText();
    EXPECT_EQ(text.rfind("Note: ", 0), 0u) << text;
    EXPECT_NE(text.find("forward ten meters"), std::string::npos) << text;

    EXPECT_TRUE(ovrin->clipboardHoldsUserImage(8s)) << "the clipboard did not get its image back";
    spy.end();
    std::ifstream log(activeLog);
    std::set<std::string> seen;
    for (std::string line; std::getline(log, line);)
        if (!line.empty()) seen.insert(line);
    EXPECT_EQ(seen.size(), 1u) << "the active window changed during the dictation";
}

// A laptop compiling in the background (four processes as busy as they can be, on two cores)
// with a microphone that delivers 20 ms buffers, the period PipeWire gives a recording stream.
TEST_F(WholeDictation, OnABusyMachineWithTwentyMillisecondBuffersTheWholeDictationLands) {
    ASSERT_TRUE(ovrin->focusField(""));
    const auto longer = speech + test::readRaw(test::pocketsphinxTestData / "something.raw") + test::silence(0.3);
    test::BusyProcesses busy(4);
    ovrin->dictate(longer, {}, 20ms);
    ASSERT_TRUE(waitUntil([&] { return ovrin->fieldText().find("something") != std::string::npos; }, 60s))
        << "the field holds: " << ovrin->fieldText() << ovrin->log();
    EXPECT_NE(ovrin->fieldText().find("forward ten meters"), std::string::npos) << ovrin->fieldText();
}

// Quitting in the second after a paste, while the paste still holds the clipboard, as logging out
// does: the user's text is given back first, so the desktop's clipboard manager (Xfce's clipman
// here, which keeps the text last copied and offers it again once its owner is gone) has it, not
// the dictation, when the program has ended.
TEST_F(WholeDictation, QuittingRightAfterAPasteLeavesTheUsersTextWithTheClipboardManager) {
    test::ScopedProcess clipman(test::spawnProcess({"xfce4-clipman"}, ovrin->folder() / "clipman.log"));
    const auto managerRuns = [] {
        const auto x = platform::connectToX();
        if (!x) return false;
        const auto owner = platform::selectionOwner(x->get(), platform::internAtom(x->get(), "CLIPBOARD_MANAGER"));
        return owner && *owner != XCB_WINDOW_NONE;
    };
    ASSERT_TRUE(waitUntil(managerRuns, 20s)) << "clipman never started";
    const std::string usersText = "the address the user copied";
    ASSERT_TRUE(ovrin->clipboardOwner->offer({{"UTF8_STRING", usersText}}));
    const auto heldText = [&] {
        const auto read = ovrin->clipboardOwner->read();
        return read ? read->bytesOf("UTF8_STRING").value_or("(no text)") : "(nothing)";
    };
    const auto holds = [&](const std::string& text) { return heldText() == text; };
    // Clipman reads what is copied a moment after it is.
    std::this_thread::sleep_for(1s);

    ASSERT_TRUE(ovrin->focusField(""));
    ovrin->dictate(speech);
    ASSERT_TRUE(waitUntil([&] { return ovrin->fieldText().find("ten meters") != std::string::npos; }, 20s))
        << "the field holds: " << ovrin->fieldText() << ovrin->log();
    ASSERT_TRUE(ovrin->quitProgram()) << "the program did not quit on SIGTERM" << ovrin->log();

    EXPECT_TRUE(waitUntil([&] { return holds(usersText); }, 10s, 200ms))
        << "the user's text did not outlive the program; the clipboard holds: " << heldText() << ovrin->log();
}

// Another application taking focus while the key is held abandons the dictation; another window
// of the same application does not, and the text must then go nowhere.
TEST_F(WholeDictation, FocusMovedToAnotherWindowBeforeReleaseTypesNothingAndTheResultCanBeCopied) {
    ASSERT_TRUE(ovrin->focusField("Untouched "));
    ovrin->dictate(speech, [&] {
        EXPECT_TRUE(ovrin->fields->command(test::OvrinOnDesktop::order({{"do", "focus"}, {"field", "note"}})));
        EXPECT_TRUE(waitUntil([&] { return test::OvrinOnDesktop::activeWindow() != ovrin->fieldsWindow; }, 5s))
            << "the other window never came up";
    });
    // The recovery message comes up in place of the paste, offering the result.
    ASSERT_EQ(runCommand("timeout 20 xdotool search --sync --onlyvisible --name '^Dictation needs attention$' "
                         "> /dev/null"),
              0)
        << "no recovery overlay" << ovrin->log();
    EXPECT_EQ(ovrin->fieldText(), "Untouched ");
    EXPECT_EQ(ovrin->fieldText("note"), "");
    EXPECT_TRUE(ovrin->clipboardHoldsUserImage(1s)) << "nothing may touch the clipboard when nothing is typed";

    // "Copy last result" from the tray item's menu: the menu opens under the pointer on the
    // tray's icon, and the keyboard walks past "Open Ovrin" to it.
    const auto icon = test::OvrinOnDesktop::trayIcon();
    ASSERT_FALSE(icon.empty()) << "the tray item is not in the tray" << ovrin->log();
    ASSERT_EQ(runCommand("xdotool mousemove --window " + icon + " 8 8 click 1"), 0);
    std::this_thread::sleep_for(500ms);
    ASSERT_EQ(runCommand("xdotool key --delay 100 Down Down Return"), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto read = ovrin->clipboardOwner->read();
            const auto copied = read ? read->bytesOf("UTF8_STRING") : std::nullopt;
            return copied && copied->find("forward ten meters") != std::string::npos;
        },
        5s, 200ms))
        << "the result did not reach the clipboard" << ovrin->log();
    EXPECT_EQ(ovrin->fieldText(), "Untouched ");
}

}  // namespace
}  // namespace ovrin

namespace ovrin {
namespace {

TEST_F(WholeDictation, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    ASSERT_TRUE(ovrin->focusField("elsewhere"));
    const pid_t second = test::spawnProcess({OVRIN_BINARY}, ovrin->folder() / "second.log");
    int status = -1;
    ASSERT_TRUE(waitUntil([&] { return ::waitpid(second, &status, WNOHANG) == second; }, 10s))
        << "the second copy kept running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto activeName = [] {
        return test::trimmedLine(test::commandOutput("xdotool getactivewindow getwindowname 2>/dev/null"));
    };
    EXPECT_TRUE(waitUntil([&] { return activeName() == "Ovrin"; }, 5s))
        << "the running copy's window did not come forward";
    EXPECT_EQ(::kill(ovrin->program, 0), 0) << "the first copy is gone";
}

}  // namespace
}  // namespace ovrin
