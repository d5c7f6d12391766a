// Whole dictations with the real ovrin program into the kinds of application people type in: a
// Qt 6 window with a menu bar (where a bare Alt tap would take the keyboard), GTK 4 (whose inner
// widgets are never "showing" on the accessibility bus), a GTK 4 password entry, stock xterm
// (which pastes PRIMARY on Shift+Insert) and xfce4-terminal (a VTE terminal). The user's image
// is on the clipboard before each and must be there after.
#include "e2e/SharedDesktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace ovrin {
namespace into_applications_tests {
namespace {

using namespace std::chrono_literals;
using test::FixtureProcess;
using test::operator+;
using test::OvrinOnDesktop;
using test::runCommand;
using test::waitUntil;

using test::Desktop;

// An application with a field focused in its active window, holding "Note: " before the caret
// where the field can hold text of its own.
class OpenApplication {
public:
    virtual ~OpenApplication() = default;
    // What the field holds now.
    virtual std::string text() = 0;
    // Anything else the application must show afterwards; empty when all is well.
    virtual std::string problem() { return {}; }
};

// A fixture window driven over its standard input, with a "read" command.
class FixtureWindow : public OpenApplication {
public:
    FixtureWindow(std::vector<std::string> argv, FixtureProcess::Environment environment,
                  const std::filesystem::path& log, std::string title, std::string field, std::string initial)
        : process_(std::move(argv), std::move(environment), log), field_(std::move(field)) {
        if (!process_.waitForLine("ready", 20s)) throw std::runtime_error(title + " did not come up");
        if (runCommand("timeout 20 xdotool search --sync --name '^" + title + "$' windowactivate --sync") != 0)
            throw std::runtime_error(title + " could not be activated");
        const int end = static_cast<int>(initial.size());
        if (!process_.command(OvrinOnDesktop::order({{"do", "focus"}, {"field", field_}})) ||
            !process_.command(OvrinOnDesktop::order({{"do", "text"}, {"field", field_}, {"text", initial}})) ||
            !process_.command(
                OvrinOnDesktop::order({{"do", "select"}, {"field", field_}, {"start", end}, {"end", end}})))
            throw std::runtime_error(title + " did not take its orders");
    }

    std::string text() override {
        const auto answer = process_.ask(OvrinOnDesktop::order({{"do", "read"}, {"field", field_}}));
        if (!answer || answer->empty()) return "(unreadable)";
        return nlohmann::json::parse(answer->back()).at("text").get<std::string>();
    }

protected:
    FixtureProcess process_;
    std::string field_;
};

class QtMenuBarWindow final : public FixtureWindow {
public:
    explicit QtMenuBarWindow(const std::filesystem::path& folder)
        : FixtureWindow({OVRIN_QT_FIELDS_FIXTURE}, {{"QT_QPA_PLATFORM", "xcb"}}, folder / "qt.log",
                        "Ovrin Qt fields", "first", "Note: ") {}

    std::string problem() override {
        const auto answer = process_.ask(R"({"do": "menu"})");
        if (!answer || answer->empty()) return "the Qt window did not answer";
        return answer->back().find("true") != std::string::npos ? "the menu bar took the keyboard" : "";
    }
};

// A terminal running `cat` with line editing off, so every pasted character reaches the file at
// once; its title is `title`.
class Terminal final : public OpenApplication {
public:
    Terminal(std::vector<std::string> argv, const std::filesystem::path& folder, const std::string& title)
        : received_(folder / (title + ".txt")) {
        argv.push_back("stty -icanon; exec cat > '" + received_.string() + "'");
        process_ = std::make_unique<test::ScopedProcess>(test::spawnProcess(argv, folder / (title + ".log")));
        if (runCommand("timeout 30 xdotool search --sync --name '^" + title + "$' windowactivate --sync") != 0)
            throw std::runtime_error(title + " did not come up");
        // The shell has switched line editing off once the file exists.
        if (!waitUntil([&] { return std::filesystem::exists(received_); }, 10s))
            throw std::runtime_error(title + " did not start its command");
    }

    std::string text() override {
        std::ifstream in(received_);
        std::stringstream contents;
        contents << in.rdbuf();
        return contents.str();
    }

private:
    std::filesystem::path received_;
    std::unique_ptr<test::ScopedProcess> process_;
};

// A Qt 5 editor with a menu bar, opened on a file that holds "Note: ", the caret at its end. Its
// text is read from the file, saved once the title says the document changed: Qt 5 applications
// do not always join the accessibility bus when they start on a busy machine, and Ovrin then
// pastes by process alone, which this shows as well.
class FeatherPad final : public OpenApplication {
public:
    explicit FeatherPad(const std::filesystem::path& folder) : document_(folder / "note.txt") {
        std::ofstream(document_) << "Note: ";
        process_ = std::make_unique<test::ScopedProcess>(
            test::spawnProcess({"featherpad", "--standalone", document_.string()}, folder / "featherpad.log"));
        if (runCommand("timeout 30 xdotool search --sync --onlyvisible --class featherpad windowactivate --sync") != 0)
            throw std::runtime_error("FeatherPad did not come up");
        window_ = test::trimmedLine(test::commandOutput("xdotool getactivewindow"));
        if (runCommand("xdotool key --clearmodifiers ctrl+End") != 0)
            throw std::runtime_error("the caret could not be put at the end");
    }

