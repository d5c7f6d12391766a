// The AT-SPI reader against real applications on a desktop of the test's own (Xvfb, openbox, a
// session bus and the accessibility bus): a GTK window, a Qt window and xterm, driven by the test.
#include "FixtureProcess.h"

#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/AtspiReader.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace ovrin::platform {
namespace {

using namespace std::chrono_literals;
using FocusedField = AccessibilityReading::FocusedField;
using Range = TextInsertionTarget::Range;
using test::FixtureProcess;

using test::setAccessibility;

// One desktop for the whole program, made when the first test needs it: Qt connects to the
// session bus once per process, and the tests without a desktop should not pay for one.
class Desktop : public ::testing::Environment {
public:
    static test::DesktopSession& session() {
        if (!session_) start();
        return *session_;
    }
    void TearDown() override {
        delete accessibilityBus_;
        accessibilityBus_ = nullptr;
        delete session_;
        session_ = nullptr;
    }

private:
    static void start() {
        session_ = new test::DesktopSession();
        // Accessibility is on before any application starts, as in a session where the user
        // turned it on.
        test::ensureCoreApplication();
        accessibilityBus_ = test::startAnsweringAccessibilityBus(session_->folder() / "bus-launcher.log").release();
    }

    static inline test::DesktopSession* session_ = nullptr;
    static inline test::AccessibilityBus* accessibilityBus_ = nullptr;
};
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

std::string order(const nlohmann::json& fields) { return fields.dump(-1, ' ', true); }

class LiveAtspi : public ::testing::Test {
protected:
    void SetUp() override {
        folder = Desktop::session().folder();
        executor = std::make_unique<QtExecutor>();
        reader = std::make_unique<AtspiReader>();
    }

    template <typename T>
    T await(async::Task<T> task, std::chrono::milliseconds limit = 10s) {
        auto handle = async::spawn(*executor, std::move(task));
        if (!test::spinEventLoopUntil([&] { return handle.isDone(); }, limit))
            throw std::runtime_error("the read did not end");
        return handle.get();
    }

    // Reads `pid`'s field until `wanted` holds of it (applications join the bus, and take
    // focus, in their own time), and returns the last read.
    template <typename Wanted>
    std::optional<FocusedField> fieldWhen(pid_t pid, Wanted wanted, std::chrono::milliseconds limit = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        std::optional<FocusedField> field;
        while (std::chrono::steady_clock::now() < deadline) {
            field = await(reader->focusedField(pid));
            if (field && wanted(*field)) break;
            test::spinEventLoopUntil([] { return false; }, 50ms);
        }
        return field;
    }

    std::unique_ptr<FixtureProcess> startGtk() {
        auto application =
            std::make_unique<FixtureProcess>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK_FIELDS_FIXTURE},
                                             FixtureProcess::Environment{}, folder / "gtk.log");
        if (!application->waitForLine("ready")) throw std::runtime_error("the GTK fixture did not start");
        activate("Ovrin GTK fields");
        return application;
    }

    std::unique_ptr<FixtureProcess> startGtk4() {
        auto application =
            std::make_unique<FixtureProcess>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK4_FIELDS_FIXTURE},
                                             FixtureProcess::Environment{}, folder / "gtk4.log");
        if (!application->waitForLine("ready")) throw std::runtime_error("the GTK 4 fixture did not start");
        activate("Ovrin GTK 4 fields");
        return application;
    }

    std::unique_ptr<FixtureProcess> start(const std::string& toolkit) {
        if (toolkit == "gtk") return startGtk();
        if (toolkit == "gtk4") return startGtk4();
        return startQt();
    }

    std::unique_ptr<FixtureProcess> startQt() {
        auto application = std::make_unique<FixtureProcess>(
            std::vector<std::string>{OVRIN_QT_FIELDS_FIXTURE},
            FixtureProcess::Environment{{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}},
            folder / "qt.log");
        if (!application->waitForLine("ready")) throw std::runtime_error("the Qt fixture did not start");
        activate("Ovrin Qt fields");
        return application;
    }

    // A toolkit marks a field focused only while its window is active, and a window manager on a
    // busy machine may not activate a new window by itself.
    static void activate(const std::string& title) {
        std::system(
            ("timeout 20 xdotool search --sync --name '" + title + "' windowactivate --sync > /dev/null 2>&1").c_str());
    }

    static bool showsText(const FocusedField& field, const std::string& text) { return field.text == text; }

    std::filesystem::path folder;
    std::unique_ptr<QtExecutor> executor;
    std::unique_ptr<AtspiReader> reader;
};

