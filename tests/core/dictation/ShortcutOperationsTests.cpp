// What the settings page can ask of the controller when the dictation key cannot be heard: turning
// accessibility on, and finding the program to add it to the desktop's list by hand.

#include "ControllerFixture.h"

#include "core/common/PlatformTexts.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

using ::testing::ElementsAre;

// One row per outcome of opening the desktop's settings. PrintTo prints only the name, and the
// name generator at the instantiation reuses it, so the generated tests read "SettingsOpen" and
// "SettingsCannotBeOpened" rather than a dump of the struct's bytes.
struct SettingsCase {
    std::string name;
    friend void PrintTo(const SettingsCase& row, std::ostream* out) { *out << row.name; }
    bool settingsOpen;
    std::string expectedGuidance;
};

class RequestAccessibilityTest : public ControllerTest, public ::testing::WithParamInterface<SettingsCase> {};

// Both rows expect one accessibility request and one attempt to open settings. Only the guidance
// text differs: the shared platform text when settings opened, and a longer message that starts by
// saying settings could not be opened when they failed.
TEST_P(RequestAccessibilityTest, AsksTheDesktopOpensItsSettingsAndGuides) {
    const auto& row = GetParam();
    desktop->settingsOpen = row.settingsOpen;
    model->requestAccessibility();

    EXPECT_EQ(desktop->accessibilityRequests, 1);
    EXPECT_EQ(desktop->settingsOpened, 1);
    EXPECT_EQ(model->permissionGuidance(), row.expectedGuidance);
}

INSTANTIATE_TEST_SUITE_P(
    Controller, RequestAccessibilityTest,
    ::testing::Values(SettingsCase{"SettingsOpen", true, std::string(PlatformTexts::accessibilityGuidance)},
                      SettingsCase{"SettingsCannotBeOpened", false,
                                   "Couldn’t open your desktop settings. Turn on Accessibility in your desktop "
                                   "settings so Ovrin can check the field it types into. Return here to check access. "
                                   "Applications that were already open may need to be reopened."}),
    [](const auto& info) { return info.param.name; });

// listen() puts the model into a recording dictation, and the request is then refused as a whole:
// the desktop is never asked, no guidance is set, and recording carries on.
TEST_F(ControllerTest, RequestingAccessibilityDuringADictationDoesNothing) {
    listen();
    ASSERT_TRUE(model->busy());
    model->requestAccessibility();

    EXPECT_EQ(desktop->accessibilityRequests, 0);
    EXPECT_EQ(desktop->settingsOpened, 0);
    EXPECT_EQ(model->permissionGuidance(), std::nullopt);
    EXPECT_TRUE(model->recording());
}

// The guidance survives a refresh that still finds accessibility off. Only a refresh that reports
// the keyboard as allowed clears it, and the same refresh turns permissionsNeeded false.
TEST_F(ControllerTest, TheGuidanceStaysUntilARefreshFindsAccessAllowed) {
    shortcuts->keyboard = KeyboardAccess::accessibilityOff;
    model->refreshShortcuts();
    model->requestAccessibility();
    ASSERT_TRUE(model->permissionGuidance().has_value());

    model->refreshShortcuts();
    EXPECT_EQ(model->permissionGuidance(), PlatformTexts::accessibilityGuidance);

    shortcuts->keyboard = KeyboardAccess::allowed;
    model->refreshShortcuts();
    EXPECT_EQ(model->permissionGuidance(), std::nullopt);
    EXPECT_FALSE(model->permissionsNeeded());
}

TEST_F(ControllerTest, RevealingTheAppShowsItInTheFileManager) {
    model->revealApp();
    EXPECT_EQ(desktop->reveals, 1);
    EXPECT_TRUE(pasteboard->texts.empty());
}

// The path contains spaces, so the pasteboard entry must match it exactly, with no quoting or
// escaping. The reveal count stays at zero because copying and revealing are separate actions.
TEST_F(ControllerTest, CopyingTheAppLocationPutsItsPathOnThePasteboardAsItIs) {
    desktop->path = "/opt/Ovrin Apps/bin/ovrin";
    model->copyAppLocation();
    EXPECT_THAT(pasteboard->texts, ElementsAre("/opt/Ovrin Apps/bin/ovrin"));
    EXPECT_EQ(desktop->reveals, 0);
}

}  // namespace
}  // namespace ovrin::testing
