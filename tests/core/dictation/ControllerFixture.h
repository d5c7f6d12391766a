/*
 * Provides ControllerTest, the shared gtest fixture that builds a DictationModel from fakes on a
 * ManualExecutor, so asynchronous work runs only when a test calls executor.runUntilIdle().
 * dependencies() wires every fake into a DictationDependencies value that tests may edit before
 * handing it to create(). create() replaces the model and re-subscribes the phase and busy
 * recorders. Helpers such as listen(), finish() and syncVocabulary() pair a model call with
 * draining the executor and assert the state reached. TearDown cancels the model and finishes
 * pending gates as cancelled before releasing everything.
 */
#pragma once

#include "support/DictationFakes.h"

#include "core/async/ManualExecutor.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"
#include "core/log/RecordingLog.h"
#include "core/settings/MemorySettingsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ovrin::testing {

namespace Texts = DictationTexts;
using Field = DictationModel::Field;
using Action = DictationGesture::Action;

// A vocabulary the service lets the client reuse for as long as the cache allows.
inline Vocabulary vocabularyWith(std::vector<std::string> terms, std::int64_t revision = 1) {
    // Every call yields the same fixed expiry string, so only the terms and the revision (1 unless
    // given) vary between tests.
    return Vocabulary{std::move(terms), revision, std::string("2100-01-01T00:00:00.000Z")};
}

// The line describe() gives for a panel shown with these values.
inline std::string overlayLine(std::string_view status, std::string_view detail, bool spinner,
                               std::optional<double> dismissAfter, std::string_view title, bool action) {
    // Builds the same OverlayCall shape a real show records. Comparing the two describe() strings
    // then checks every field at once.
    OverlayCall call{true, {}};
    call.content.status = std::string(status);
    call.content.detail = std::string(detail);
    call.content.processing = spinner;
    call.content.dismissAfter = dismissAfter;
    call.content.recoveryTitle = std::string(title);
    // Only whether a recovery action exists matters to the comparison, so an empty lambda stands
    // in when one is expected.
    if (action) call.content.recover = [] {};
    return describe(call);
}

// A controller on a manual executor with every collaborator faked. The model is created signed
// in with a plain token; tests that need another start call create() again.
class ControllerTest : public ::testing::Test {
public:
    // The plain token SetUp signs in with. IdentityChangeTest treats it as the current token
    // value.
    static constexpr std::string_view token = "secret-token";
    static constexpr std::string_view release = "Release to finish · Esc to cancel";

protected:
    // Nothing scheduled on it runs until a test drains it.
    async::ManualExecutor executor;

    std::shared_ptr<FakeMicrophone> microphone = std::make_shared<FakeMicrophone>();
    // The speech component the next dictation gets; replace it to script another one.
    std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
    // makeSpeech records each component it hands out, so TearDown can cancel gates even on
    // components a test later replaced.
    std::vector<std::shared_ptr<FakeSpeech>> speechesMade;
    // The terms recognition was readied with ahead of dictations, in order.
    std::vector<std::vector<std::string>> speechPreparedWith;
    // Shared with every FakeCleanup the controller creates, so a test scripts all cleanup sessions
    // through this one object.
    std::shared_ptr<CleanupScript> cleanup = std::make_shared<CleanupScript>();
    std::shared_ptr<FakeInsertion> insertion = std::make_shared<FakeInsertion>();
    std::shared_ptr<FakePasteboard> pasteboard = std::make_shared<FakePasteboard>();
    std::shared_ptr<FakeSounds> sounds = std::make_shared<FakeSounds>();
    std::shared_ptr<OverlayRecord> overlay = std::make_shared<OverlayRecord>();
    std::shared_ptr<FakeShortcuts> shortcuts = std::make_shared<FakeShortcuts>();
    std::shared_ptr<FakeDesktop> desktop = std::make_shared<FakeDesktop>();
    std::shared_ptr<FakeVocabulary> vocabulary = std::make_shared<FakeVocabulary>();
    std::shared_ptr<MemorySettingsStore> settings = std::make_shared<MemorySettingsStore>();
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();

    // Answer to the access check. `microphoneAnswer` is what a request yields, and
    // `microphoneRequests` counts the requests made.
    bool microphoneGranted = true;
    bool microphoneAnswer = true;
    int microphoneRequests = 0;

    std::shared_ptr<DictationModel> model;
    // Phases reported since the last create(), read from the model at notification time.
    std::vector<std::string> phases;
    int busyChanges = 0;
    DictationModel::Changes::Subscription watch;

    // The token is set after creation, so constructing the model and then changing its token both
    // happen before the first drain.
    void SetUp() override {
        create();
        model->setToken(std::string(token));
        executor.runUntilIdle();
    }