struct FieldCase {
    const char* name;
    // "gtk" or "qt"
    std::string toolkit;
    std::string field;
    std::string text;
    // Where the fixture puts the selection, in its toolkit's own offsets.
    int start;
    int end;
    Range expected;
};

void PrintTo(const FieldCase& c, std::ostream* out) { *out << c.name; }

class ReadsTheFocusedField : public LiveAtspi, public ::testing::WithParamInterface<FieldCase> {};

// An emoji before the caret is one code point to GTK and two UTF-16 units to Qt: the ranges
// must come out in UTF-16 units either way.
TEST_P(ReadsTheFocusedField, TextAndSelectionInUtf16Units) {
    const auto& c = GetParam();
    auto application = start(c.toolkit);
    ASSERT_TRUE(application->command(order({{"do", "text"}, {"field", c.field}, {"text", c.text}})));
    ASSERT_TRUE(application->command(order({{"do", "focus"}, {"field", c.field}})));
    ASSERT_TRUE(
        application->command(order({{"do", "select"}, {"field", c.field}, {"start", c.start}, {"end", c.end}})));

    const auto field = fieldWhen(application->pid(), [&](const FocusedField& read) {
        return showsText(read, c.text) && read.selection == c.expected;
    });
    ASSERT_TRUE(field.has_value());
    EXPECT_EQ(field->text, c.text);
    ASSERT_TRUE(field->selection.has_value());
    EXPECT_EQ(field->selection->location, c.expected.location);
    EXPECT_EQ(field->selection->length, c.expected.length);
    EXPECT_FALSE(field->secure);
    EXPECT_FALSE(field->terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Toolkits, ReadsTheFocusedField,
    ::testing::Values(
        // "a😀bc": GTK counts the emoji as one, so the caret after "b" is 3 there and 4 here.
        FieldCase{"GtkEntryCaretAfterEmoji", "gtk", "entry", "a\U0001F600bc", 3, 3, Range{4, 0}},
        FieldCase{"GtkEntrySelectionOverEmoji", "gtk", "entry", "a\U0001F600bc", 1, 3, Range{1, 3}},
        FieldCase{"GtkTextViewCaretOnSecondLine", "gtk", "view", "\U0001F389 one\ntwo", 7, 7, Range{8, 0}},
        FieldCase{"GtkTextViewSelectionOverEmoji", "gtk", "view", "\U0001F389 one\ntwo", 0, 2, Range{0, 3}},
        // GTK 4 marks only its windows showing: the search must still find its fields. (GTK 4.8's
        // entries show an empty text to the bus, so only its text view is read here.)
        FieldCase{"Gtk4TextViewSelectionOverEmoji", "gtk4", "view", "\U0001F389 one\ntwo", 0, 2, Range{0, 3}},
        // Qt already counts UTF-16 units: "x😀yz" has the caret after "y" at 4.
        FieldCase{"QtLineEditCaretAfterEmoji", "qt", "first", "x\U0001F600yz", 4, 4, Range{4, 0}},
        FieldCase{"QtLineEditSelectionOverEmoji", "qt", "first", "x\U0001F600yz", 1, 4, Range{1, 3}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LiveAtspi, APasswordEntryIsSecureAndItsTextIsNeverRead) {
    auto gtk = startGtk();
    ASSERT_TRUE(gtk->command(order({{"do", "text"}, {"field", "password"}, {"text", "hunter2"}})));
    ASSERT_TRUE(gtk->command(order({{"do", "focus"}, {"field", "password"}})));
    const auto field = fieldWhen(gtk->pid(), [](const FocusedField& read) { return read.secure; });
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->secure);
    EXPECT_FALSE(field->terminal);
    EXPECT_EQ(field->text, std::nullopt);
    EXPECT_EQ(field->selection, std::nullopt);
}

TEST_F(LiveAtspi, AGtk4PasswordEntryIsFoundAndIsSecure) {
    auto gtk4 = startGtk4();
    ASSERT_TRUE(gtk4->command(order({{"do", "text"}, {"field", "password"}, {"text", "hunter2"}})));
    ASSERT_TRUE(gtk4->command(order({{"do", "focus"}, {"field", "password"}})));
    const auto field = fieldWhen(gtk4->pid(), [](const FocusedField& read) { return read.secure; });
    ASSERT_TRUE(field.has_value()) << "the focused password entry was not found";
    EXPECT_TRUE(field->secure);
    EXPECT_EQ(field->text, std::nullopt);
}

TEST_F(LiveAtspi, AnApplicationOnTheBusShowsItsTreeAndAProcessOffItDoesNot) {
    auto gtk = startGtk();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        shown = await(reader->exposesTree(gtk->pid()));
        if (!shown) test::spinEventLoopUntil([] { return false; }, 50ms);
    }
    EXPECT_TRUE(shown);
    test::ScopedProcess sleeper(test::spawnProcess({"sleep", "30"}));
    EXPECT_FALSE(await(reader->exposesTree(sleeper.pid())));
}

TEST_F(LiveAtspi, TheSameFieldReadTwiceIsTheSameElementAndAnotherFieldIsNot) {
    auto gtk = startGtk();
    ASSERT_TRUE(gtk->command(order({{"do", "text"}, {"field", "entry"}, {"text", "entry"}})));
    ASSERT_TRUE(gtk->command(order({{"do", "text"}, {"field", "view"}, {"text", "view"}})));
    ASSERT_TRUE(gtk->command(order({{"do", "focus"}, {"field", "entry"}})));
    const auto first = fieldWhen(gtk->pid(), [](const FocusedField& read) { return showsText(read, "entry"); });
    const auto again = fieldWhen(gtk->pid(), [](const FocusedField& read) { return showsText(read, "entry"); });
    ASSERT_TRUE(first && again);
    EXPECT_TRUE(reader->sameElement(*first->element, *again->element));

    ASSERT_TRUE(gtk->command(order({{"do", "focus"}, {"field", "view"}})));
    const auto other = fieldWhen(gtk->pid(), [](const FocusedField& read) { return showsText(read, "view"); });
    ASSERT_TRUE(other.has_value());
    EXPECT_FALSE(reader->sameElement(*first->element, *other->element));

    auto qt = startQt();
    ASSERT_TRUE(qt->command(order({{"do", "text"}, {"field", "second"}, {"text", "second"}})));
    ASSERT_TRUE(qt->command(order({{"do", "focus"}, {"field", "second"}})));
    const auto qtField = fieldWhen(qt->pid(), [](const FocusedField& read) { return showsText(read, "second"); });
    ASSERT_TRUE(qtField.has_value());
    EXPECT_FALSE(reader->sameElement(*first->element, *qtField->element));
    EXPECT_TRUE(reader->sameElement(*qtField->element, *qtField->element));
}

struct TerminalCase {
    const char* name;
    std::string command;
    bool secure;
};

void PrintTo(const TerminalCase& c, std::ostream* out) { *out << c.name; }

class ReadsATerminal : public LiveAtspi, public ::testing::WithParamInterface<TerminalCase> {};

// xterm takes no part in accessibility: it is known as a terminal by the terminal it shows, and
// a password prompt by that terminal's modes.
TEST_P(ReadsATerminal, AsATerminalThatIsSecureOnlyAtAPasswordPrompt) {
    test::ScopedProcess xterm(
        test::spawnProcess({"xterm", "-e", "sh", "-c", GetParam().command}, folder / "xterm.log"));
    auto field = fieldWhen(xterm.pid(), [&](const FocusedField& read) { return read.secure == GetParam().secure; });
    if (field && !GetParam().secure) {
        // Give the program time to change its terminal's modes, as a password prompt would.
        test::spinEventLoopUntil([] { return false; }, 500ms);
        field = await(reader->focusedField(xterm.pid()));
    }
    ASSERT_TRUE(field.has_value());
    EXPECT_TRUE(field->terminal);
    EXPECT_EQ(field->secure, GetParam().secure);
    EXPECT_EQ(field->text, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Xterm, ReadsATerminal,
                         ::testing::Values(TerminalCase{"PlainShell", "read x", false},
                                           TerminalCase{"PasswordPrompt", "stty -echo; read x", true},
                                           // readline turns echo off too, and echoes by itself.
                                           TerminalCase{"LineEditor", "exec bash --norc --noprofile -i", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LiveAtspi, AProcessThatIsNeitherAccessibleNorATerminalHasNoField) {
    test::ScopedProcess sleeper(test::spawnProcess({"sleep", "30"}));
    EXPECT_EQ(await(reader->focusedField(sleeper.pid())), std::nullopt);
}

TEST_F(LiveAtspi, TheFrontmostProcessIsTheOneWhoseWindowWasActivated) {
    auto gtk = startGtk();
    auto qt = startQt();
    for (const pid_t pid : {gtk->pid(), qt->pid(), gtk->pid()}) {
        const std::string window =
            test::commandOutput("xdotool search --sync --onlyvisible --pid " + std::to_string(pid) + " | head -1");
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(std::system(("xdotool windowactivate --sync " + window + " > /dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(await(reader->frontmostProcess()), pid);
    }
}

TEST_F(LiveAtspi, AvailableWhileTheAccessibilityBusIsOn) {
    EXPECT_TRUE(await(reader->available()));
    ASSERT_TRUE(setAccessibility(false));
    EXPECT_FALSE(await(reader->available()));
    ASSERT_TRUE(setAccessibility(true));
    EXPECT_TRUE(await(reader->available()));
}

// A stopped application answers nothing: the read gives up at its first unanswered call, and
// the main thread goes on turning its event loop the whole time.
TEST_F(LiveAtspi, AHungApplicationReadsAsAbsentSoonAndTheMainThreadStaysResponsive) {
    auto gtk = startGtk();
    ASSERT_TRUE(gtk->command(order({{"do", "text"}, {"field", "entry"}, {"text", "before"}})));
    ASSERT_TRUE(gtk->command(order({{"do", "focus"}, {"field", "entry"}})));
    ASSERT_TRUE(fieldWhen(gtk->pid(), [](const FocusedField& read) { return showsText(read, "before"); }));

    ASSERT_EQ(::kill(gtk->pid(), SIGSTOP), 0);
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start(5);
    sinceTick.start();
    const auto started = std::chrono::steady_clock::now();
    const auto field = await(reader->focusedField(gtk->pid()));
    const auto took = std::chrono::steady_clock::now() - started;
    ticker.stop();

    EXPECT_EQ(field, std::nullopt);
    EXPECT_LT(took, 1500ms);
    EXPECT_LT(longestGap, 250) << "the main thread waited on the read";

    // Once it runs again, so do the reads.
    ASSERT_EQ(::kill(gtk->pid(), SIGCONT), 0);
    EXPECT_TRUE(fieldWhen(gtk->pid(), [](const FocusedField& read) { return showsText(read, "before"); }));
}

}  // namespace
}  // namespace ovrin::platform
