// The key listener as the controller runs it: whether it may listen, what the settings page is
// told, switching the key, and the test mode's feedback.

#include "ControllerFixture.h"

#include "core/common/PlatformTexts.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

// One row per keyboard access state, combined with whether starting the listener succeeds. The
// remaining fields give the status texts and the listener start and stop counts expected right
// after construction.
struct AccessCase {
    std::string name;
    friend void PrintTo(const AccessCase& row, std::ostream* out) { *out << row.name; }
    KeyboardAccess access;
    bool listenerStarts;
    std::string_view expectedStatus;
    std::string_view expectedAccessibility;
    int expectedStarts;
    int expectedStops;
};

class ListenerAccessTest : public ControllerTest, public ::testing::WithParamInterface<AccessCase> {};

// create rebuilds the model from these dependencies with monitoring on, so construction itself
// must check access. The stored key text "controlOptionSpace" must become the watched choice in
// every row, including the rows where access is denied.
TEST_P(ListenerAccessTest, ConstructionChecksAccessAndStartsTheListener) {
    const auto& row = GetParam();
    shortcuts->keyboard = row.access;
    shortcuts->listens = row.listenerStarts;
    settings->setText(DictationModel::shortcutKey, "controlOptionSpace");
    auto d = dependencies();
    d.monitorsShortcuts = true;
    create(std::move(d));

    EXPECT_EQ(model->shortcutStatus(), row.expectedStatus);
    EXPECT_EQ(model->accessibilityStatus(), row.expectedAccessibility);
    // In each of the four rows, permissionsNeeded and accessibilityAllowed are expected to be
    // exact opposites.
    EXPECT_EQ(model->permissionsNeeded(), row.access != KeyboardAccess::allowed);
    EXPECT_EQ(model->accessibilityAllowed(), row.access == KeyboardAccess::allowed);
    EXPECT_EQ(shortcuts->watched, ShortcutChoice::controlOptionSpace);
    EXPECT_EQ(shortcuts->starts, row.expectedStarts);
    EXPECT_EQ(shortcuts->stops, row.expectedStops);
}

// A start is attempted only when access is allowed. It counts as one start even when the listener
// then fails, as in the second row, and only the status text reports the failure. Both denied
// states show "Not allowed" for accessibility and stop the listener once instead, but each gives
// its own status text.
INSTANTIATE_TEST_SUITE_P(
    Controller, ListenerAccessTest,
    ::testing::Values(AccessCase{"Allowed", KeyboardAccess::allowed, true, DictationTexts::shortcutListenerReady,
                                 "Accessibility: Allowed", 1, 0},
                      AccessCase{"AllowedButTheListenerFails", KeyboardAccess::allowed, false,
                                 DictationTexts::shortcutListenerFailed, "Accessibility: Allowed", 1, 0},
                      AccessCase{"AccessibilityOff", KeyboardAccess::accessibilityOff, true,
                                 PlatformTexts::turnOnAccessibility, "Accessibility: Not allowed", 0, 1},
                      AccessCase{"KeyboardUnobservable", KeyboardAccess::keyboardUnobservable, true,
                                 PlatformTexts::keyboardNotObservable, "Accessibility: Not allowed", 0, 1}),
    [](const auto& info) { return info.param.name; });

// The default model is built without monitoring, so no access check runs. The listener is never
// started, and the status keeps its initial checking text.
TEST_F(ControllerTest, WithoutMonitoringConstructionLeavesTheListenerAlone) {
    EXPECT_EQ(shortcuts->starts, 0);
    EXPECT_EQ(model->shortcutStatus(), Texts::checkingShortcutAccess);
}

// A permission granted outside the app is noticed only on the next refreshShortcuts. The start
// count going from 0 to 1 shows that the listener starts during that refresh.
TEST_F(ControllerTest, APermissionGrantedLaterTakesEffectOnTheNextRefresh) {
    shortcuts->keyboard = KeyboardAccess::accessibilityOff;
    model->refreshShortcuts();
    ASSERT_TRUE(model->permissionsNeeded());

    shortcuts->keyboard = KeyboardAccess::allowed;
    model->refreshShortcuts();
    EXPECT_FALSE(model->permissionsNeeded());
    EXPECT_EQ(model->shortcutStatus(), Texts::shortcutListenerReady);
    EXPECT_EQ(shortcuts->starts, 1);
}

