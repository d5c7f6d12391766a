// A dictation's text put into a real GTK field by the program's own text inserter: AT-SPI reads,
// the X11 clipboard lent for the paste, XTest's Control+V, and the correction watch, on a desktop
// of the test's own with another program owning the clipboard.
#include "platform/atspi/FixtureProcess.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"
#include "support/GtkClipboardClient.h"
#include "support/QtEventLoop.h"

#include "core/async/Spawn.h"
#include "core/log/RecordingLog.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/AtspiReader.h"
#include "platform/clipboard/X11Clipboard.h"
#include "platform/dictation/LiveDictationDependencies.h"

#include <QGuiApplication>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using test::FixtureProcess;
using test::spinEventLoopUntil;

// The user touched nothing while the dictation ran.
const auto noInput = [] { return false; };

// Sets up one private desktop session and accessibility bus for the whole test program. gtest runs
// SetUp once before the first test and TearDown once after the last, and the tests reach both
// objects through the static pointers.
class Desktop : public ::testing::Environment {
public:
    // Null until gtest runs the environment's SetUp, so only fixture SetUp methods and test bodies
    // may read it.
    static inline test::DesktopSession* session = nullptr;
    static inline test::AccessibilityBus* accessibilityBus = nullptr;
    void SetUp() override {
        // The session comes first because the bus launcher's log is written into the session's
        // folder.
        session = new test::DesktopSession();
        // The clipboard is served by Qt's X11 integration, as in the application.
        // Kept until the process ends: a lease's restore may still wait on one of its timers
        // when the last test ends, and ends with it.
        test::makeGuiApplication().release();
        // release() hands the bus to the static pointer, and TearDown deletes it.
        accessibilityBus = test::startAnsweringAccessibilityBus(session->folder() / "bus-launcher.log").release();
    }
    void TearDown() override {
        // Deletes in the reverse of the order SetUp created them: the bus first, then the session
        // whose folder holds its log.
        delete accessibilityBus;
        delete session;
    }
};
// Registers the environment during static initialisation, before any test runs; gtest takes
// ownership of the Desktop object.
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

// Turns a JSON command into the single line the fixture process reads. dump() with no indent gives
// one line, e.g. {"do":"focus","field":"entry"}.
std::string order(const nlohmann::json& fields) { return fields.dump(); }

// Runs a shell command; every caller treats a result of 0 as success.
const auto run = test::runWhileLoopTurns;

