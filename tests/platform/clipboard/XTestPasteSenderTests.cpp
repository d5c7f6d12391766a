// The paste keystroke on a desktop of the test's own: sent to the window of the target process
// (a GTK 3 program whose text field takes the clipboard's text), refused when another process
// is in front or the user keeps holding a modifier, and announced key by key.
#include "ClipboardDesktop.h"

#include "core/async/Spawn.h"
#include "core/shortcut/KeyCodes.h"
#include "core/shortcut/ShortcutMonitor.h"
#include "platform/async/QtExecutor.h"
#include "platform/clipboard/X11Clipboard.h"
#include "platform/session/DesktopSessionEvents.h"
#include "platform/x11/LinuxInputSource.h"
#include "platform/x11/X11RawInputSource.h"
#include "platform/x11/XTestPasteSender.h"
#include "support/GtkClipboardClient.h"

#include <QDBusConnection>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace ovrin::platform {
namespace {

using namespace std::chrono_literals;
using test::runWhileLoopTurns;
using test::spinEventLoopUntil;
using Outcome = PasteSending::Outcome;
using Clock = std::chrono::steady_clock;

constexpr int keyV = 47;
constexpr int keyInsert = 110;

// Builds the announcements expected for a chord: every key goes down in the order given, then
// comes up in reverse. For example, {leftControl, keyV} gives down leftControl, down keyV, up
// keyV, up leftControl.
std::vector<RawInput> transitions(const std::vector<int>& chord) {
    std::vector<RawInput> all;
    for (const auto code : chord) all.push_back({RawInput::Kind::keyDown, code});
    for (auto code = chord.rbegin(); code != chord.rend(); ++code) all.push_back({RawInput::Kind::keyUp, *code});
    return all;
}

// Each test gets a fresh executor, clipboard and sender on the shared clipboard desktop. The
// clipboard offers "pasted by ovrin", which is the text a GTK client's entry should end up with.
// Members are destroyed in reverse order, so sender_ goes before announced_, which its callback
// fills.
class PasteOnDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = test::ClipboardDesktop::session().folder();
        executor_ = std::make_unique<QtExecutor>();
        clipboard_ = std::make_unique<X11Clipboard>();
        sender_ = std::make_unique<XTestPasteSender>([this](const RawInput& input) { announced_.push_back(input); });
        // A fatal failure here stops SetUp, and the test body does not run, so no test runs
        // against a sender that cannot send or an empty clipboard.
        ASSERT_TRUE(sender_->canSend());
        ASSERT_TRUE(clipboard_->offerText("pasted by ovrin"));
    }

    // A GTK program with its window in front.
    std::unique_ptr<test::GtkClipboardClient>
    clientInFront(const std::optional<std::pair<std::string, std::string>>& wmclass = {}) {
        // The optional window class is handed to the client's window. The terminal cases use it to
        // look like a given terminal to the sender.
        auto client = std::make_unique<test::GtkClipboardClient>(folder_);
        const auto window = client->showWindow(wmclass);
        // The --sync flag makes xdotool wait until the window is active. The loop keeps turning
        // while it runs. Returning null with a nonfatal failure leaves it to the caller's
        // ASSERT_TRUE to stop the test.
        if (!window || runWhileLoopTurns("xdotool windowactivate --sync " + *window) != 0) {
            ADD_FAILURE() << "the client's window did not come forward";
            return nullptr;
        }
        return client;
    }

    // Lets `pid` end while the loop turns: a key it holds must be let go before the next test.
    static bool ended(pid_t pid) {
        // Polls waitpid without blocking while the loop turns, and gives up after 10 s. It is true
        // only once the child has been reaped.
        return spinEventLoopUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 10s);
    }

    Outcome paste(pid_t pid, std::optional<bool> terminal = std::nullopt) {
        // Leaves the window unset and passes no last look. The sender chooses the keys from the
        // terminal hint.
        return paste({.pid = pid, .window = std::nullopt, .keys = sender_->keysFor(terminal)}, nullptr);
    }
    Outcome paste(PasteDestination destination, PasteSending::LastLook lastLook) {
        // The send runs as a coroutine on the Qt executor, so the event loop must be spun for it
        // to progress. On timeout the result is notPossible, which no test expects, so that test's
        // check fails too.
        auto task = async::spawn(*executor_, sender_->sendPaste(destination, std::move(lastLook)));
        if (!spinEventLoopUntil([&] { return task.isDone(); }, 10s)) {
            ADD_FAILURE() << "sendPaste did not finish";
            return Outcome::notPossible;
        }
        return task.get();
    }

    std::filesystem::path folder_;
    std::unique_ptr<QtExecutor> executor_;
    std::unique_ptr<X11Clipboard> clipboard_;
    // Every key transition the sender reports, in order, for comparison with transitions().
    std::vector<RawInput> announced_;
    std::unique_ptr<XTestPasteSender> sender_;
};

