// One dictation's life in the controller: starting, refusing, recording, stopping, cancelling,
// failing, and the final step every one of them ends with.

#include "ControllerFixture.h"

#include "core/common/PlatformTexts.h"

#include <gmock/gmock.h>

#include <stdexcept>

namespace ovrin::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The panel lines up to the end of the dictation. A shortcut dictation that worked ends with
// the panel going away; whether the committed phase flashes in it first is not what the user
// relies on, so those lines are left out.
std::vector<std::string> withoutCommittedPhases(const std::vector<OverlayCall>& calls) {
    // Collects describe() text for every overlay call except shown panels whose status is done,
    // paste sent or no speech detected. Hide calls are not shown, so they always survive. For a
    // shortcut dictation that shows starting, listening, finishing, done and paste sent and then
    // hides, four lines remain.
    std::vector<std::string> lines;
    for (const auto& call : calls) {
        const auto& status = call.content.status;
        if (call.shown && (status == Texts::done || status == Texts::pasteSent || status == Texts::noSpeechDetected))
            continue;
        lines.push_back(describe(call));
    }
    return lines;
}

// The controller as the fixture builds it, with nothing driven yet: no speech component made, the
// microphone never started, the development service address as its base, and the shortcut checks
// still pending.
TEST_F(ControllerTest, AFreshControllerIsIdle) {
    EXPECT_EQ(model->phase(), Texts::ready);
    EXPECT_EQ(model->transcript(), "");
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->recording());
    EXPECT_EQ(model->shortcutFeedback(), Texts::noShortcutPressYet);
    EXPECT_EQ(model->shortcutStatus(), Texts::checkingShortcutAccess);
    EXPECT_EQ(model->baseURL(), DictationModel::developmentServiceURL);
    EXPECT_FALSE(model->fixture());
    EXPECT_EQ(microphone->starts, 0);
    EXPECT_TRUE(speechesMade.empty());
    EXPECT_TRUE(vocabulary->calls.empty());  // no network call at construction
}

// Drives one shortcut dictation from end to end through the fake shortcut source: start, a partial
// text, one audio chunk, an edit in the destination, then finish. Afterwards it checks each fake's
// record and the controller's final fields.
TEST_F(ControllerTest, ShortcutDictationFromPressToPaste) {
    // Would show in the pasted text if cleanup ran although it is off.
    cleanup->result = CleanupResult{"unused", std::nullopt, CleanupOutcome::changed};
    model->setCleanupEnabled(false);
    const int resetsBefore = shortcuts->resets;

    // The start runs on the executor. Only after the executor has drained are the recording flags
    // and the captured destination in place.
    shortcuts->act(Action::start);
    executor.runUntilIdle();
    ASSERT_TRUE(model->busy());
    ASSERT_TRUE(model->recording());
    EXPECT_TRUE(model->insertOnCompletion());
    EXPECT_FALSE(model->handsFree());
    ASSERT_TRUE(model->destination());
    // 4242 is the process that the fake insertion reports for the captured destination, and the
    // insert below must go to that same process.
    EXPECT_EQ(model->destination()->pid, 4242);
    EXPECT_EQ(insertion->captures, 1);
    EXPECT_EQ(microphone->starts, 1);
    EXPECT_TRUE(microphone->capturing());
    EXPECT_EQ(speech->locale, "en-US");
    EXPECT_EQ(microphoneRequests, 1);

    // The partial text shows at once, without running the executor. The pasted text later comes
    // from the speech fake's final text, not from this partial.
    speech->reportPartial("hello");
    EXPECT_EQ(model->transcript(), "hello");
    microphone->sendChunk(AudioChunk(3200, '\0'));
    // Other input during the recording marks the destination as edited, and the insert below
    // carries that as userEdited.
    shortcuts->onOtherInput();
    EXPECT_TRUE(model->destinationEdited());

    // Finishing stops recording and closes the microphone synchronously, before the executor runs.
    // Transcription and the paste wait for the executor.
    shortcuts->act(Action::finish);
    EXPECT_FALSE(model->recording());
    EXPECT_TRUE(model->finishRequested());
    EXPECT_FALSE(microphone->capturing());
    executor.runUntilIdle();

    EXPECT_THAT(phases,
                ElementsAre(Texts::starting, Texts::listening, Texts::finishing, Texts::done, Texts::pasteSent));
    // withoutCommittedPhases drops the done and paste-sent panels, so only the recording panels
    // and the final hide are compared.
    EXPECT_THAT(withoutCommittedPhases(overlay->calls),
                ElementsAre(overlayLine(Texts::starting, release, true, std::nullopt, Texts::openOvrin, false),
                            overlayLine(Texts::listening, release, false, std::nullopt, Texts::openOvrin, false),
                            overlayLine(Texts::finishing, release, true, std::nullopt, Texts::openOvrin, false),
                            "hide"));
    EXPECT_THAT(sounds->played, ElementsAre("start", "stop"));
    // One chunk was sent, so the speech fake read exactly one.
    EXPECT_EQ(speech->chunksRead, 1u);
    ASSERT_EQ(insertion->inserts.size(), 1u);
    EXPECT_EQ(insertion->inserts[0].text, "hello world");
    EXPECT_EQ(insertion->inserts[0].destinationPid, 4242);
    EXPECT_TRUE(insertion->inserts[0].userEdited);
    // No cleanup session was created at all, because cleanup was turned off before the start.
    EXPECT_EQ(cleanup->sessionsMade, 0);

    EXPECT_EQ(model->phase(), Texts::pasteSent);
    EXPECT_EQ(model->transcript(), "hello world");
    EXPECT_EQ(model->rawTranscript(), "hello world");
    EXPECT_EQ(model->lastResult(), "hello world");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->insertionMessage(), std::nullopt);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->recording());
    EXPECT_FALSE(model->destination());
    EXPECT_FALSE(model->localSpeech());
    // These use GE rather than EQ: one reset, cancel and stop at the end are required, and more
    // are allowed.
    EXPECT_GE(shortcuts->resets, resetsBefore + 1);
    EXPECT_GE(speech->cancels, 1);
    EXPECT_GE(microphone->stops, 1);
}