// Each test gets a fresh clipboard owner, a fresh GTK fields process and a fresh live inserter,
// all on the one shared Desktop.
class LiveInsertion : public ::testing::Test {
protected:
    void SetUp() override {
        const auto folder = Desktop::session->folder();
        // Another program owns the clipboard before the inserter exists, so each test's paste has
        // to borrow it from a foreign owner.
        clipboardOwner = std::make_unique<test::GtkClipboardClient>(folder);
        fields =
            std::make_unique<FixtureProcess>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK_FIELDS_FIXTURE},
                                             FixtureProcess::Environment{}, folder / "gtk.log");
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(fields->waitForLine("ready"));
        shortcuts = platform::liveShortcutMonitor(executor, log);
        clipboard = std::make_shared<platform::X11Clipboard>();
        // The inserter shares the shortcut monitor and the clipboard built just above, so both
        // must exist before this line.
        insertion = platform::liveTextInsertion(executor, shortcuts, clipboard, log);
        // Every term the correction watch reports is appended here, so a test can wait for learned
        // to fill.
        insertion->onCorrection = [this](const std::string& term) { learned.push_back(term); };
    }

    void TearDown() override {
        insertion->cancelLearning();
        // A cancelled correction watch ends on a later turn, when the read it waits for returns;
        // it keeps the inserter until then.
        std::weak_ptr<TextInsertion> ended = insertion;
        // The fixture drops its reference, and the weak pointer shows when the watch lets go of
        // its own. The loop turns for up to 5 s so that happens while the executor still exists.
        insertion.reset();
        spinEventLoopUntil([&] { return ended.expired(); }, 5s);
    }

    template <typename T>
    T await(async::Task<T> task, std::chrono::milliseconds limit = 10s) {
        auto handle = async::spawn(executor, std::move(task));
        if (!spinEventLoopUntil([&] { return handle.isDone(); }, limit))
            throw std::runtime_error("the task did not end");
        return handle.get();
    }

    // The GTK field `name` focused, holding `text` with the caret at `caret` (characters).
    void focus(const std::string& name, const std::string& text, int caret) {
        ASSERT_TRUE(fields->command(order({{"do", "focus"}, {"field", name}})));
        ASSERT_TRUE(fields->command(order({{"do", "text"}, {"field", name}, {"text", text}})));
        ASSERT_TRUE(fields->command(order({{"do", "select"}, {"field", name}, {"start", caret}, {"end", caret}})));
    }

    // Captures once the field shows `text` (the application joins the bus and takes focus in
    // its own time).
    std::optional<TextInsertionTarget> captureShowing(const std::string& text) {
        // Allows 20 s for the text to show on the bus. Capture is asked only after that, so it
        // sees this field and not an earlier focus; the result is nullopt if the text never shows.
        if (!fieldBecomes([&](const auto& field) { return field.text == text; }, 20s)) return std::nullopt;
        return await(insertion->capture());
    }

    // Uses a fresh AtspiReader each call and asks for the focused field of the fixture's process
    // by pid.
    std::optional<AccessibilityReading::FocusedField> readField() {
        platform::AtspiReader reader;
        return await(reader.focusedField(fields->pid()));
    }

    std::optional<std::string> fieldText() {
        auto field = readField();
        // A missing field and a field whose text could not be read both come out as nullopt.
        return field ? field->text : std::nullopt;
    }

    // Reads the field until `wanted` holds of it; the event loop turns in between.
    template <typename Wanted>
    bool fieldBecomes(Wanted wanted, std::chrono::milliseconds limit) {
        // Polls about every 50 ms plus the time of each read. Each readField waits up to 10 s
        // through await, so the loop can run one read past the deadline.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto field = readField();
            if (field && wanted(*field)) return true;
            // A predicate that is never true makes this a plain 50 ms wait that still turns the
            // event loop.
            spinEventLoopUntil([] { return false; }, 50ms);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the inserter, clipboard and log all go before
    // this executor.
    platform::QtExecutor executor;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::unique_ptr<test::GtkClipboardClient> clipboardOwner;
    std::unique_ptr<FixtureProcess> fields;
    std::shared_ptr<ShortcutMonitor> shortcuts;
    std::shared_ptr<platform::X11Clipboard> clipboard;
    std::shared_ptr<TextInsertion> insertion;
    std::vector<std::string> learned;
};