    std::string text() override {
        // FeatherPad's title starts with "*" once the document differs from its file.
        const auto title = test::commandOutput("xdotool getwindowname " + window_);
        if (title.rfind('*', 0) == 0) {
            runCommand("xdotool key --clearmodifiers ctrl+s");
            waitUntil([&] { return contents() != "Note: "; }, 5s);
        }
        return contents();
    }

private:
    std::string contents() const {
        std::ifstream in(document_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path document_;
    std::string window_;
    std::unique_ptr<test::ScopedProcess> process_;
};

// xfce4-terminal with its find bar open: a text entry inside a terminal's window, which takes
// an ordinary paste (Control+V) and not the terminal's.
class TerminalFindBar final : public OpenApplication {
public:
    explicit TerminalFindBar(const std::filesystem::path& folder) {
        process_ = std::make_unique<test::ScopedProcess>(test::spawnProcess(
            {"xfce4-terminal", "--disable-server", "--title", "ovrin-find", "--hide-menubar", "-x", "sh", "-c",
             "exec cat > /dev/null"},
            folder / "find.log"));
        if (runCommand("timeout 30 xdotool search --sync --name '^ovrin-find$' windowactivate --sync") != 0)
            throw std::runtime_error("xfce4-terminal did not come up");
        if (runCommand("xdotool key --clearmodifiers ctrl+shift+f") != 0)
            throw std::runtime_error("the find bar could not be opened");
        if (!waitUntil([&] { return text() == ""; }, 20s))
            throw std::runtime_error("the find bar is not on the accessibility bus");
    }

    std::string text() override {
        const auto answer =
            test::commandOutput(std::string("/usr/bin/python3 ") + OVRIN_ATSPI_USER + " xfce4-terminal text");
        return answer.empty() ? "(unreadable)" : nlohmann::json::parse(answer).get<std::string>();
    }

private:
    std::unique_ptr<test::ScopedProcess> process_;
};

struct Application {
    const char* name;
    std::function<std::unique_ptr<OpenApplication>(const std::filesystem::path& folder)> open;
    // Whether the dictation is typed there; otherwise it is offered for copying.
    bool typed;
};
void PrintTo(const Application& row, std::ostream* out) { *out << row.name; }

std::unique_ptr<OpenApplication> gtk4Field(const std::filesystem::path& folder, const std::string& field) {
    return std::make_unique<FixtureWindow>(std::vector<std::string>{"/usr/bin/python3", OVRIN_GTK4_FIELDS_FIXTURE},
                                           FixtureProcess::Environment{}, folder / "gtk4.log", "Ovrin GTK 4 fields",
                                           field, field == "password" ? "" : "Note: ");
}

class DictationInto : public ::testing::TestWithParam<Application> {
protected:
    void SetUp() override {
        const auto folder = Desktop::desktop->session->folder() / (std::string("into-") + GetParam().name);
        ovrin = std::make_unique<OvrinOnDesktop>(*Desktop::desktop, folder);
        ASSERT_TRUE(ovrin->copyUserImage());
    }


    std::unique_ptr<OvrinOnDesktop> ovrin;
    const std::vector<std::int16_t> speech = test::goForwardSpeech();
};

TEST_P(DictationInto, TheApplicationGetsTheWordsOrNothingAndTheClipboardComesBack) {
    const auto& application = GetParam();
    auto opened = application.open(ovrin->folder());
    const std::string before = opened->text();

    ovrin->dictate(speech);
    if (application.typed) {
        EXPECT_TRUE(waitUntil([&] { return opened->text().find("forward ten meters") != std::string::npos; }, 20s))
            << "the field holds: " << opened->text() << ovrin->log();
        EXPECT_EQ(opened->text().rfind(before, 0), 0u) << "the field's own text was changed: " << opened->text();
    } else {
        EXPECT_EQ(runCommand("timeout 20 xdotool search --sync --onlyvisible --name '^Dictation needs attention$' "
                             "> /dev/null"),
                  0)
            << "the result was not offered" << ovrin->log();
        EXPECT_EQ(opened->text(), before) << "typed where nothing may be";
    }
    EXPECT_EQ(opened->problem(), "");
    EXPECT_TRUE(ovrin->clipboardHoldsUserImage(8s)) << "the clipboard did not get its image back" << ovrin->log();
}

INSTANTIATE_TEST_SUITE_P(
    Applications, DictationInto,
    ::testing::Values(
        Application{"QtWindowWithAMenuBar", [](const auto& folder) { return std::make_unique<QtMenuBarWindow>(folder); },
                    true},
        Application{"FeatherPad", [](const auto& folder) { return std::make_unique<FeatherPad>(folder); }, true},
        Application{"Gtk4TextView", [](const auto& folder) { return gtk4Field(folder, "view"); }, true},
        Application{"Gtk4PasswordEntry", [](const auto& folder) { return gtk4Field(folder, "password"); }, false},
        Application{"StockXterm",
                    [](const auto& folder) {
                        return std::make_unique<Terminal>(
                            std::vector<std::string>{"xterm", "-title", "ovrin-xterm", "-e", "sh", "-c"}, folder,
                            "ovrin-xterm");
                    },
                    true},
        Application{"Xfce4Terminal",
                    [](const auto& folder) {
                        return std::make_unique<Terminal>(
                            std::vector<std::string>{"xfce4-terminal", "--disable-server", "--title", "ovrin-xfce",
                                                     "--hide-menubar", "-x", "sh", "-c"},
                            folder, "ovrin-xfce");
                    },
                    true},
        Application{"TheFindBarOfATerminal",
                    [](const auto& folder) { return std::make_unique<TerminalFindBar>(folder); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace into_applications_tests
}  // namespace ovrin