    // Lets every task the test left waiting wind down, so that none outlives the test holding
    // the controller or a fake (and leak checkers see only real leaks).
    void TearDown() override {
        // Cancelling first stops the controller before the gates it may be waiting on are
        // released.
        if (model) model->cancel();
        // Finishing every outstanding gate as cancelled resumes the suspended tasks, so none stays
        // waiting after the test.
        for (auto& call : vocabulary->calls) call.answer->finishCancelled();
        for (auto& made : speechesMade) {
            if (made->prepareGate) made->prepareGate->finishCancelled();
            if (made->transcribeGate) made->transcribeGate->finishCancelled();
        }
        if (cleanup->gate) cleanup->gate->finishCancelled();
        // The subscription goes before the model. The final drain then lets resumed tasks finish
        // and drop what they hold.
        watch.reset();
        model.reset();
        executor.runUntilIdle();
    }

    DictationDependencies dependencies() {
        DictationDependencies d;
        d.executor = &executor;
        d.microphone = microphone;
        // Returns whatever `speech` holds at call time, so assigning a new fake before a dictation
        // scripts that dictation.
        d.makeSpeech = [this]() -> std::shared_ptr<SpeechTranscribing> {
            speechesMade.push_back(speech);
            return speech;
        };
        d.prepareSpeech = [this](std::vector<std::string> terms) { speechPreparedWith.push_back(std::move(terms)); };
        d.microphoneAccessGranted = [this] { return microphoneGranted; };
        d.requestMicrophoneAccess = [this] { return askForMicrophone(this); };
        // The string argument is ignored. Each session made bumps the shared script's count.
        d.makeCleanupSession = [script = cleanup](std::string_view) -> std::unique_ptr<TranscriptCleaning> {
            ++script->sessionsMade;
            return std::make_unique<FakeCleanup>(script);
        };
        // Fixed starting values; a test changes them by editing the returned dependencies before
        // create().
        d.finalizationTimeout = async::seconds(15);
        d.monitorsShortcuts = false;
        d.playsSounds = true;
        d.refreshesVocabulary = true;
        d.shortcuts = shortcuts;
        d.desktop = desktop;
        d.insertion = insertion;
        d.pasteboard = pasteboard;
        d.sounds = sounds;
        // The level history is ignored. Every overlay records into the one shared OverlayRecord.
        d.makeOverlay = [record = overlay](const LevelHistory&) -> std::unique_ptr<RecordingOverlay> {
            return std::make_unique<FakeOverlay>(record);
        };
        d.vocabulary = vocabulary;
        d.settings = settings;
        d.log = log;
        // SettingsTest and the default-shortcut test override this before create().
        d.defaultShortcut = ShortcutChoice::fn;
        return d;
    }

    void create() { create(dependencies()); }
    void create(DictationDependencies d) {
        // The old subscription ends before `model` is reassigned. Otherwise the old model could
        // call a recorder that reads `model`, which would then point at the new one.
        watch = {};
        model = DictationModel::create(std::move(d));
        phases.clear();
        busyChanges = 0;
        // Reads model->phase() when notified, so `phases` records the value current at each
        // change.
        watch = model->observe([this](const Field& field) {
            if (field == Field::phase) phases.push_back(model->phase());
            if (field == Field::busy) ++busyChanges;
        });
    }

    // Starts a dictation and lets it run until it waits for the user: normally "Listening".
    void startDictation(bool fromShortcut = true) {
        model->start(fromShortcut);
        executor.runUntilIdle();
    }
    void listen(bool fromShortcut = true) {
        startDictation(fromShortcut);
        ASSERT_TRUE(model->recording());
        ASSERT_EQ(model->phase(), Texts::listening);
    }
    void finish() {
        model->stop();
        executor.runUntilIdle();
    }

    // Loads the account's vocabulary into the cache through a forced refresh.
    void syncVocabulary(std::vector<std::string> terms) {
        model->refreshVocabulary(true);
        executor.runUntilIdle();
        ASSERT_FALSE(vocabulary->calls.empty());
        vocabulary->answer(vocabulary->calls.size() - 1, vocabularyWith(std::move(terms)));
        executor.runUntilIdle();
        ASSERT_TRUE(model->vocabularyCache().isAvailable(model->vocabularyIdentity(), executor.wallNow()));
    }

    std::vector<std::string> overlayLines() const {
        std::vector<std::string> lines;
        for (const auto& call : overlay->calls) lines.push_back(describe(call));
        return lines;
    }
    int overlayShows() const {
        int shows = 0;
        for (const auto& call : overlay->calls) shows += call.shown ? 1 : 0;
        return shows;
    }
    const OverlayCall& lastOverlayCall() const {
        // Returned when no overlay call was recorded, so comparisons fail on a readable line
        // instead of calling back() on an empty vector.
        static const OverlayCall nothing = [] {
            OverlayCall call;
            call.shown = true;
            call.content.status = "(the overlay was never used)";
            return call;
        }();
        return overlay->calls.empty() ? nothing : overlay->calls.back();
    }

private:
    // Counts each request and completes at once with `microphoneAnswer`.
    static async::Task<bool> askForMicrophone(ControllerTest* self) {
        ++self->microphoneRequests;
        co_return self->microphoneAnswer;
    }
};

}  // namespace ovrin::testing