TEST_F(LiveInsertion, TheTextLandsAtTheCaretTheClipboardComesBackAndACorrectionIsLearned) {
    // The explicit lengths 33 and 12 keep the embedded zero bytes, which a plain literal would cut
    // off. The lease must give back every byte of each type.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR-not-really-an-image", 33);
    const std::string custom("custom\0bytes", 12);
    // The owner offers text, a binary type and a custom type, so the test checks that more than
    // text is restored.
    ASSERT_TRUE(clipboardOwner->offer(
        {{"UTF8_STRING", "the user's own words"}, {"image/png", png}, {"application/x-ovrin-test", custom}}));
    // Activates the fields window with --sync, so it has input focus before any field is focused
    // or typed into.
    ASSERT_TRUE(run("xdotool search --sync --name 'Ovrin GTK fields' windowactivate --sync") == 0);
    focus("entry", "Hi Ana, ", 8);
    const auto target = captureShowing("Hi Ana, ");
    ASSERT_TRUE(target) << "nothing captured";
    ASSERT_TRUE(target->field);
    // An empty selection at character 8, after the eight characters of "Hi Ana, ".
    EXPECT_EQ(target->selection, (TextInsertionTarget::Range{8, 0}));

    // noInput tells the inserter the user touched nothing. A result of nullopt means there is no
    // message for the user.
    EXPECT_EQ(await(insertion->insert("meet Jon at noon.", target, noInput, {})), std::nullopt);
    EXPECT_TRUE(fieldBecomes([](const auto& field) { return field.text == "Hi Ana, meet Jon at noon."; }, 5s))
        << fieldText().value_or("(unreadable)");

    // Once the field has fetched the text, the lease gives the clipboard back whole.
    const auto deadline = std::chrono::steady_clock::now() + 6s;
    std::optional<test::ClipboardRead> back;
    while (std::chrono::steady_clock::now() < deadline) {
        back = clipboardOwner->read();
        if (back && back->bytesOf("image/png")) break;
        spinEventLoopUntil([] { return false; }, 100ms);
    }
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytesOf("UTF8_STRING"), "the user's own words");
    EXPECT_EQ(back->bytesOf("image/png"), png);
    EXPECT_EQ(back->bytesOf("application/x-ovrin-test"), custom);

    // The user selects the misheard name and types it right.
    ASSERT_TRUE(fields->command(order({{"do", "select"}, {"field", "entry"}, {"start", 13}, {"end", 16}})));
    // The selection 13..16 is "Jon" in "Hi Ana, meet Jon at noon.", and xdotool types the
    // replacement with 80 ms between keys.
    ASSERT_EQ(run("xdotool type --delay 80 John"), 0);
    // Allows up to 8 s for onCorrection to push the learned term.
    EXPECT_TRUE(spinEventLoopUntil([&] { return !learned.empty(); }, 8s));
    EXPECT_EQ(learned, std::vector<std::string>{"John"});
}

TEST_F(LiveInsertion, FocusMovedToAnotherFieldTypesNothing) {
    ASSERT_TRUE(run("xdotool search --sync --name 'Ovrin GTK fields' windowactivate --sync") == 0);
    focus("entry", "keep me", 7);
    const auto target = captureShowing("keep me");
    ASSERT_TRUE(target);
    // Moving the focus to the text view after capture makes the captured target stale.
    focus("view", "and me", 6);
    ASSERT_TRUE(fieldBecomes([](const auto& field) { return field.text == "and me"; }, 5s));

    // The inserter types nothing and returns the message for the user instead.
    EXPECT_EQ(await(insertion->insert("stray words", target, noInput, {})),
              "The destination changed while you dictated. Your result is ready to copy.");
    // Waits half a second for any stray paste to show before checking that the second field is
    // unchanged.
    spinEventLoopUntil([] { return false; }, 500ms);
    EXPECT_EQ(fieldText(), "and me");
}

TEST_F(LiveInsertion, APasswordFieldIsNeverADestination) {
    ASSERT_TRUE(run("xdotool search --sync --name 'Ovrin GTK fields' windowactivate --sync") == 0);
    ASSERT_TRUE(fields->command(order({{"do", "focus"}, {"field", "password"}})));
    // Waits until the reader marks the focused field as secure. Only then does capture's nullopt
    // say the field was refused, not merely unseen.
    ASSERT_TRUE(fieldBecomes([](const auto& field) { return field.secure; }, 20s));
    EXPECT_EQ(await(insertion->capture()), std::nullopt);
}

// One row of the TextLands table: the toolkit fixture and its field, the text before, the
// selection start..end in characters (equal for a bare caret), the dictated text, and the field's
// expected text after.
struct Landing {
    const char* name;
    std::string toolkit;  // "gtk" or "qt"
    std::string field;
    std::string before;
    int start;
    int end;
    std::string inserted;
    std::string after;
};
// Makes gtest print a row by its name only.
void PrintTo(const Landing& row, std::ostream* out) { *out << row.name; }

class TextLands : public LiveInsertion, public ::testing::WithParamInterface<Landing> {};

