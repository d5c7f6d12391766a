// The controller with the dictation key's real listener and the real access check, on a desktop
// of the test's own: Xvfb, openbox, a session bus and the accessibility bus. Keys come from
// another program (xdotool), as the user's would.
#include "support/AccessibilityBus.h"
#include "support/DesktopProgram.h"
#include "support/PrivateStateHome.h"
#include "support/DesktopSession.h"
#include "support/DictationFakes.h"
#include "support/QtEventLoop.h"

#include "core/common/PlatformTexts.h"
#include "core/dictation/DictationModel.h"
#include "core/log/RecordingLog.h"
#include "core/settings/MemorySettingsStore.h"
#include "platform/async/QtExecutor.h"
#include "platform/dictation/LiveDictationDependencies.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <thread>

namespace ovrin {
namespace {

using namespace std::chrono_literals;
using test::spinEventLoopUntil;
namespace fakes = ovrin::testing;

// Sets up a private desktop whose accessibility switch starts off, plus a core application for the
// Qt event loop.
class Desktop : public ::testing::Environment {
public:
    static inline test::DesktopSession* session = nullptr;
    static inline test::AccessibilityBus* accessibilityBus = nullptr;
    void SetUp() override {
        session = new test::DesktopSession();
        // Off at first: the tests turn it on as the user would.
        accessibilityBus = new test::AccessibilityBus(session->folder() / "bus-launcher.log", false);
        test::ensureCoreApplication();
    }
    void TearDown() override {
        delete accessibilityBus;
        delete session;
    }
};
const auto* const desktop = ::testing::AddGlobalTestEnvironment(new Desktop);

using test::setAccessibility;
const auto run = test::runWhileLoopTurns;

class LiveShortcut : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts with accessibility off, whatever the previous test left.
        ASSERT_TRUE(setAccessibility(false));
        // Keeps the live key listener and access check, and swaps insertion, pasteboard, sounds
        // and overlay for fakes, so no real clipboard or window is touched.
        auto dependencies = platform::liveDictationDependencies(executor, settings, log, {});
        dependencies.insertion = std::make_shared<fakes::FakeInsertion>();
        dependencies.pasteboard = pasteboard;
        dependencies.sounds = std::make_shared<fakes::FakeSounds>();
        dependencies.makeOverlay = [](const LevelHistory&) -> std::unique_ptr<RecordingOverlay> {
            return std::make_unique<fakes::FakeOverlay>(std::make_shared<fakes::OverlayRecord>());
        };
        // No vocabulary fetch is made while the model runs in these tests.
        dependencies.refreshesVocabulary = false;
        model = DictationModel::create(std::move(dependencies));
    }

    // The model is destroyed before the executor it was built with.
    void TearDown() override { model.reset(); }

    // The switch is read again off the main thread when the window asks, and the listener
    // follows once the answer is in.
    bool accessAllowedAfterRefresh() {
        // Asks for the switch to be read again, then turns the loop for up to 10 s until the model
        // no longer reports missing permissions.
        model->refreshShortcuts();
        return spinEventLoopUntil([&] { return !model->permissionsNeeded(); }, 10s);
    }

    platform::QtExecutor executor;
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::shared_ptr<fakes::FakePasteboard> pasteboard = std::make_shared<fakes::FakePasteboard>();
    std::shared_ptr<DictationModel> model;
};

TEST_F(LiveShortcut, AccessibilityTurnedOnLetsTheKeyBeHeard) {
    // Right Alt is the default where no keyboard reports Fn.
    EXPECT_EQ(model->shortcut(), ShortcutChoice::rightOption);
    EXPECT_EQ(model->accessibilityStatus(), "Accessibility: Not allowed");
    EXPECT_EQ(model->shortcutStatus(), PlatformTexts::turnOnAccessibility);
    EXPECT_TRUE(model->permissionsNeeded());

    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(accessAllowedAfterRefresh());
    EXPECT_EQ(model->accessibilityStatus(), "Accessibility: Allowed");
    EXPECT_EQ(model->shortcutStatus(), "Shortcut listener ready.");
    EXPECT_FALSE(model->permissionsNeeded());

    model->setShortcutTesting(true);
    // Test mode is turned on and then applied; the feedback line becomes the prompt.
    model->changeShortcutTestMode();
    EXPECT_EQ(model->shortcutFeedback(), "Press and release Right Alt to test detection.");
    // keydown and keyup are separate commands, so the pressed state can be checked in between.
    ASSERT_EQ(run("xdotool keydown Alt_R"), 0);
    EXPECT_TRUE(spinEventLoopUntil([&] { return model->shortcutFeedback() == "Right Alt: Pressed"; }, 5s));
    EXPECT_TRUE(model->shortcutPressed());
    ASSERT_EQ(run("xdotool keyup Alt_R"), 0);
    EXPECT_TRUE(spinEventLoopUntil([&] { return model->shortcutFeedback() == "Right Alt: Released"; }, 5s));
    // While testing, the key starts no dictation.
    spinEventLoopUntil([] { return false; }, 500ms);
    EXPECT_FALSE(model->busy());
}

TEST_F(LiveShortcut, AnotherKeyChosenIsHeardAndTheOldOneIsNot) {
    ASSERT_TRUE(setAccessibility(true));
    ASSERT_TRUE(accessAllowedAfterRefresh());
    model->setShortcut(ShortcutChoice::controlOptionSpace);
    // setShortcut only records the choice, and changeShortcut applies it; the saved setting is
    // "controlOptionSpace".
    model->changeShortcut();
    EXPECT_EQ(settings->text(DictationModel::shortcutKey), "controlOptionSpace");
    EXPECT_EQ(model->shortcutStatus(), "Shortcut listener ready.");
    model->setShortcutTesting(true);

    // The old key is pressed and released, and the feedback must still be the untouched prompt.
    ASSERT_EQ(run("xdotool keydown Alt_R keyup Alt_R"), 0);
    spinEventLoopUntil([] { return false; }, 300ms);
    EXPECT_EQ(model->shortcutFeedback(), "Press and release Control + Alt + Space to test detection.");

    ASSERT_EQ(run("xdotool keydown ctrl keydown alt keydown space"), 0);
    EXPECT_TRUE(spinEventLoopUntil([&] { return model->shortcutFeedback() == "Control + Alt + Space: Pressed"; }, 5s));
    ASSERT_EQ(run("xdotool keyup ctrl keyup alt keyup space"), 0);
    EXPECT_TRUE(spinEventLoopUntil([&] { return model->shortcutFeedback() == "Control + Alt + Space: Released"; }, 5s));
}

TEST_F(LiveShortcut, TheProgramsLocationGoesToTheClipboard) {
    // Writes once to the fake pasteboard; the path ends with this test binary's name.
    model->copyAppLocation();
    ASSERT_EQ(pasteboard->texts.size(), 1u);
    EXPECT_TRUE(pasteboard->texts.front().ends_with("/integration_shortcut_tests")) << pasteboard->texts.front();
}

}  // namespace
}  // namespace ovrin