// A dictation's two timers (the 30-minute limit, then the finalization limit) go with it,
// however it ended.
class EndedDictationTimersTest : public ControllerTest, public ::testing::WithParamInterface<std::string> {};

// Runs once per parameter. Finished ends the first dictation normally; FailedWhileRecording ends
// it by having the speech fake fail once audio is ready.
TEST_P(EndedDictationTimersTest, LeaveTheNextDictationAlone) {
    if (GetParam() == "Finished") {
        listen();
        executor.advance(async::seconds(10));
        finish();  // its finalization limit would run out at 25 s, its recording limit at 1800 s
        ASSERT_EQ(model->phase(), Texts::pasteSent);
    } else {
        // The speech component gave up after the microphone had opened.
        speech->failureAfterReady = std::make_exception_ptr(DictationFailure::message("Speech model missing."));
        startDictation();
        ASSERT_EQ(model->phase(), Texts::couldNotFinish);
        ASSERT_EQ(microphone->starts, 1);
        executor.advance(async::seconds(10));
    }

    // A fresh speech fake, so that the second dictation inherits no failure set on the first.
    speech = std::make_shared<FakeSpeech>();
    listen();
    // Worked timeline: the first dictation began at 0 s and ended at 10 s. After 20 s more the
    // clock is at 30 s, past the first dictation's 25 s finalization deadline. After 1775 s more
    // it is at 1805 s, past the first's 1800 s limit, while the second dictation has recorded only
    // 1795 s of its own.
    executor.advance(async::seconds(20));
    EXPECT_TRUE(model->recording());
    EXPECT_EQ(model->error(), std::nullopt);
    executor.advance(async::seconds(1775));
    EXPECT_TRUE(model->recording());
    EXPECT_EQ(model->phase(), Texts::listening);
}

INSTANTIATE_TEST_SUITE_P(Controller, EndedDictationTimersTest, ::testing::Values("Finished", "FailedWhileRecording"));

