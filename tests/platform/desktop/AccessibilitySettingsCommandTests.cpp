/*
 * Checks how accessibilitySettingsCommand turns an XDG_CURRENT_DESKTOP value and an "is it
 * installed" predicate into a settings command. The cases show that entries are split on colons,
 * empty entries are skipped, and names match as whole words regardless of case. The first listed
 * desktop with one of its programs installed wins. KDE falls back to kcmshell5 when systemsettings
 * is missing. No desktop borrows another desktop's program.
 */
#include "platform/desktop/AccessibilitySettingsCommand.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using ovrin::platform::accessibilitySettingsCommand;
using ovrin::platform::ProgramCommand;

namespace {

const ProgramCommand gnome{"gnome-control-center", {"universal-access"}};
const ProgramCommand plasma{"systemsettings", {"kcm_access"}};
const ProgramCommand plasmaModuleOnly{"kcmshell5", {"kcm_access"}};

struct Case {
    const char* currentDesktop;
    // std::less<> lets contains take the predicate's string_view without building a std::string.
    std::set<std::string, std::less<>> installed;
    std::optional<ProgramCommand> expected;
};

TEST(AccessibilitySettingsCommandTest, PicksTheSettingsOfTheFirstKnownDesktopThatHasThemInstalled) {
    const std::set<std::string, std::less<>> everything{"gnome-control-center", "systemsettings", "kcmshell5"};
    const Case cases[] = {
        {"GNOME", everything, gnome},
        {"ubuntu:GNOME", everything, gnome},
        {"Budgie:GNOME", everything, gnome},
        {"gnome", everything, gnome},
        {"KDE", everything, plasma},
        {"KDE", {"kcmshell5"}, plasmaModuleOnly},
        {"KDE:GNOME", {"gnome-control-center"}, gnome},
        {"GNOME:KDE", everything, gnome},
        {"GNOME", {"systemsettings"}, std::nullopt},
        {"XFCE", everything, std::nullopt},
        {"GNOMEish", everything, std::nullopt},
        {"", everything, std::nullopt},
        {"::", everything, std::nullopt},
        {":KDE:", everything, plasma},
    };
    for (const Case& c : cases) {
        // The predicate reports as installed only the programs the case lists.
        const auto installed = [&](std::string_view program) { return c.installed.contains(program); };
        EXPECT_EQ(accessibilitySettingsCommand(c.currentDesktop, installed), c.expected)
            << "XDG_CURRENT_DESKTOP=" << c.currentDesktop;
    }
}

}  // namespace