// onAccessChanged is the background path. When idle it behaves like a refresh and starts the
// listener. Once listen() has begun a dictation, a revocation is ignored: no stop and no change to
// permissionsNeeded. Stops are compared against a snapshot because the first refresh in this test
// already stopped the listener once.
TEST_F(ControllerTest, AnAccessChangeFoundOutLaterRefreshesTheListenerButNotDuringADictation) {
    shortcuts->keyboard = KeyboardAccess::accessibilityOff;
    model->refreshShortcuts();
    ASSERT_TRUE(model->permissionsNeeded());

    // The check found out in the background that accessibility is on now.
    shortcuts->keyboard = KeyboardAccess::allowed;
    shortcuts->onAccessChanged();
    EXPECT_FALSE(model->permissionsNeeded());
    EXPECT_EQ(model->shortcutStatus(), Texts::shortcutListenerReady);
    EXPECT_EQ(shortcuts->starts, 1);

    listen();
    const int stopsBefore = shortcuts->stops;
    shortcuts->keyboard = KeyboardAccess::accessibilityOff;
    shortcuts->onAccessChanged();
    EXPECT_FALSE(model->permissionsNeeded()) << "the running dictation keeps its listener";
    EXPECT_EQ(shortcuts->stops, stopsBefore);
}

// A press while the screen is locked starts no dictation and names the key by its title: "Right
// Alt" for rightOption. The next heard press clears the locked flag and replaces the message.
TEST_F(ControllerTest, APressWhileLockedSaysWhyAndAHeardPressClearsIt) {
    model->setShortcut(ShortcutChoice::rightOption);
    shortcuts->onPressWhileLocked();
    EXPECT_TRUE(model->pressedWhileLocked());
    EXPECT_EQ(model->shortcutFeedback(), "Right Alt: Not heard while the screen is locked");
    EXPECT_FALSE(model->busy());

    shortcuts->onKeyState(true);
    EXPECT_FALSE(model->pressedWhileLocked());
    EXPECT_EQ(model->shortcutFeedback(), "Right Alt: Pressed");
}

// setShortcut only stages the choice. changeShortcut cancels the running dictation, stores the
// choice's name as settings text, and restarts the listener on the new key, which gives one stop
// followed by one start. The assertions come after runUntilIdle so that all queued work has
// finished first.
TEST_F(ControllerTest, ChangingTheKeyAbandonsTheDictationStoresTheChoiceAndListensAgain) {
    listen();
    model->setShortcut(ShortcutChoice::rightOption);
    model->changeShortcut();
    executor.runUntilIdle();

    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(settings->text(DictationModel::shortcutKey), "rightOption");
    EXPECT_EQ(shortcuts->watched, ShortcutChoice::rightOption);
    EXPECT_EQ(shortcuts->stops, 1);
    EXPECT_EQ(shortcuts->starts, 1);
    EXPECT_EQ(model->shortcutFeedback(), "Press and release Right Alt to test detection.");
}

// Test mode first prompts with the key's title, here "Control + Alt + Space" for
// controlOptionSpace. Each key state then sets shortcutPressed and replaces the feedback with
// "Pressed" or "Released".
TEST_F(ControllerTest, KeyStateFeedsTheTestModeWithTheKeysTitle) {
    model->setShortcut(ShortcutChoice::controlOptionSpace);
    model->setShortcutTesting(true);
    model->changeShortcutTestMode();
    EXPECT_EQ(model->shortcutFeedback(), "Press and release Control + Alt + Space to test detection.");

    shortcuts->onKeyState(true);
    EXPECT_TRUE(model->shortcutPressed());
    EXPECT_EQ(model->shortcutFeedback(), "Control + Alt + Space: Pressed");
    shortcuts->onKeyState(false);
    EXPECT_FALSE(model->shortcutPressed());
    EXPECT_EQ(model->shortcutFeedback(), "Control + Alt + Space: Released");
}

}  // namespace
}  // namespace ovrin::testing