TEST_F(ControllerTest, PageDictationNeverShowsTheOverlayNorPastes) {
    microphoneGranted = false;  // the page may ask; only the shortcut is refused
    speech->statuses = {"Downloading speech model…"};

    // listen(false) starts a page dictation. No destination is captured, and the dictation counts
    // as hands-free.
    listen(false);
    EXPECT_TRUE(model->handsFree());
    EXPECT_FALSE(model->insertOnCompletion());
    EXPECT_FALSE(model->destination());
    EXPECT_EQ(insertion->captures, 0);
    EXPECT_EQ(microphoneRequests, 1);
    // Even an explicit overlay update during a page dictation must show no panel.
    model->updateOverlay();
    finish();

    // The speech fake's status text appears as its own phase between starting and listening.
    // Cleanup runs because it was left on. The dictation ends at done, not paste sent, because
    // nothing is pasted.
    EXPECT_THAT(phases,
                ElementsAre(Texts::starting, "Downloading speech model…", Texts::listening, Texts::finishing,
                            Texts::cleaningUp, Texts::done));
    EXPECT_EQ(overlayShows(), 0);
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_EQ(model->transcript(), "hello world");
    EXPECT_EQ(model->lastResult(), "hello world");
    EXPECT_FALSE(model->busy());
}

TEST_F(ControllerTest, ProgressTextsOfTheSpeechComponentReachTheOverlay) {
    // The gate holds speech preparation open, so the dictation stays in its starting phase while
    // the status arrives.
    speech->prepareGate = makeGate();
    startDictation();
    speech->reportStatus("Downloading speech model…");
    // A status from the speech component replaces the phase text and is pushed to the panel
    // straight away.
    EXPECT_EQ(model->phase(), "Downloading speech model…");
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine("Downloading speech model…", release, true, std::nullopt, Texts::openOvrin, false));
    // Once preparation is let through, the phase moves on to listening and replaces the status
    // text.
    open(speech->prepareGate);
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::listening);
}

// One row of the refusal table: the account and microphone state to set up, where the start comes
// from, and the error and phase the controller must end with.
struct Refusal {
    std::string name;
    // Lets googletest print the row by its name in failure messages.
    friend void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }
    bool signedIn;
    bool microphoneGranted;
    bool fromShortcut;
    std::string_view error;
    std::string_view phase;
    // The panel's line, or empty when no panel is shown.
    std::string overlay;
};

class RefusalTest : public ControllerTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, RefusesBeforeAnythingStarts) {
    const auto& row = GetParam();
    // Rows that are not signed in rebuild the controller with create() and let its start-up work
    // settle. The other rows keep the controller the fixture made.
    if (!row.signedIn) {
        create();
        executor.runUntilIdle();
    }
    microphoneGranted = row.microphoneGranted;
    // Taken after any rebuild, so the one expected reset is the one caused by the refused start.
    const int resetsBefore = shortcuts->resets;

    model->start(row.fromShortcut);
    executor.runUntilIdle();

    // The row holds error as a string_view; wrapping it in optional<string> compares the contents.
    EXPECT_EQ(model->error(), std::optional<std::string>(row.error));
    EXPECT_EQ(model->phase(), row.phase);
    EXPECT_FALSE(model->busy());
    // A refusal must not flip busy at all, not even on and off again.
    EXPECT_EQ(busyChanges, 0);
    EXPECT_EQ(shortcuts->resets, resetsBefore + 1);
    EXPECT_TRUE(speechesMade.empty());
    EXPECT_EQ(microphone->starts, 0);
    // Nothing was asked of the microphone, the speech component or the destination capture.
    EXPECT_EQ(microphoneRequests, 0);
    EXPECT_EQ(insertion->captures, 0);
    // A refused page start shows no panel at all, and a refused shortcut start shows exactly one
    // line.
    if (row.overlay.empty()) {
        EXPECT_EQ(overlayShows(), 0);
    } else {
        EXPECT_THAT(overlayLines(), ElementsAre(row.overlay));
    }
}

// Three rows: no credential from the shortcut, no credential from the page (no panel), and a
// shortcut start without microphone access. The last lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(Controller, RefusalTest,
                         ::testing::Values(Refusal{"NoCredentialFromShortcut", false, true, true,
                                                   Texts::signInToDictate, Texts::signInToDictatePhase,
                                                   overlayLine(Texts::signInToDictatePhase, Texts::signInHint, false,
                                                               8.0, Texts::openOvrin, false)},
                                           Refusal{"NoCredentialFromPage", false, true, false, Texts::signInToDictate,
                                                   Texts::signInToDictatePhase, ""},
                                           Refusal{"MicrophoneNotAuthorizedForShortcut", true, false, true,
                                                   Texts::useRecordOnceForMicrophone, Texts::microphoneAccessNeeded,
                                                   overlayLine(Texts::microphoneAccessNeeded, Texts::pressRecordHint,
                                                               false, std::nullopt, Texts::openOvrin, false)}),
                         [](const auto& info) { return info.param.name; });

