/*
 * Checks the app's reactions to quitting, becoming active, the window being shown and the window
 * being opened, using the controller fixture's fakes. The fixture's manual executor runs the
 * queued work and moves virtual time. Each test counts what a reaction did: how often the end
 * callback ran, how many key-listener starts and vocabulary calls there were, and what the last
 * overlay call was. quit is checked along three paths: ending once a dictation winds down, ending
 * at once while idle, and waiting out the clipboard handover first.
 */
#include "app/AppReactions.h"

#include "core/dictation/ControllerFixture.h"

#include <gtest/gtest.h>

namespace ovrin::testing {
namespace {

using namespace ovrin::app;

class AppReactions : public ControllerTest {
protected:
    // True only when the overlay was called at all and its latest call hid it; with no calls it is
    // false.
    bool lastOverlayCallHid() const { return !overlay->calls.empty() && !overlay->calls.back().shown; }
};

TEST_F(AppReactions, QuitCancelsTheDictationAndEndsOnceItHasWoundDown) {
    listen();
    int ends = 0;
    bool busyAtTheEnd = true;
    bool capturingAtTheEnd = true;
    // The callback records the model's state at the moment it runs, so the test checks that the
    // dictation had wound down, not just that quit ended.
    reactions::quit(model, [&] {
        ++ends;
        busyAtTheEnd = model->busy();
        capturingAtTheEnd = microphone->capturing();
    });
    // The cancel happens inside quit itself; the end waits for the queued wind-down to run.
    EXPECT_EQ(model->phase(), Texts::cancelled);
    executor.runUntilIdle();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(busyAtTheEnd);
    EXPECT_FALSE(capturingAtTheEnd);
    // The fallback timer finds the program already ending.
    executor.advance(reactions::quitPatience);
    EXPECT_EQ(ends, 1);
}

TEST_F(AppReactions, QuitWhileIdleEndsAtOnceWithTheUsersClipboardGivenBack) {
    int ends = 0;
    int givenBackAtTheEnd = 0;
    reactions::quit(model, [&] {
        ++ends;
        givenBackAtTheEnd = insertion->clipboardsGivenBack;
    });
    // While idle, the callback runs within quit, before any executor run, once the clipboard has
    // been given back exactly once.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(givenBackAtTheEnd, 1) << "before the program ends";
}

// Clipboard managers read the clipboard a moment after it changes: the program stays that long
// once it has offered the user's contents again, or it would leave them the dictation.
TEST_F(AppReactions, QuitRightAfterAPasteStaysAMomentForClipboardManagers) {
    insertion->holdsClipboard = true;
    int ends = 0;
    reactions::quit(model, [&] { ++ends; });
    executor.runUntilIdle();
    EXPECT_EQ(ends, 0);
    // Nothing ends 0.1 s before the handover time; the final 0.1 s ends the program exactly once.
    executor.advance(reactions::clipboardHandover - async::seconds(0.1));
    EXPECT_EQ(ends, 0);
    executor.advance(async::seconds(0.1));
    EXPECT_EQ(ends, 1);
    // The later quitPatience fallback does not end the program a second time.
    executor.advance(reactions::quitPatience);
    EXPECT_EQ(ends, 1);
}

TEST_F(AppReactions, BecomingActiveWhileBusyReloadsTheVocabularyButKeepsTheKeyListener) {
    listen();
    const auto startsBefore = shortcuts->starts;
    const auto callsBefore = vocabulary->calls.size();
    reactions::becameActive(*model);
    executor.runUntilIdle();
    // While recording, no new key-listener start happens, but the vocabulary is still asked for
    // again.
    EXPECT_EQ(shortcuts->starts, startsBefore);
    EXPECT_EQ(vocabulary->calls.size(), callsBefore + 1);
    EXPECT_TRUE(model->recording());
}

TEST_F(AppReactions, BecomingActiveWhileIdleRestartsTheKeyListenerAndReloads) {
    const auto startsBefore = shortcuts->starts;
    const auto callsBefore = vocabulary->calls.size();
    reactions::becameActive(*model);
    executor.runUntilIdle();
    // While idle, the listener starts once more and the vocabulary is reloaded.
    EXPECT_EQ(shortcuts->starts, startsBefore + 1);
    EXPECT_EQ(vocabulary->calls.size(), callsBefore + 1);
}

TEST_F(AppReactions, TheWindowShownRestartsTheListenerHidesTheOverlayAndReloads) {
    const auto startsBefore = shortcuts->starts;
    const auto callsBefore = vocabulary->calls.size();
    reactions::windowShown(*model);
    executor.runUntilIdle();
    EXPECT_EQ(shortcuts->starts, startsBefore + 1);
    EXPECT_TRUE(lastOverlayCallHid());
    EXPECT_EQ(vocabulary->calls.size(), callsBefore + 1);
}

TEST_F(AppReactions, OpeningTheWindowHidesTheOverlayUnlessADictationRuns) {
    int broughtForward = 0;
    reactions::openWindow(*model, [&] { ++broughtForward; });
    EXPECT_EQ(broughtForward, 1);
    EXPECT_TRUE(lastOverlayCallHid());

    listen();
    const auto callsBefore = overlay->calls.size();
    // With a dictation running, the window is still brought forward, but the overlay gets no new
    // call.
    reactions::openWindow(*model, [&] { ++broughtForward; });
    EXPECT_EQ(broughtForward, 2);
    EXPECT_EQ(overlay->calls.size(), callsBefore) << "the overlay of a running dictation stays";
}

}  // namespace
}  // namespace ovrin::testing
