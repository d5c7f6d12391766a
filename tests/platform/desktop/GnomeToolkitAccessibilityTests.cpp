/*
 * Tests switching on accessibility: the accessibility bus is always asked to set IsEnabled to
 * true. A gsettings command is also started when gsettings lists toolkit-accessibility under
 * org.gnome.desktop.interface. The listing comes from really running a gsettings script placed on
 * a PATH that holds only a test folder. The turning-on command goes through the recording
 * launcher, so it is recorded but not run.
 */
#include "platform/desktop/GnomeToolkitAccessibility.h"

#include "FakeDesktopServices.h"
#include "PrivateSessionBus.h"
#include "RecordingLauncher.h"
#include "TestFolder.h"
#include "platform/desktop/LinuxDesktopPermissions.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace ovrin;
using namespace std::chrono_literals;
using ovrin::platform::LinuxDesktopPermissions;
using ovrin::platform::listsToolkitAccessibility;
using ovrin::platform::ProgramCommand;
using Service = ovrin::test::FakeDesktopServices::Service;

namespace {

TEST(GnomeToolkitAccessibilityTest, FindsTheKeyOnlyAsAWholeLineOfTheListing) {
    // A match needs the whole line: a longer name with extra text before or after does not count.
    // The last line counts with or without a line break, and an empty listing has nothing.
    const std::pair<const char*, bool> cases[] = {
        {"enable-animations\ntoolkit-accessibility\ntext-scaling-factor\n", true},
        {"toolkit-accessibility", true},
        {"toolkit-accessibility\n", true},
        {"toolkit-accessibility-extra\n", false},
        {"gtk-toolkit-accessibility\n", false},
        {"enable-animations\ntext-scaling-factor\n", false},
        {"", false},
    };
    // The listing is streamed so a failure shows which row it was.
    for (const auto& [listing, expected] : cases) EXPECT_EQ(listsToolkitAccessibility(listing), expected) << listing;
}

// GNOME's own switch is what a new session starts the accessibility bus from.
TEST(GnomeToolkitAccessibilityTest, EnablingTurnsOnTheBusAndGnomesSwitchWhereItsSettingsHaveIt) {
    test::FakeDesktopServices services({Service::accessibilityOff});
    const test::TestFolder programs;
    // The script prints the listing only when called as "list-keys org.gnome.desktop.interface";
    // for any other arguments it prints nothing.
    programs.write("gsettings",
                   "#!/bin/sh\n"
                   "[ \"$1 $2\" = 'list-keys org.gnome.desktop.interface' ] && "
                   "printf 'enable-animations\\ntoolkit-accessibility\\ntext-scaling-factor\\n'\n",
                   true);
    // With only the test folder on PATH, this script is the only gsettings that can be found.
    test::ScopedEnvironment path("PATH", programs.path().string());
    const test::RecordingLauncher launcher;
    LinuxDesktopPermissions permissions(QDBusConnection::sessionBus(), launcher.launcher());

    permissions.enableAccessibility();

    // The bus request and the launcher call arrive separately, so the test waits until both are
    // there.
    ASSERT_TRUE(
        test::spinEventLoopUntil([&] { return !launcher.started().empty() && !services.received().empty(); }, 10s));
    EXPECT_EQ(services.received(), std::vector<std::string>{"Set IsEnabled true"});
    const ProgramCommand turnOn{"gsettings", {"set", "org.gnome.desktop.interface", "toolkit-accessibility", "true"}};
    EXPECT_EQ(launcher.started(), std::vector{turnOn});
}

TEST(GnomeToolkitAccessibilityTest, WithoutGsettingsOnlyTheBusIsAsked) {
    test::FakeDesktopServices services({Service::accessibilityOff});
    const test::TestFolder nothingInstalled;
    // An empty folder on PATH means no gsettings can be found, so no turning-on command may be
    // started.
    test::ScopedEnvironment path("PATH", nothingInstalled.path().string());
    const test::RecordingLauncher launcher;
    LinuxDesktopPermissions permissions(QDBusConnection::sessionBus(), launcher.launcher());

    permissions.enableAccessibility();

    ASSERT_TRUE(test::spinEventLoopUntil([&] { return !services.received().empty(); }, 10s));
    EXPECT_EQ(services.received(), std::vector<std::string>{"Set IsEnabled true"});
    EXPECT_TRUE(launcher.started().empty());
}

}  // namespace