// A second start of either kind while a dictation records is ignored. There is no second speech
// component, capture or microphone start, and the recording keeps its id.
TEST_F(ControllerTest, StartWhileBusyChangesNothing) {
    listen();
    const auto id = model->recordingID();
    model->start(true);
    model->start(false);
    executor.runUntilIdle();
    EXPECT_EQ(speechesMade.size(), 1u);
    EXPECT_EQ(insertion->captures, 1);
    EXPECT_EQ(microphone->starts, 1);
    EXPECT_EQ(model->recordingID(), id);
    // This is still the first start's choice, even though a page start came after it.
    EXPECT_TRUE(model->insertOnCompletion());
    EXPECT_EQ(model->phase(), Texts::listening);
}

// Failures of the operation before the text is known: each ends "Couldn’t finish" with its own
// sentence, and a shortcut dictation offers to open the application (there is nothing to copy).
struct Failure {
    // The case name, which arrange() turns into the fault to inject.
    std::string name;
    friend void PrintTo(const Failure& row, std::ostream* out) { *out << row.name; }
    // The error text the controller must report for that fault.
    std::string_view error;
};

class OperationFailureTest : public ControllerTest, public ::testing::WithParamInterface<Failure> {
protected:
    // Sets up the one fault that matches the name. A name that matches none of the checks leaves
    // the fixture as it is.
    void arrange(const std::string& name) {
        if (name == "BaseAddressNotAURL") model->setBaseURL("not a url");
        if (name == "MicrophoneRefusedAtThePrompt") microphoneAnswer = false;
        if (name == "MicrophoneNeverStarted") speech->callsReady = false;
        // A DictationFailure's own message is expected to reach the user as it stands, as the
        // table below shows.
        if (name == "SpeechPreparationFails")
            speech->prepareFailure = std::make_exception_ptr(DictationFailure::message("Speech model missing."));
        if (name == "MicrophoneStartFails")
            microphone->startFailure = std::make_exception_ptr(DictationFailure::message("No input device."));
        // A plain runtime_error rather than a DictationFailure. The controller replaces its text
        // with the generic speech-stopped sentence.
        if (name == "UnexpectedError") speech->prepareFailure = std::make_exception_ptr(std::runtime_error("boom"));
        // Preparation is held for good, so only the setup limit can end the dictation.
        if (name == "SpeechSetupTooLong") speech->prepareGate = makeGate();
    }
};

TEST_P(OperationFailureTest, EndsCouldNotFinishWithTheRecoveryOverlay) {
    const auto& row = GetParam();
    arrange(row.name);
    model->start(true);
    executor.runUntilIdle();
    // The setup limit is 120 s. At 119.9 s the dictation is still starting, and the further 0.1 s
    // reaches the limit.
    if (row.name == "SpeechSetupTooLong") {
        executor.advance(async::seconds(119.9));
        EXPECT_TRUE(model->busy());
        EXPECT_EQ(model->phase(), Texts::starting);
        executor.advance(async::seconds(0.1));
    }

    EXPECT_EQ(model->error(), std::optional<std::string>(row.error));
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->recording());
    EXPECT_FALSE(model->localSpeech());
    EXPECT_FALSE(model->destination());
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_FALSE(microphone->capturing());
    // Only the start-failure case reaches the microphone. The other cases fail before the
    // microphone is started, or, with ready never called, never start it.
    EXPECT_EQ(microphone->starts, row.name == "MicrophoneStartFails" ? 1 : 0);
    // When the address check stops the dictation, no speech component exists, so cancellation is
    // checked only if one was made.
    if (!speechesMade.empty()) {
        EXPECT_GE(speech->cancels, 1);
    }
    EXPECT_THAT(insertion->inserts, IsEmpty());
    ASSERT_FALSE(overlay->calls.empty());
    // Every failure ends with the same recovery panel. Its action opens the application, because
    // there is no text to copy.
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::dictationStopped, Texts::openOvrinToTryAgain, false, 20.0, Texts::openOvrin, true));
}

