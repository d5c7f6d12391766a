/*
 * Tests opening the running desktop's accessibility settings and the reported application path.
 * The desktop comes from XDG_CURRENT_DESKTOP, and its settings program must be found on PATH,
 * which holds only a test folder. Table rows use a recording launcher that answers as the row
 * tells it. One test uses the real launcher to run a script that writes its arguments to a file.
 */
#include "platform/desktop/LinuxDesktopPermissions.h"

#include "PrivateSessionBus.h"
#include "RecordingLauncher.h"
#include "TestFolder.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

using namespace ovrin;
using namespace std::chrono_literals;
using ovrin::platform::LinuxDesktopPermissions;
using ovrin::platform::ProgramCommand;

namespace {

const ProgramCommand gnomeSettings{"gnome-control-center", {"universal-access"}};

// launcherStarts is what the recording launcher answers, opened is what openAccessibilitySettings
// must return, and started lists the commands it must have tried.
struct SettingsCase {
    const char* what;
    std::optional<std::string> currentDesktop;
    bool launcherStarts;
    bool opened;
    std::vector<ProgramCommand> started;
};

TEST(LinuxDesktopPermissionsTest, OpensTheSettingsOfTheRunningDesktopWhenItsProgramIsInstalled) {
    const test::TestFolder programs;
    // Only GNOME's program is installed, so on KDE nothing is found and nothing is tried.
    programs.write("gnome-control-center", "#!/bin/sh\n", true);
    test::ScopedEnvironment path("PATH", programs.path().string());
    // When the start fails, the command is still tried, but the result must be false.
    const SettingsCase cases[] = {
        {"GNOME", "GNOME", true, true, {gnomeSettings}},
        {"GNOME, the program fails to start", "GNOME", false, false, {gnomeSettings}},
        {"KDE without its settings program", "KDE", true, false, {}},
        {"no desktop named", std::nullopt, true, false, {}},
    };
    for (const SettingsCase& c : cases) {
        // A missing value unsets the variable, which makes the "no desktop named" row.
        test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.currentDesktop);
        const test::RecordingLauncher launcher(c.launcherStarts);
        LinuxDesktopPermissions permissions(QDBusConnection::sessionBus(), launcher.launcher());
        EXPECT_EQ(permissions.openAccessibilitySettings(), c.opened) << c.what;
        EXPECT_EQ(launcher.started(), c.started) << c.what;
    }
}

// The real launcher: the panel's program runs on its own with the panel named.
TEST(LinuxDesktopPermissionsTest, StartsTheSettingsProgramWithItsAccessibilityPanel) {
    const test::TestFolder programs;
    const auto arguments = programs.path() / "arguments";
    // The script writes its arguments as one line to a file in the same folder; the path sits in
    // single quotes for the shell.
    programs.write("systemsettings", "#!/bin/sh\necho \"$@\" > '" + arguments.string() + "'\n", true);
    test::ScopedEnvironment path("PATH", programs.path().string());
    test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "KDE");
    // Built with no arguments, it uses the real launcher and bus, so the script actually runs.
    LinuxDesktopPermissions permissions;

    ASSERT_TRUE(permissions.openAccessibilitySettings());

    // The script runs apart from the test, so its file appears later and the test waits for it.
    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !test::linesOf(arguments).empty(); }, 10s));
    EXPECT_EQ(test::linesOf(arguments), std::vector<std::string>{"kcm_access"});
}

TEST(LinuxDesktopPermissionsTest, TheApplicationPathIsThisProgramsExecutable) {
    test::ensureCoreApplication();
    EXPECT_EQ(LinuxDesktopPermissions().applicationPath(), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
