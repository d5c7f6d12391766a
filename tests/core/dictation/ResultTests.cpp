// What becomes of the final text: cleanup, commit, paste, the recovery overlay, and how long the
// result stays around to be copied.

#include "ControllerFixture.h"

#include "core/common/PlatformTexts.h"

#include <gmock/gmock.h>

namespace ovrin::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// One row of the cleanup table: whether cleanup is on, what the cleanup fake returns, and the
// status, notice and text the controller must show.
struct CleanupCase {
    std::string name;
    friend void PrintTo(const CleanupCase& row, std::ostream* out) { *out << row.name; }
    bool enabled;
    // nullopt leaves the cleanup fake without a result; the row with cleanup off uses it.
    std::optional<CleanupResult> result;
    std::string_view status;
    std::optional<std::string> notice;
    std::string transcript;
};

class CleanupTest : public ControllerTest, public ::testing::WithParamInterface<CleanupCase> {};

// Whatever cleanup does, the raw transcript stays the speech fake's text. The outcome's text is
// shown, kept as the result and pasted.
TEST_P(CleanupTest, StatusNoticeAndTextFollowTheOutcome) {
    const auto& row = GetParam();
    model->setCleanupEnabled(row.enabled);
    cleanup->result = row.result;
    listen();
    finish();

    EXPECT_EQ(model->cleanupStatus(), std::optional<std::string>(row.status));
    EXPECT_EQ(model->cleanupNotice(), row.notice);
    EXPECT_EQ(model->transcript(), row.transcript);
    EXPECT_EQ(model->rawTranscript(), "hello world");
    EXPECT_EQ(model->lastResult(), row.transcript);
    ASSERT_EQ(insertion->inserts.size(), 1u);
    EXPECT_EQ(insertion->inserts[0].text, row.transcript);
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    // With cleanup on, exactly one session cleans the raw text. With it off, no session is made
    // and the cleaning-up phase never appears.
    if (row.enabled) {
        EXPECT_THAT(phases, Contains(Texts::cleaningUp));
        EXPECT_EQ(cleanup->sessionsMade, 1);
        ASSERT_EQ(cleanup->cleaned.size(), 1u);
        EXPECT_EQ(cleanup->cleaned[0].transcript, "hello world");
    } else {
        EXPECT_THAT(phases, Not(Contains(Texts::cleaningUp)));
        EXPECT_EQ(cleanup->sessionsMade, 0);
        EXPECT_THAT(cleanup->cleaned, IsEmpty());
    }
}

// Four outcomes: off; changed, shown with a literal status text; unchanged; and skipped, where the
// cleanup's own notice is passed on as it stands.
INSTANTIATE_TEST_SUITE_P(
    Controller, CleanupTest,
    ::testing::Values(
        CleanupCase{"TurnedOff", false, std::nullopt, Texts::cleanupTurnedOff, std::nullopt, "hello world"},
        CleanupCase{"Changed", true, CleanupResult{"Hello, world.", std::nullopt, CleanupOutcome::changed},
                    "Cleaned up on this computer", std::nullopt, "Hello, world."},
        CleanupCase{"Unchanged", true, CleanupResult{"hello world", std::nullopt, CleanupOutcome::unchanged},
                    Texts::cleanupMadeNoChanges, std::nullopt, "hello world"},
        CleanupCase{
            "Skipped", true,
            CleanupResult{"hello world", std::string(PlatformTexts::cleanupModelNotReady), CleanupOutcome::skipped},
            Texts::cleanupSkipped, std::string(PlatformTexts::cleanupModelNotReady), "hello world"}),
    [](const auto& info) { return info.param.name; });

// The speech component's notice comes first in the footnote. A cleanup notice, when there is one,
// follows after a single space.
TEST_F(ControllerTest, TheSpeechComponentsNoticeLeadsTheFootnotes) {
    const std::string slowServer = "The local transcription server didn’t answer in time.";
    const std::string modelNotReady(PlatformTexts::cleanupModelNotReady);
    const struct {
        bool cleanup;
        std::optional<std::string> cleanupNotice;
        std::optional<std::string> expected;
    } rows[] = {
        {false, std::nullopt, slowServer},
        {true, std::nullopt, slowServer},
        {true, modelNotReady, slowServer + " " + modelNotReady},
    };
    // Each row uses a fresh speech fake carrying the slow-server notice and runs one dictation on
    // the same controller.
    for (const auto& row : rows) {
        speech = std::make_shared<FakeSpeech>();
        speech->notice = slowServer;
        model->setCleanupEnabled(row.cleanup);
        cleanup->result = CleanupResult{"hello world", row.cleanupNotice, CleanupOutcome::unchanged};
        listen();
        finish();
        // For the third row, the expected footnote is the slow-server sentence, a space, then the
        // model-not-ready sentence.
        EXPECT_EQ(model->cleanupNotice(), row.expected) << row.cleanup;
        EXPECT_EQ(model->transcript(), "hello world");
    }
}