// The last lambda names each instance after its row's name.
INSTANTIATE_TEST_SUITE_P(Controller, OperationFailureTest,
                         ::testing::Values(Failure{"BaseAddressNotAURL", Texts::serviceAddressUnavailable},
                                           Failure{"MicrophoneRefusedAtThePrompt",
                                                   PlatformTexts::allowMicrophoneAccess},
                                           Failure{"SpeechSetupTooLong", Texts::speechSetupTooLong},
                                           Failure{"MicrophoneNeverStarted", Texts::microphoneDidNotStart},
                                           Failure{"SpeechPreparationFails", "Speech model missing."},
                                           Failure{"MicrophoneStartFails", "No input device."},
                                           Failure{"UnexpectedError", Texts::speechStopped}),
                         [](const auto& info) { return info.param.name; });

// The address is checked before both the microphone request and speech preparation.
TEST_F(ControllerTest, AnAddressThatIsNotAURLStopsBeforeAskingForTheMicrophone) {
    model->setBaseURL("not a url");
    startDictation();
    EXPECT_EQ(model->error(), std::optional<std::string>(Texts::serviceAddressUnavailable));
    EXPECT_EQ(microphoneRequests, 0);
    EXPECT_EQ(speech->prepares, 0);
}

// With callsReady false, the dictation fails before any text exists. Its recovery action then
// calls the open-recovery handler, hides the panel and puts nothing on the pasteboard.
TEST_F(ControllerTest, RecoveryActionWithoutAResultOpensTheApplication) {
    int opened = 0;
    model->setOpenRecovery([&] { ++opened; });
    speech->callsReady = false;
    startDictation();
    ASSERT_TRUE(lastOverlayCall().content.recover);
    // The action is copied out before it is called, because calling it adds a hide call that
    // becomes the last one.
    auto recover = lastOverlayCall().content.recover;
    recover();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
    EXPECT_THAT(pasteboard->texts, IsEmpty());
}

// A microphone failure mid-recording ends the dictation with the failure's own text as the error.
// It keeps the partial transcript, plays the stop sound and pastes nothing.
TEST_F(ControllerTest, CaptureFailureWhileRecordingKeepsTheWordsSoFar) {
    listen();
    speech->reportPartial("hello wor");
    microphone->reportFailure("The microphone was disconnected.");
    executor.runUntilIdle();

    EXPECT_EQ(model->error(), std::optional<std::string>("The microphone was disconnected."));
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    EXPECT_EQ(model->transcript(), "hello wor");
    EXPECT_FALSE(model->busy());
    EXPECT_FALSE(model->recording());
    EXPECT_THAT(sounds->played, ElementsAre("start", "stop"));
    EXPECT_GE(speech->cancels, 1);
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::dictationStopped, Texts::openOvrinToTryAgain, false, 20.0, Texts::openOvrin, true));
}

// Once the final text is in, the recording's callbacks no longer count: a capture failure, level
// reports and partial texts that arrive while the text is being cleaned up change nothing.
TEST_F(ControllerTest, RecordingCallbacksAfterTheTextWasObtainedAreIgnored) {
    // The gate holds cleanup open, so the late callbacks below arrive while the phase is cleaning
    // up.
    cleanup->gate = makeGate();
    cleanup->result = CleanupResult{"Hello, world.", std::nullopt, CleanupOutcome::changed};
    listen();
    speech->reportPartial("hello world");
    microphone->reportLevels({0.5f, 0.5f, 0.5f, 0.5f}, 0.08);
    executor.runUntilIdle();
    ASSERT_EQ(model->levels().samples().size(), 4u);
    // The number of warm-up calls is taken here, so that a late partial text can be shown not to
    // trigger another one.
    const auto preparedBefore = cleanup->prepared.size();
    ASSERT_GE(preparedBefore, 1u);  // the model warmed up on the words so far
    EXPECT_EQ(cleanup->prepared.back(), "hello world");

    // With cleanup held, finish stops at the cleaning-up phase.
    finish();
    ASSERT_EQ(model->phase(), Texts::cleaningUp);
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::cleaningUp, release, true, std::nullopt, Texts::openOvrin, false));

    // Three late callbacks: a failure, new levels and a longer partial text. None of them may
    // change the error, phase, transcript, levels or warm-up count.
    microphone->reportFailure("The microphone was disconnected.");
    microphone->reportLevels({0.9f, 0.9f, 0.9f, 0.9f}, 0.08);
    speech->reportPartial("hello world and more");
    executor.runUntilIdle();
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->phase(), Texts::cleaningUp);
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->transcript(), "hello world");
    EXPECT_EQ(model->levels().samples().size(), 4u);
    EXPECT_EQ(cleanup->prepared.size(), preparedBefore);

    // Releasing cleanup completes the dictation with the cleaned text as usual.
    open(cleanup->gate);
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    EXPECT_EQ(model->transcript(), "Hello, world.");
    EXPECT_EQ(model->error(), std::nullopt);
}