TEST_P(TextLands, AtTheCaretOrOverTheSelection) {
    const auto& row = GetParam();
    std::unique_ptr<FixtureProcess> qt;
    FixtureProcess* application = fields.get();
    // A Qt row starts a second fixture beside the GTK one from SetUp, and the test then works on
    // the Qt window.
    if (row.toolkit == "qt") {
        qt = std::make_unique<FixtureProcess>(
            std::vector<std::string>{OVRIN_QT_FIELDS_FIXTURE},
            FixtureProcess::Environment{{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}},
            Desktop::session->folder() / "qt.log");
        ASSERT_TRUE(qt->waitForLine("ready"));
        application = qt.get();
    }
    // The title picks which window xdotool activates.
    const std::string title = row.toolkit == "qt" ? "Ovrin Qt fields" : "Ovrin GTK fields";
    ASSERT_EQ(run("xdotool search --sync --name '" + title + "' windowactivate --sync"), 0);
    ASSERT_TRUE(application->command(order({{"do", "focus"}, {"field", row.field}})));
    ASSERT_TRUE(application->command(order({{"do", "text"}, {"field", row.field}, {"text", row.before}})));
    ASSERT_TRUE(
        application->command(order({{"do", "select"}, {"field", row.field}, {"start", row.start}, {"end", row.end}})));

    platform::AtspiReader reader;
    std::string lastRead = "(nothing)";
    // Like fieldBecomes, but on the chosen application's pid. It keeps the last text read so an
    // assertion failure can show it.
    const auto showing = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (int round = 1; std::chrono::steady_clock::now() < deadline; ++round) {
            auto field = await(reader.focusedField(application->pid()));
            if (field && field->text == text) return true;
            lastRead = field ? field->text.value_or("(unreadable text)") : "(no field)";
            // A window that came up while the machine was busy may not have been given the
            // focus it asked for: ask again now and then.
            if (round % 40 == 0) {
                // The results are ignored here; a failed retry only means the next rounds keep
                // polling.
                run("xdotool search --sync --name '" + title + "' windowactivate --sync");
                application->command(order({{"do", "focus"}, {"field", row.field}}));
            }
            spinEventLoopUntil([] { return false; }, 50ms);
        }
        return false;
    };
    ASSERT_TRUE(showing(row.before)) << "last read: " << lastRead;
    // Captured only after the field shows row.before, so the target holds this row's selection.
    const auto target = await(insertion->capture());
    ASSERT_TRUE(target && target->field);
    EXPECT_EQ(await(insertion->insert(row.inserted, target, noInput, {})), std::nullopt);
    EXPECT_TRUE(showing(row.after)) << "last read: " << lastRead;
}