// With cleanup on by default, the synced terms go to the dictation's speech component in their
// synced order.
TEST_F(ControllerTest, TheSpeechComponentGetsTheVocabularyOfTheDictation) {
    syncVocabulary({"Ovrin", "Kubernetes"});
    listen();
    finish();
    EXPECT_EQ(speechesMade.back()->vocabulary, (std::vector<std::string>{"Ovrin", "Kubernetes"}));
}

// With cleanup off, the speech component still gets a vocabulary, but an empty one rather than
// none.
TEST_F(ControllerTest, WithCleanupOffTheSpeechComponentGetsNoVocabulary) {
    syncVocabulary({"Ovrin", "Kubernetes"});
    model->setCleanupEnabled(false);
    listen();
    finish();
    EXPECT_THAT(speechesMade.back()->vocabulary, Optional(IsEmpty()));
}

TEST_F(ControllerTest, RecognitionIsReadiedWithEachLoadedVocabularyBeforeTheNextDictation) {
    // Recognition is readied with the full list here, because cleanup is still on at this point.
    syncVocabulary({"Ovrin", "Kubernetes"});
    model->setCleanupEnabled(false);
    syncVocabulary({"Ovrin"});
    // Once at start, before any vocabulary is known, then with each list as it arrives.
    EXPECT_EQ(speechPreparedWith, (std::vector<std::vector<std::string>>{{}, {"Ovrin", "Kubernetes"}, {}}))
        << "with cleanup off the terms play no part in recognition";
    EXPECT_TRUE(speechesMade.empty()) << "readied without a dictation";
}

// Turning cleanup off during the recording does not stop this dictation's cleanup or change its
// status.
TEST_F(ControllerTest, TheCleanupSettingIsTakenWhenTheDictationStarts) {
    cleanup->result = CleanupResult{"Hello, world.", std::nullopt, CleanupOutcome::changed};
    listen();
    model->setCleanupEnabled(false);
    finish();
    EXPECT_EQ(model->transcript(), "Hello, world.");
    EXPECT_EQ(model->cleanupStatus(), std::optional<std::string>("Cleaned up on this computer"));
}

// The finalization limit covers waiting for the text, not what is done with it afterwards.
TEST_F(ControllerTest, ACleanupSlowerThanTheFinalizationLimitStillDelivers) {
    cleanup->gate = makeGate();
    listen();
    finish();
    ASSERT_EQ(model->phase(), Texts::cleaningUp);
    executor.advance(async::seconds(20));
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(model->busy());

    open(cleanup->gate);
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    EXPECT_EQ(model->lastResult(), "hello world");
}

// An empty final text ends at no speech detected: nothing is pasted, no result is kept, and the
// panel hides.
TEST_F(ControllerTest, AnEmptyResultIsNotPasted) {
    model->setCleanupEnabled(false);
    speech->finalText = "";
    listen();
    finish();

    EXPECT_EQ(model->phase(), Texts::noSpeechDetected);
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
}

// The destination capture is left pending, so the paste has to wait for it while the dictation
// stays busy.
TEST_F(ControllerTest, ThePasteWaitsForADestinationStillBeingRead) {
    model->setCleanupEnabled(false);
    auto capture = async::Completion<std::optional<TextInsertionTarget>>::make();
    insertion->pendingCapture = capture;
    listen();
    finish();

    // The text is ready, but where it may go is not known yet.
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_TRUE(model->busy());

    TextInsertionTarget slow;
    slow.pid = 77;
    // Completing the capture with process 77 releases the paste to that destination.
    capture->finishValue(slow);
    executor.runUntilIdle();
    ASSERT_EQ(insertion->inserts.size(), 1u);
    EXPECT_EQ(insertion->inserts[0].destinationPid, 77);
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    EXPECT_FALSE(model->busy());
}

// A capture that fails still leads to an insert, with no destination process, and the text is kept
// as the result.
TEST_F(ControllerTest, ADestinationThatCannotBeReadIsNoDestination) {
    model->setCleanupEnabled(false);
    insertion->captureFails = true;
    listen();
    finish();

    ASSERT_EQ(insertion->inserts.size(), 1u);
    EXPECT_EQ(insertion->inserts[0].destinationPid, std::nullopt);
    EXPECT_EQ(model->lastResult(), "hello world");
}