// Levels are recorded only while recording, neither during finishing nor after the dictation has
// ended.
TEST_F(ControllerTest, LevelsCountOnlyWhileRecording) {
    listen();
    microphone->reportLevels({0.1f, 0.2f, 0.3f, 0.4f}, 0.08);
    executor.runUntilIdle();
    ASSERT_EQ(model->levels().samples().size(), 4u);
    // Timed in seconds since 2001-01-01 UTC: the executor's wall clock reads 2026-01-01, and the
    // buffer's 80 ms are spread over its four levels.
    EXPECT_NEAR(model->levels().samples().back().time, 788918400.08, 1e-3);
    // The rate is four levels over 0.08 s: 4 / 0.08 = 50 per second.
    EXPECT_DOUBLE_EQ(model->levels().rate(), 50.0);

    // Holding transcription keeps the dictation in finishing while the next levels arrive.
    speech->transcribeGate = makeGate();
    finish();
    ASSERT_EQ(model->phase(), Texts::finishing);
    microphone->reportLevels({0.9f, 0.9f, 0.9f, 0.9f}, 0.08);
    executor.runUntilIdle();
    EXPECT_EQ(model->levels().samples().size(), 4u);

    open(speech->transcribeGate);
    executor.runUntilIdle();
    // After the dictation has ended, levels still change nothing, and the earlier four are kept.
    microphone->reportLevels({0.9f, 0.9f, 0.9f, 0.9f}, 0.08);
    executor.runUntilIdle();
    EXPECT_EQ(model->levels().samples().size(), 4u);
}

// The audio thread may still hold the callbacks of a recording when the next one has begun.
TEST_F(ControllerTest, CallbacksOfAnEarlierRecordingDoNotReachTheNextOne) {
    listen();
    microphone->reportLevels({0.5f, 0.5f, 0.5f, 0.5f}, 0.08);
    executor.runUntilIdle();
    ASSERT_EQ(model->levels().samples().size(), 4u);
    // The callbacks handed to the fakes for the first recording are copied out, so they can be
    // called after the second recording has started.
    const auto oldLevels = microphone->onLevels;
    const auto oldFailure = microphone->onFailure;
    const auto oldPartial = speech->onPartial;
    finish();
    ASSERT_EQ(model->phase(), Texts::pasteSent);

    // A fresh speech fake, so the new recording's partial callback is a different one from
    // oldPartial.
    speech = std::make_shared<FakeSpeech>();
    listen();
    EXPECT_TRUE(model->levels().samples().empty());  // a new recording starts flat
    speech->reportPartial("second");
    oldLevels({0.7f, 0.7f, 0.7f, 0.7f}, 0.08);
    oldFailure("The microphone was disconnected.");
    oldPartial("first and late");
    // The second recording goes on recording, with no error, its own partial text and none of the
    // first recording's levels.
    executor.runUntilIdle();

    EXPECT_TRUE(model->recording());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->transcript(), "second");
    EXPECT_TRUE(model->levels().samples().empty());
}

// The finalization limit is 15 s. At 14.9 s into finishing the dictation is still busy with no
// error, and the next 0.1 s reaches the limit.
TEST_F(ControllerTest, FinalizationOverTheLimitKeepsThePartialWords) {
    listen();
    speech->reportPartial("partial words");
    speech->transcribeGate = makeGate();
    finish();
    ASSERT_EQ(model->phase(), Texts::finishing);

    executor.advance(async::seconds(14.9));
    EXPECT_TRUE(model->busy());
    EXPECT_EQ(model->error(), std::nullopt);
    executor.advance(async::seconds(0.1));

    EXPECT_EQ(model->error(), std::optional<std::string>(Texts::finalizationTooLong));
    EXPECT_EQ(model->phase(), Texts::couldNotFinish);
    // The partial words stay as the transcript, even though nothing is pasted.
    EXPECT_EQ(model->transcript(), "partial words");
    EXPECT_FALSE(model->busy());
    EXPECT_GE(speech->cancels, 1);
    EXPECT_THAT(insertion->inserts, IsEmpty());
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::dictationStopped, Texts::openOvrinToTryAgain, false, 20.0, Texts::openOvrin, true));
}