// In QtLineEditSelection, characters 5..7 of "café au lait" are "au", with é counted as one
// character. The last two rows expect a space to be added after the existing text, and the first
// letter lowered after a comma but kept after a full stop.
INSTANTIATE_TEST_SUITE_P(
    LiveInsertion, TextLands,
    ::testing::Values(Landing{"GtkEntryCaret", "gtk", "entry", "Hi Ana, ", 8, 8, "meet Jon.", "Hi Ana, meet Jon."},
                      Landing{"GtkTextViewSelection", "gtk", "view", "say hello there", 4, 9, "goodbye",
                              "say goodbye there"},
                      Landing{"QtLineEditCaret", "qt", "first", "Hi Ana, ", 8, 8, "meet Jon.", "Hi Ana, meet Jon."},
                      Landing{"QtLineEditSelection", "qt", "second", "café au lait", 5, 7, "with", "café with lait"},
                      Landing{"GtkEntryAfterASentence", "gtk", "entry", "Alpha line one.", 15, 15, "Please send it.",
                              "Alpha line one. Please send it."},
                      Landing{"QtLineEditMidSentence", "qt", "first", "Hi Ana,", 7, 7, "Thanks for the notes.",
                              "Hi Ana, thanks for the notes."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveInsertion, ACopyMadeDuringTheLeaseWins) {
    ASSERT_TRUE(clipboardOwner->offer({{"UTF8_STRING", "before the dictation"}}));
    ASSERT_EQ(run("xdotool search --sync --name 'Ovrin GTK fields' windowactivate --sync"), 0);
    // An empty entry with the caret at 0.
    focus("entry", "", 0);
    const auto target = captureShowing("");
    ASSERT_TRUE(target);
    EXPECT_EQ(await(insertion->insert("dictated", target, noInput, {})), std::nullopt);
    ASSERT_TRUE(fieldBecomes([](const auto& field) { return field.text == "dictated"; }, 5s));

    // The user copies something while the lease still holds the clipboard.
    ASSERT_TRUE(clipboardOwner->offer({{"UTF8_STRING", "copied meanwhile"}}));
    // Waits 5.5 s so the lease has time to end and attempt its restore; the newer copy must still
    // be there.
    spinEventLoopUntil([] { return false; }, 5500ms);
    const auto now = clipboardOwner->read();
    ASSERT_TRUE(now);
    EXPECT_EQ(now->bytesOf("UTF8_STRING"), "copied meanwhile");
}

// Extra xterm command-line options for one terminal variant.
struct TerminalCase {
    const char* name;
    std::vector<std::string> options;
};
void PrintTo(const TerminalCase& row, std::ostream* out) { *out << row.name; }

class TerminalGetsTheText : public LiveInsertion, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalGetsTheText, ThroughTheKeysItPastesWith) {
    const auto folder = Desktop::session->folder();
    const auto received = folder / "terminal-line.txt";
    // The terminal runs a shell that reads one line and writes it, with no trailing newline, to
    // terminal-line.txt, where the test checks what arrived.
    std::vector<std::string> command{"xterm", "-title", "ovrin-terminal"};
    command.insert(command.end(), GetParam().options.begin(), GetParam().options.end());
    for (const std::string part : {"-e", "sh", "-c"}) command.push_back(part);
    command.push_back("read line; printf '%s' \"$line\" > " + received.string());
    test::ScopedProcess terminal(test::spawnProcess(command, folder / "xterm.log"));
    ASSERT_EQ(run("xdotool search --sync --name ovrin-terminal windowactivate --sync"), 0);
    platform::AtspiReader reader;
    std::optional<AccessibilityReading::FocusedField> field;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // Polls until the reader marks the focused field as a terminal, or 20 s pass.
    while (std::chrono::steady_clock::now() < deadline && !(field && field->terminal)) {
        field = await(reader.focusedField(terminal.pid()));
        spinEventLoopUntil([] { return false; }, 50ms);
    }
    ASSERT_TRUE(field && field->terminal);
    const auto target = await(insertion->capture());
    ASSERT_TRUE(target);
    EXPECT_EQ(await(insertion->insert("echo from the terminal", target, noInput, {})), std::nullopt);
    // Gives the paste half a second to arrive before Return ends the shell's read.
    spinEventLoopUntil([] { return false; }, 500ms);
    ASSERT_EQ(run("xdotool key Return"), 0);
    std::string line;
    // Polls for up to 5 s. getline succeeds on text without a final newline and fails while the
    // file is missing or empty.
    spinEventLoopUntil(
        [&] {
            std::ifstream in(received);
            return static_cast<bool>(std::getline(in, line));
        },
        5s);
    EXPECT_EQ(line, "echo from the terminal");
}

INSTANTIATE_TEST_SUITE_P(
    LiveInsertion, TerminalGetsTheText,
    ::testing::Values(
        // Stock xterm, as Debian ships it: Shift+Insert pastes PRIMARY; Control+Shift+V would be a literal ^V.
        TerminalCase{"StockXterm", {}},
        // Told it is another terminal, whose class says it pastes the clipboard on Control+Shift+V.
        TerminalCase{"ATerminalPastingTheClipboard",
                     {"-name", "xfce4-terminal", "-class", "Xfce4-terminal", "-xrm",
                      "Xfce4-terminal*VT100.translations: #override Ctrl Shift <Key>V: insert-selection(CLIPBOARD)"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ovrin