// A refused paste ends at done rather than paste sent and keeps the refusal as the insertion
// message. Its panel offers a copy action; using it copies the text and shows the copied panel
// without opening the application.
TEST_F(ControllerTest, AFailedPasteOffersTheTextForCopying) {
    int opened = 0;
    model->setOpenRecovery([&] { ++opened; });
    insertion->refusal = "The text field changed, so nothing was pasted.";
    listen();
    finish();

    EXPECT_EQ(model->phase(), Texts::done);
    EXPECT_EQ(model->insertionMessage(), insertion->refusal);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->lastResult(), "hello world");
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::couldNotPaste, Texts::copyRecoveredDictation, false, 20.0, Texts::copy, true));

    auto recover = lastOverlayCall().content.recover;
    recover();
    EXPECT_THAT(pasteboard->texts, ElementsAre("hello world"));
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::copied, Texts::readyToPaste, false, 1.5, Texts::openOvrin, false));
    EXPECT_EQ(opened, 0);
}

// After the 600 s expiry, the recovery action taken from the earlier panel opens the application
// instead of copying.
TEST_F(ControllerTest, TheRecoveryActionAfterTheResultExpiredOpensTheApplication) {
    int opened = 0;
    model->setOpenRecovery([&] { ++opened; });
    insertion->refusal = "The text field changed, so nothing was pasted.";
    listen();
    finish();
    auto recover = lastOverlayCall().content.recover;
    ASSERT_TRUE(recover);

    executor.advance(async::seconds(600));
    ASSERT_EQ(model->lastResult(), "");
    recover();

    EXPECT_THAT(pasteboard->texts, IsEmpty());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
    EXPECT_EQ(opened, 1);
}

// The result lasts 600 s: still there at 599 s and gone at 600 s. The transcript, raw transcript,
// cleanup status and cleanup notice are cleared with it.
TEST_F(ControllerTest, TheResultExpiresAfterTenMinutes) {
    listen(false);
    finish();
    ASSERT_EQ(model->lastResult(), "hello world");
    model->copyResult();
    EXPECT_THAT(pasteboard->texts, ElementsAre("hello world"));

    executor.advance(async::seconds(599));
    EXPECT_EQ(model->lastResult(), "hello world");
    executor.advance(async::seconds(1));

    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->rawTranscript(), "");
    EXPECT_EQ(model->transcript(), "");
    EXPECT_EQ(model->cleanupStatus(), std::nullopt);
    EXPECT_EQ(model->cleanupNotice(), std::nullopt);
    model->copyResult();
    EXPECT_THAT(pasteboard->texts, ElementsAre("hello world"));  // nothing more was copied
}

// Worked timeline: the first result arrives at about 0 s and the second at 300 s. At 600 s the
// first result's expiry passes and the second stays; at 900 s the second's own 600 s are up.
TEST_F(ControllerTest, ANewResultGetsItsOwnTenMinutes) {
    speech->finalText = "first";
    listen(false);
    finish();
    executor.advance(async::seconds(300));

    speech = std::make_shared<FakeSpeech>();
    speech->finalText = "second";
    listen(false);
    EXPECT_EQ(model->lastResult(), "first");  // kept until the new dictation has its own
    finish();
    ASSERT_EQ(model->lastResult(), "second");

    executor.advance(async::seconds(300));  // the first result's ten minutes
    EXPECT_EQ(model->lastResult(), "second");
    executor.advance(async::seconds(300));
    EXPECT_EQ(model->lastResult(), "");
}

// A result that failed to paste waits to be copied; a tap of the key by accident, or a dictation
// that fails, must not take it away before its ten minutes are up.
TEST_F(ControllerTest, AnAccidentalTapKeepsTheResultWaitingToBeCopied) {
    insertion->refusal = "The text field changed, so nothing was pasted.";
    listen();
    finish();
    ASSERT_EQ(model->lastResult(), "hello world");

    speech = std::make_shared<FakeSpeech>();
    speech->prepareGate = makeGate();
    shortcuts->act(Action::start);  // the key goes down and up before speech is ready
    executor.runUntilIdle();
    shortcuts->act(Action::finish);
    executor.runUntilIdle();
    ASSERT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->lastResult(), "hello world");

    model->copyResult();
    EXPECT_THAT(pasteboard->texts, ElementsAre("hello world"));
    executor.advance(async::seconds(600));
    EXPECT_EQ(model->lastResult(), "");
}