// The 1800 s recording limit finishes the dictation the normal way, through cleanup to the paste,
// with no error.
TEST_F(ControllerTest, ThirtyMinutesOfRecordingFinishesNormally) {
    listen();
    executor.advance(async::seconds(1799));
    EXPECT_TRUE(model->recording());
    executor.advance(async::seconds(1));
    executor.runUntilIdle();

    EXPECT_THAT(phases,
                ElementsAre(Texts::starting, Texts::listening, Texts::finishing, Texts::cleaningUp, Texts::done,
                            Texts::pasteSent));
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_FALSE(model->busy());
    ASSERT_EQ(insertion->inserts.size(), 1u);
    // Advancing 30 s more shows that no leftover timer changes the phase afterwards.
    executor.advance(async::seconds(30));
    EXPECT_EQ(model->phase(), Texts::pasteSent);
}

// A finish while the speech component is still preparing cancels at once, before the executor
// runs. The microphone is never started, no sound plays, and the panel hides.
TEST_F(ControllerTest, AShortTapBeforeListeningCancels) {
    speech->prepareGate = makeGate();
    startDictation();
    ASSERT_EQ(model->phase(), Texts::starting);

    shortcuts->act(Action::finish);
    EXPECT_EQ(model->phase(), Texts::cancelled);
    executor.runUntilIdle();

    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(microphone->starts, 0);
    EXPECT_GE(speech->cancels, 1);
    EXPECT_THAT(sounds->played, IsEmpty());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
    EXPECT_THAT(phases, ElementsAre(Texts::starting, Texts::cancelled));
}

// The sound server opens the device on its own thread, a moment after it was asked to.
TEST_F(ControllerTest, ListeningWaitsForTheMicrophoneToOpen) {
    // The fake microphone waits for an explicit open() instead of opening as soon as it is
    // started.
    microphone->opensAtOnce = false;
    startDictation();
    // The microphone was asked to start. Until it opens, the phase stays at starting, recording is
    // false and no start sound plays.
    ASSERT_EQ(microphone->starts, 1);
    EXPECT_EQ(model->phase(), Texts::starting);
    EXPECT_FALSE(model->recording());
    EXPECT_THAT(sounds->played, IsEmpty());

    microphone->open();
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::listening);
    EXPECT_TRUE(model->recording());
    EXPECT_THAT(sounds->played, ElementsAre("start"));
}

// The finish arrives after the microphone was started but before it opened. The dictation is
// cancelled and the microphone closed.
TEST_F(ControllerTest, AReleaseWhileTheMicrophoneOpensAbandonsTheDictation) {
    microphone->opensAtOnce = false;
    startDictation();
    shortcuts->act(Action::finish);
    executor.runUntilIdle();
    ASSERT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_FALSE(microphone->capturing());

    microphone->open();  // the device answers late
    executor.runUntilIdle();
    // The late open must not start recording or play the start sound.
    EXPECT_FALSE(model->recording());
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_THAT(sounds->played, IsEmpty());
}

// A speech component slow to notice the cancellation may still say audio can flow: by then
// the dictation is over and the microphone must stay closed.
TEST_F(ControllerTest, AudioReadyAfterTheDictationWasCancelledDoesNotOpenTheMicrophone) {
    // Preparation is held, and the fake is set to carry on past the cancellation once the gate
    // opens.
    speech->prepareGate = makeGate();
    speech->prepareIgnoresCancellation = true;
    startDictation();
    shortcuts->act(Action::cancel);
    executor.runUntilIdle();
    ASSERT_FALSE(model->busy());

    open(speech->prepareGate);
    executor.runUntilIdle();
    // The fake records that its late ready signal failed, and the microphone was never started.
    EXPECT_TRUE(speech->readyFailed);
    EXPECT_EQ(microphone->starts, 0);
    EXPECT_FALSE(model->recording());
    EXPECT_THAT(sounds->played, IsEmpty());
    EXPECT_EQ(model->phase(), Texts::cancelled);
}

// A second stop while finishing changes nothing. Once transcription is let through, the dictation
// ends with a single stop sound.
TEST_F(ControllerTest, StopTwiceFinishesOnce) {
    listen();
    speech->transcribeGate = makeGate();
    finish();
    ASSERT_EQ(model->phase(), Texts::finishing);
    model->stop();
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::finishing);
    EXPECT_TRUE(model->busy());

    open(speech->transcribeGate);
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::pasteSent);
    EXPECT_THAT(sounds->played, ElementsAre("start", "stop"));
}

