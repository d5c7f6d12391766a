/*
 * Tests choosing and opening the sound-settings panel. soundSettingsCommand takes the
 * XDG_CURRENT_DESKTOP text and an "is installed" test, which makes the choice checkable without
 * touching the machine. The rows show that the value is a colon-separated list tried in order, and
 * that a desktop is skipped when its programs are missing. They also show that KDE falls back from
 * systemsettings to kcmshell5. openSoundSettings reads the real environment and PATH and passes
 * its choice to the launcher.
 */
#include "platform/desktop/SoundSettingsCommand.h"

#include "RecordingLauncher.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

using ovrin::platform::ProgramCommand;
using ovrin::platform::soundSettingsCommand;

// Named rather than anonymous: the suite is compiled in batches, where this file's helpers
// would meet same-named helpers of the other files.
namespace sound_settings_command_tests {

const ProgramCommand gnome{"gnome-control-center", {"sound"}};
const ProgramCommand plasma{"systemsettings", {"kcm_pulseaudio"}};
const ProgramCommand plasmaModuleOnly{"kcmshell5", {"kcm_pulseaudio"}};

TEST(SoundSettingsCommandTest, PicksTheSoundPanelOfTheFirstKnownDesktopThatHasItsSettingsInstalled) {
    // The transparent std::less<> lets contains take a string_view without building a string.
    const std::set<std::string, std::less<>> everything{"gnome-control-center", "systemsettings", "kcmshell5"};
    // For example, "KDE:GNOME" with only gnome-control-center installed skips KDE and picks
    // GNOME's panel, while "GNOME" with only systemsettings picks nothing.
    const struct {
        const char* currentDesktop;
        std::set<std::string, std::less<>> installed;
        std::optional<ProgramCommand> expected;
    } cases[] = {
        {"GNOME", everything, gnome},
        {"ubuntu:GNOME", everything, gnome},
        {"KDE", everything, plasma},
        {"KDE", {"kcmshell5"}, plasmaModuleOnly},
        {"KDE:GNOME", {"gnome-control-center"}, gnome},
        {"GNOME", {"systemsettings"}, std::nullopt},
        {"XFCE", everything, std::nullopt},
        {"", everything, std::nullopt},
    };
    for (const auto& c : cases) {
        // Installed here means listed in the row's set, whatever is on the machine.
        const auto installed = [&](std::string_view program) { return c.installed.contains(program); };
        EXPECT_EQ(soundSettingsCommand(c.currentDesktop, installed), c.expected)
            << "XDG_CURRENT_DESKTOP=" << c.currentDesktop;
    }
}

// Opening has no answer to give: a desktop without known settings, or a program that does not
// start, simply opens nothing.
TEST(SoundSettingsCommandTest, OpensThePanelOfThisSessionsDesktopOrNothing) {
    const ovrin::test::TestFolder programs;
    programs.write("gnome-control-center", "#!/bin/sh\n", true);
    // Only GNOME's program can be found, so the KDE row starts nothing.
    ovrin::test::ScopedEnvironment path("PATH", programs.path().string());
    // The second row's launcher reports a failed start; the command is still recorded, and since
    // nothing is returned, only the recorded list is checked.
    const struct {
        std::optional<std::string> currentDesktop;
        bool launcherStarts;
        std::vector<ProgramCommand> started;
    } cases[] = {
        {"GNOME", true, {gnome}},
        {"GNOME", false, {gnome}},
        {"KDE", true, {}},
        {std::nullopt, true, {}},
    };
    for (const auto& c : cases) {
        ovrin::test::ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.currentDesktop);
        const ovrin::test::RecordingLauncher launcher(c.launcherStarts);
        ovrin::platform::openSoundSettings(launcher.launcher());
        EXPECT_EQ(launcher.started(), c.started) << c.currentDesktop.value_or("(none)");
    }
}

}  // namespace sound_settings_command_tests