TEST_F(PasteOnDesktop, ThePasteReachesTheTargetsWindowAndItsKeysAreAnnounced) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    EXPECT_EQ(paste(client->pid()), Outcome::sent);
    const auto entry = client->waitFor("entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["text"], "pasted by ovrin");
    // Exactly one read of the offer shows the paste fetched the clipboard once.
    EXPECT_EQ(clipboard_->offerReads(), 1u);
    EXPECT_EQ(announced_, transitions({keys::leftControl, keyV}));
    // The first key the client reports is the chord's first key, Control_L.
    const auto key = client->waitFor("key");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)["name"], "Control_L");
}

TEST_F(PasteOnDesktop, TerminalsGetTheKeysTheyPasteWith) {
    struct Case {
        const char* name;
        std::optional<std::pair<std::string, std::string>> wmclass;
        std::optional<bool> terminal;  // what the accessibility bus says
        std::vector<int> chord;
        const char* lastKey;  // as GTK names it
        bool control;
        // Holds the modifier state the client reports at lastKey. For the Shift+Insert cases,
        // shift keeps its default true and control is false.
        bool shift = true;
    };
    const Case cases[] = {
        {"a terminal known by its window class",
         std::pair<std::string, std::string>{"xfce4-terminal", "Xfce4-terminal"},
         std::nullopt,
         {keys::leftControl, keys::leftShift, keyV},
         "V",
         true},
        {"a text entry in a terminal's window (its find bar)",
         std::pair<std::string, std::string>{"xfce4-terminal", "Xfce4-terminal"},
         false,
         {keys::leftControl, keyV},
         "v",
         true,
         false},
        {"said to be one", std::nullopt, true, {keys::leftControl, keys::leftShift, keyV}, "V", true},
        {"xterm, which pastes PRIMARY",
         std::pair<std::string, std::string>{"xterm", "XTerm"},
         std::nullopt,
         {keys::leftShift, keyInsert},
         "Insert",
         false},
        {"urxvt, told it is a terminal",
         std::pair<std::string, std::string>{"urxvt", "URxvt"},
         true,
         {keys::leftShift, keyInsert},
         "Insert",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so earlier announcements are cleared before each case.
        announced_.clear();
        auto client = clientInFront(c.wmclass);
        ASSERT_TRUE(client);
        // keysFor gets only the hint. With the hint absent, its answer still differs between the
        // xfce4-terminal case and the xterm case. So it also depends on the window in front, whose
        // class clientInFront just set.
        EXPECT_EQ(sender_->keysFor(c.terminal) == PasteSending::Keys::shiftInsert, c.lastKey == std::string("Insert"));
        EXPECT_EQ(paste(client->pid(), c.terminal), Outcome::sent);
        EXPECT_EQ(announced_, transitions(c.chord));
        std::optional<nlohmann::json> key;
        // Skips the keys reported before the chord's last key. If waitFor stops returning reports
        // first, the loop ends with an empty key and the ASSERT fails.
        while ((key = client->waitFor("key")) && (*key)["name"] != c.lastKey) {}
        ASSERT_TRUE(key);
        EXPECT_EQ((*key)["control"], c.control);
        EXPECT_EQ((*key)["shift"], c.shift);
    }
}

TEST_F(PasteOnDesktop, AnotherProcessInFrontIsRefused) {
    auto target = clientInFront();
    // The second client's window is activated last, so the target's process is no longer in front
    // when the paste starts.
    auto other = clientInFront();
    ASSERT_TRUE(target && other);
    EXPECT_EQ(paste(target->pid()), Outcome::destinationChanged);
    // The predicate is never true, so this only lets 300 ms of late events arrive before checking
    // that nothing was typed.
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(announced_.empty());
    EXPECT_FALSE(other->hasReported("key"));
    EXPECT_FALSE(target->hasReported("key"));
}

TEST_F(PasteOnDesktop, AnotherWindowOfTheSameProcessIsRefused) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    // Captures the first window before a second window of the same process is brought forward. The
    // pid still matches afterwards, but the window no longer does.
    const auto captured = sender_->activeWindow();
    ASSERT_TRUE(captured);
    const auto second = client->showWindow();
    ASSERT_TRUE(second);
    ASSERT_EQ(runWhileLoopTurns("xdotool windowactivate --sync " + *second), 0);

    EXPECT_EQ(paste({.pid = client->pid(), .window = captured, .keys = PasteKeys::controlV}, nullptr),
              Outcome::destinationChanged);
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(announced_.empty());
    EXPECT_FALSE(client->hasReported("entry")) << "nothing typed into either window";

    // Brings the captured window back by its numeric id. The same destination that was refused is
    // then sent.
    ASSERT_EQ(runWhileLoopTurns("xdotool windowactivate --sync " + std::to_string(*captured)), 0);
    EXPECT_EQ(paste({.pid = client->pid(), .window = captured, .keys = PasteKeys::controlV}, nullptr), Outcome::sent);
    const auto entry = client->waitFor("entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["text"], "pasted by ovrin");
}

TEST_F(PasteOnDesktop, TheCallersLastLookCanRefuseAndIsAskedOnce) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    int looks = 0;
    // The last look is a coroutine that counts its calls and always refuses.
    const auto refuse = [&]() -> async::Task<bool> {
        ++looks;
        co_return false;
    };
    EXPECT_EQ(paste({.pid = client->pid(), .window = sender_->activeWindow(), .keys = PasteKeys::controlV}, refuse),
              Outcome::destinationChanged);
    // The callback ran exactly once, even though the paste was refused.
    EXPECT_EQ(looks, 1);
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_TRUE(announced_.empty());
    EXPECT_FALSE(client->hasReported("entry"));
}