// Cancel clears the transcript, stops recording and hides the panel synchronously. Busy clears
// only after the executor runs.
TEST_F(ControllerTest, EscapeWhileListeningAbandonsTheDictation) {
    listen();
    speech->reportPartial("never mind");
    shortcuts->act(Action::cancel);

    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->transcript(), "");
    EXPECT_FALSE(model->recording());
    EXPECT_FALSE(model->insertOnCompletion());
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
    EXPECT_TRUE(model->busy());  // until the operation has wound down
    executor.runUntilIdle();

    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(model->lastResult(), "");
    EXPECT_THAT(insertion->inserts, IsEmpty());
    // The stop sound still plays, just as in a finished dictation.
    EXPECT_THAT(sounds->played, ElementsAre("start", "stop"));
    EXPECT_FALSE(microphone->capturing());
    EXPECT_GE(speech->cancels, 1);
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
}

// Losing input from the shortcut source during a recording cancels the dictation once the executor
// has run.
TEST_F(ControllerTest, LosingTheKeyCancels) {
    listen();
    shortcuts->onLostInput();
    executor.runUntilIdle();
    EXPECT_EQ(model->phase(), Texts::cancelled);
    EXPECT_FALSE(model->busy());
}

// When idle, a cancel only ends the correction watch, once. It leaves busy and the ready phase
// alone.
TEST_F(ControllerTest, EscapeWhileIdleOnlyEndsTheCorrectionWatch) {
    const int before = insertion->learningCancels;
    model->cancel();
    EXPECT_EQ(insertion->learningCancels, before + 1);
    EXPECT_FALSE(model->busy());
    EXPECT_EQ(model->phase(), Texts::ready);
    EXPECT_EQ(busyChanges, 0);

    // A context change reported by the shortcut source ends the watch too, bringing the count to
    // two.
    shortcuts->onContextChange();
    EXPECT_EQ(insertion->learningCancels, before + 2);
}

// Switching to hands-free while listening replaces the panel's detail line at once, without
// running the executor.
TEST_F(ControllerTest, OverlayDetailFollowsHandsFree) {
    listen();
    shortcuts->act(Action::handsFree);
    EXPECT_TRUE(model->handsFree());
    EXPECT_EQ(describe(lastOverlayCall()),
              overlayLine(Texts::listening, "Tap Fn to finish · Esc to cancel", false, std::nullopt, Texts::openOvrin,
                          false));
}

// In shortcut test mode, a start from the shortcut source makes no speech component and never
// turns busy.
TEST_F(ControllerTest, ShortcutTestModeStartsNothing) {
    model->setShortcutTesting(true);
    shortcuts->act(Action::start);
    executor.runUntilIdle();
    EXPECT_FALSE(model->busy());
    EXPECT_TRUE(speechesMade.empty());
}

// Dismissing the overlay during the recording adds no overlay call. After the dictation has ended,
// it adds exactly one, a hide.
TEST_F(ControllerTest, DismissOverlayWaitsUntilTheDictationEnded) {
    listen();
    const auto calls = overlay->calls.size();
    model->dismissOverlay();
    EXPECT_EQ(overlay->calls.size(), calls);

    finish();
    const auto afterFinish = overlay->calls.size();
    model->dismissOverlay();
    EXPECT_EQ(overlay->calls.size(), afterFinish + 1);
    EXPECT_EQ(describe(lastOverlayCall()), "hide");
}

// Observers get one call per field that actually changed. Setting the same value again sends
// nothing, and dropping the subscription stops further calls.
TEST_F(ControllerTest, ObserversHearOfEachChangedField) {
    std::vector<Field> heard;
    auto subscription = model->observe([&](const Field& field) { heard.push_back(field); });
    model->setCleanupEnabled(false);
    EXPECT_THAT(heard, ElementsAre(Field::cleanupEnabled));
    heard.clear();
    model->setCleanupEnabled(false);
    EXPECT_THAT(heard, IsEmpty());

    // Resetting the returned subscription ends the observation.
    subscription.reset();
    model->setCleanupEnabled(true);
    EXPECT_THAT(heard, IsEmpty());
}

}  // namespace
}  // namespace ovrin::testing