// A failed dictation keeps the earlier result for the window, but its panel offers to open the
// application rather than to copy the earlier text.
TEST_F(ControllerTest, AFailedDictationOffersOnlyItsOwnText) {
    listen();
    finish();
    ASSERT_EQ(model->lastResult(), "hello world");

    speech = std::make_shared<FakeSpeech>();
    speech->prepareFailure =
        std::make_exception_ptr(DictationFailure::message("The speech model could not be loaded."));
    startDictation();
    ASSERT_EQ(model->phase(), Texts::couldNotFinish);

    EXPECT_EQ(model->lastResult(), "hello world");  // still there to copy from the window
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::dictationStopped, Texts::openOvrinToTryAgain, false, 20.0, Texts::openOvrin, true));
}

// The account (or how it is identified) changes while the text is being cleaned up: the text
// belongs to the previous account and is dropped.
class AccountChangeDuringCleanupTest : public ControllerTest, public ::testing::WithParamInterface<std::string> {};

// The token is replaced, or the hosted sign-in switched on, while cleanup is held. The cleanup
// answer then counts for nothing: the dictation is cancelled with no error, no result, no paste,
// and the panel hidden.
TEST_P(AccountChangeDuringCleanupTest, DropsTheText) {
    cleanup->gate = makeGate();
    cleanup->result = CleanupResult{"Hello, world.", std::nullopt, CleanupOutcome::changed};
    listen();
    finish();
    ASSERT_EQ(model->phase(), Texts::cleaningUp);

    if (GetParam() == "TokenReplaced") model->setToken("another-token");
    if (GetParam() == "HostedSignInSwitchedOn") model->setUsesClerk(true);
    executor.runUntilIdle();
    open(cleanup->gate);
    executor.runUntilIdle();

    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->error(), std::nullopt);
    // Only the cleaned text is ruled out here; this test does not fix what the transcript holds
    // instead.
    EXPECT_NE(model->transcript(), "Hello, world.");
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->rawTranscript(), "");
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
}

// Escape during cleanup drops the text, even when the cleanup model answers afterwards, and clears
// the cleanup status too.
TEST_F(ControllerTest, EscapeDuringCleanupDropsTheText) {
    cleanup->gate = makeGate();
    cleanup->result = CleanupResult{"Hello, world.", std::nullopt, CleanupOutcome::changed};
    listen();
    finish();
    ASSERT_EQ(model->phase(), Texts::cleaningUp);

    shortcuts->act(Action::cancel);
    executor.runUntilIdle();
    open(cleanup->gate);  // the model answers anyway
    executor.runUntilIdle();

    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->transcript(), "");
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_EQ(model->cleanupStatus(), std::nullopt);
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_FALSE(model->busy());
}

INSTANTIATE_TEST_SUITE_P(Controller, AccountChangeDuringCleanupTest,
                         ::testing::Values("TokenReplaced", "HostedSignInSwitchedOn"));

// Terms synced before the start reach cleanup unchanged, and the vocabulary notice stays empty.
TEST_F(ControllerTest, EachRecordingUsesTheTermsCachedWhenItStarted) {
    syncVocabulary({"Ovrin", "Kubernetes"});
    listen();
    EXPECT_EQ(model->vocabularyNotice(), std::nullopt);
    finish();
    ASSERT_EQ(cleanup->cleaned.size(), 1u);
    EXPECT_THAT(cleanup->cleaned[0].vocabulary, ElementsAre("Ovrin", "Kubernetes"));
}

// Without synced terms, the dictation says the vocabulary is syncing and asks for exactly one
// refresh.
TEST_F(ControllerTest, ARecordingWithoutSyncedVocabularyUsesNoTermsAndSaysSo) {
    listen();
    EXPECT_EQ(model->vocabularyNotice(), std::optional<std::string>(Texts::vocabularySyncing));
    // The refresh the dictation asked for answers while it records: too late for this one.
    ASSERT_EQ(vocabulary->calls.size(), 1u);
    // Answering that refresh clears the notice. Cleanup still gets the empty list the recording
    // started with.
    vocabulary->answer(0, vocabularyWith({"Ovrin"}));
    executor.runUntilIdle();
    EXPECT_EQ(model->vocabularyNotice(), std::nullopt);
    finish();

    ASSERT_EQ(cleanup->cleaned.size(), 1u);
    EXPECT_THAT(cleanup->cleaned[0].vocabulary, IsEmpty());
}

}  // namespace
}  // namespace ovrin::testing