TEST_F(PasteOnDesktop, AModifierHeldOnIsRefusedAfterHalfASecond) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    // xdotool presses Shift_L, sleeps 1 s, then releases it. Waiting for the client to report
    // Shift_L makes sure the key is down before the paste starts.
    const pid_t holding = test::spawnProcess({"xdotool", "keydown", "Shift_L", "sleep", "1", "keyup", "Shift_L"});
    const auto shift = client->waitFor("key");
    ASSERT_TRUE(shift);
    ASSERT_EQ((*shift)["name"], "Shift_L");

    const auto started = Clock::now();
    EXPECT_EQ(paste(client->pid()), Outcome::destinationChanged);
    // 450 ms rather than a full half second leaves room for timer slack in the wait before
    // refusing.
    EXPECT_GE(Clock::now() - started, 450ms);
    EXPECT_TRUE(announced_.empty());
    // Shift must be released before the next test, or it would modify that test's keys.
    EXPECT_TRUE(ended(holding));
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_FALSE(client->hasReported("entry"));
}

TEST_F(PasteOnDesktop, AModifierLetGoOfSoonDelaysThePaste) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    // Shift is let go after 0.2 s, which is inside the sender's wait, so the paste goes ahead once
    // the modifier is up.
    const pid_t holding = test::spawnProcess({"xdotool", "keydown", "Shift_L", "sleep", "0.2", "keyup", "Shift_L"});
    const auto shift = client->waitFor("key");
    ASSERT_TRUE(shift);
    ASSERT_EQ((*shift)["name"], "Shift_L");

    EXPECT_EQ(paste(client->pid()), Outcome::sent);
    const auto entry = client->waitFor("entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ((*entry)["text"], "pasted by ovrin");
    // Only Control and V are announced. The user's Shift is not part of the chord.
    EXPECT_EQ(announced_, transitions({keys::leftControl, keyV}));
    EXPECT_TRUE(ended(holding));
}

TEST_F(PasteOnDesktop, TheDictationKeysListenerDoesNotTakeThePasteForTyping) {
    auto client = clientInFront();
    ASSERT_TRUE(client);
    auto input =
        std::make_shared<LinuxInputSource>(std::make_unique<X11RawInputSource>(), nullptr, [] { return false; });
    // No logind here: a bus that is not connected.
    auto session = std::make_shared<DesktopSessionEvents>(QDBusConnection(QString()));
    // Keyboard access is always reported as allowed, so the monitor starts without the desktop
    // check.
    ShortcutMonitor monitor({executor_.get(), input, session, [] { return KeyboardAccess::allowed; }});
    int otherInput = 0;
    monitor.onOtherInput = [&] { ++otherInput; };
    monitor.setChoice(ShortcutChoice::rightOption);
    ASSERT_TRUE(monitor.start());
    // This replaces the fixture's sender, so announcements now go to the monitor instead of
    // announced_. The monitor can then recognise the keys as its own.
    sender_ = std::make_unique<XTestPasteSender>(
        [&](const RawInput& input) { monitor.announceOwnInput(input); });

    EXPECT_EQ(paste(client->pid()), Outcome::sent);
    ASSERT_TRUE(client->waitFor("entry"));
    spinEventLoopUntil([] { return false; }, 300ms);
    // None of the paste's key transitions were counted as input from elsewhere.
    EXPECT_EQ(otherInput, 0);

    // The same keys from another program are the user's.
    ASSERT_EQ(runWhileLoopTurns("xdotool key ctrl+v"), 0);
    // The same chord from xdotool is not announced, so the monitor counts it within 5 s.
    EXPECT_TRUE(spinEventLoopUntil([&] { return otherInput > 0; }, 5s));
}

}  // namespace
}  // namespace ovrin::platform
