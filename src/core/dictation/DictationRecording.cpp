// The life of one dictation: starting it, bringing up speech and the microphone, stopping,
// cancelling and failing it, and the final step every dictation ends with.

#include "core/async/CancellableOperation.h"
#include "core/async/CancellationError.h"
#include "core/async/Sleep.h"
#include "core/dictation/DictationFailure.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"
#include "core/dictation/PlatformTexts.h"
#include "core/service/Url.h"

#include <chrono>

namespace ovrin {

namespace {

using namespace std::chrono;

// The level history counts time from 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(async::WallTime time) {
    // Worked example: 2001-01-02 00:00:00 UTC gives 86400.0; earlier times come out negative.
    constexpr auto referenceDate = sys_days(year(2001) / January / 1);
    return duration<double>(time - referenceDate).count();
}

// A DictationFailure carries its own text, which handleOperationFailure shows instead of the
// generic speechStopped message.
[[noreturn]] void fail(std::string_view message) { throw DictationFailure::message(std::string(message)); }

// After the limit this calls stop, ending the recording the same way a finish gesture does. It
// does nothing if timeout_ was cancelled during the sleep or the model is gone.
async::Task<void> stopAfter(std::weak_ptr<DictationModel> weak, async::Duration limit) {
    auto& task = co_await async::thisTask();
    co_await async::sleep(limit);
    if (task.isCancelled()) co_return;
    if (auto self = weak.lock()) self->stop();
}

// Holds the component strongly, so it lives until its cancel completes even after localSpeech_ is
// cleared.
async::Task<void> cancelSpeech(std::shared_ptr<SpeechTranscribing> speech) { co_await speech->cancel(); }

}  // namespace

void DictationModel::start(bool insertIntoPreviousApp) {
    // A start while busy is ignored; a second gesture does not restart the dictation.
    if (busy_) return;

    if (credential().empty()) {
        assign(Field::error, error_, std::optional<std::string>(DictationTexts::signInToDictate));
        setPhase(DictationTexts::signInToDictatePhase);
        // Only a shortcut start gets the overlay hint; either way the error and phase are set.
        if (insertIntoPreviousApp) {
            RecordingOverlay::Content hint;
            hint.status = phase_;
            hint.detail = DictationTexts::signInHint;
            hint.dismissAfter = signInHintSeconds;
            hint.recoveryTitle = DictationTexts::openOvrin;
            overlay_->show(std::move(hint));
        }
        // A key still held must not finish a dictation that never started.
        dependencies_.shortcuts->reset();
        return;
    }

    // A correction watch from the last insertion ends before a new dictation begins.
    dependencies_.insertion->cancelLearning();

    std::optional<Target> destination;
    if (insertIntoPreviousApp) {
        if (!dependencies_.microphoneAccessGranted()) {
            // Asking from here would put a permission prompt over the application the user is
            // dictating into; the dictation page asks instead.
            assign(Field::error, error_, std::optional<std::string>(DictationTexts::useRecordOnceForMicrophone));
            setPhase(DictationTexts::microphoneAccessNeeded);
            RecordingOverlay::Content hint;
            hint.status = phase_;
            hint.detail = DictationTexts::pressRecordHint;
            hint.recoveryTitle = DictationTexts::openOvrin;
            overlay_->show(std::move(hint));
            dependencies_.shortcuts->reset();
            return;
        }
        // Only shortcut starts capture a destination; a start from the page leaves it empty.
        destination = dependencies_.insertion->capture();
    }
    replace(Field::destination, destination_, std::move(destination));

    assign(Field::destinationEdited, destinationEdited_, false);
    assign(Field::insertOnCompletion, insertOnCompletion_, insertIntoPreviousApp);
    assign(Field::handsFree, handsFree_, !insertIntoPreviousApp);
    assign(Field::finishRequested, finishRequested_, false);
    assign(Field::insertionMessage, insertionMessage_, std::optional<std::string>());
    // busy turns on only after every check has passed; the early returns above leave it off.
    assign(Field::busy, busy_, true);
    assign(Field::error, error_, std::optional<std::string>());

    // This recording does not wait for it; a refresh that lands later serves the next one.
    refreshVocabulary(false);
    startLocal();
}

void DictationModel::startLocal() {
    // A pending recovery overlay from the previous dictation must not expire over this one.
    recoveryExpiry_.cancel();
    setLastResult("");
    setPhase(DictationTexts::starting);
    updateOverlay();
    assign(Field::transcript, transcript_, std::string());
    assign(Field::rawTranscript, rawTranscript_, std::string());
    assign(Field::cleanupNotice, cleanupNotice_, std::optional<std::string>());
    assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>());

    // Shown only when signed in, when the cache does not serve this identity, and when no notice
    // is already up.
    if (!credential().empty() && !vocabularyServes(vocabularyIdentity()) && !vocabularyNotice_)
        assign(Field::vocabularyNotice, vocabularyNotice_, std::optional<std::string>(DictationTexts::vocabularySyncing));

    Recording recording;
    recording.speech = dependencies_.makeSpeech();
    replace(Field::localSpeech, localSpeech_, recording.speech);
    // A setting changed mid-dictation applies to the next one.
    recording.cleanup = cleanupEnabled_;
    // A fresh ID makes callbacks from any earlier recording, which carry the old ID, ignore
    // themselves.
    renewRecordingID();
    recording.id = recordingID_;
    // The address and identity are copied now, so a change during the dictation does not affect
    // it.
    recording.baseURL = baseURL_;
    recording.identity = vocabularyIdentity();

    // The task holds the controller strongly until it ends; operation_ is the handle that cancel
    // and failRecording use to stop it.
    replace(Field::operation, operation_, async::spawn(executor(), runOperation(shared_from_this(), std::move(recording))));
}

async::Task<void> DictationModel::runOperation(std::shared_ptr<DictationModel> self, Recording recording) {
    auto& task = co_await async::thisTask();
    std::exception_ptr failure;
    // The failure is caught instead of left to propagate, so finishOperation always runs; the
    // failure is handled first, so error_ is set when finishOperation chooses between the recovery
    // overlay and hiding.
    try {
        co_await self->performDictation(recording);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) self->handleOperationFailure(failure, task.isCancelled());
    self->finishOperation(recording, task.isCancelled());
}

async::Task<void> DictationModel::performDictation(const Recording& recording) {
    auto& task = co_await async::thisTask();
    const std::optional<async::Duration> noLimit;
    const std::string genericTimeout(DictationTexts::operationTookTooLong);

    const auto serviceURL = Url::parse(recording.baseURL);
    // A bad address fails before microphone access is even asked for.
    if (!serviceURL) fail(DictationTexts::serviceAddressUnavailable);

    auto requestAccess = dependencies_.requestMicrophoneAccess;
    // No time limit: a permission prompt may wait on the user for as long as it takes.
    const bool allowed = co_await async::CancellableOperation::run(noLimit, genericTimeout, requestAccess);
    if (!allowed) fail(PlatformTexts::allowMicrophoneAccess);
    task.throwIfCancelled();

    // Terms loaded after this point serve the next recording, not this one.
    auto terms = vocabularyCache_.terms(vocabularyIdentity(), executor().wallNow());

    std::shared_ptr<TranscriptCleaning> session;
    // Created with an empty transcript; the partial results prepare it as speech arrives.
    if (recording.cleanup) session = dependencies_.makeCleanupSession("");

    // Callbacks may outlive this dictation inside the speech component, so they hold nothing
    // strongly but what they own, and act only while their recording is current.
    std::weak_ptr<DictationModel> weak = weak_from_this();
    const Identifier id = recording.id;
    auto onStatus = [weak, id](const std::string& status) {
        auto self = weak.lock();
        // A status from a recording that is no longer current is dropped.
        if (!self || self->recordingID_ != id) return;
        self->setPhase(status);
        self->updateOverlay();
    };
    auto onPartial = [weak, id, session](const std::string& text) {
        auto self = weak.lock();
        if (!self || self->recordingID_ != id) return;
        self->assign(Field::transcript, self->transcript_, text);
        // Warms the language model on the words so far while the user is still speaking.
        if (session) session->prepare(text);
    };
    auto stream = std::make_shared<ChunkStream>();
    auto operationContext = task.shared_from_this();
    // Throwing aborts speech preparation before the microphone opens, when the operation was
    // cancelled or a newer recording has replaced this one.
    auto onReadyForAudio = [weak, id, stream, operationContext] {
        operationContext->throwIfCancelled();
        auto self = weak.lock();
        if (!self || self->recordingID_ != id) throw async::CancellationError();
        *stream = self->beginRecording(id);
    };
    auto speech = recording.speech;
    auto prepareSpeech = [speech, onStatus, onPartial, onReadyForAudio] {
        return speech->prepare(std::string(speechLocale), onStatus, onPartial, onReadyForAudio);
    };
    // Setup longer than speechSetupLimit fails with speechSetupTooLong.
    const std::optional<async::Duration> setupLimit = speechSetupLimit;
    const std::string setupTimeout(DictationTexts::speechSetupTooLong);
    co_await async::CancellableOperation::run(setupLimit, setupTimeout, prepareSpeech);
    task.throwIfCancelled();

    // The stream stays empty if speech never called onReadyForAudio.
    if (!*stream) fail(DictationTexts::microphoneDidNotStart);

    auto chunks = *stream;
    auto transcribe = [speech, chunks] { return speech->transcribe(chunks); };
    // Transcription ends when the chunk stream ends, which happens when stop or finishOperation
    // closes the microphone; after stop, armTimeout bounds the wait.
    auto text = co_await async::CancellableOperation::run(noLimit, genericTimeout, transcribe);
    task.throwIfCancelled();
    // The transcript has arrived, so the maximum-recording or finalization timer must not fire.
    timeout_.cancel();
    setRecording(false);

    std::string raw = std::move(text);
    task.throwIfCancelled();
    // Late partials, levels and capture failures of this recording are ignored from here on.
    renewRecordingID();

    co_await deliverResult(recording, std::move(raw), std::move(terms), std::move(session));
}

ChunkStream DictationModel::beginRecording(Identifier id) {
    // Each recording draws a fresh level history.
    levels_.reset();

    std::weak_ptr<DictationModel> weak = weak_from_this();
    async::Executor* mainExecutor = &executor();
    auto& microphone = *dependencies_.microphone;
    // Both run on the sound server's thread: they only post to the main executor.
    microphone.onLevels = [weak, id, mainExecutor](const std::vector<float>& levels, double seconds) {
        mainExecutor->post([weak, id, levels, seconds] {
            if (auto self = weak.lock()) self->forwardLevels(id, levels, seconds);
        });
    };
    microphone.onFailure = [weak, id, mainExecutor](const std::string& message) {
        mainExecutor->post([weak, id, message] {
            auto self = weak.lock();
            // A failure reported by an older recording is dropped.
            if (self && self->recordingID_ == id) self->failRecording(message);
        });
    };
    // Started after both callbacks are installed, so a level or failure on the first buffer is not
    // lost.
    auto stream = microphone.start();

    setRecording(true);
    setPhase(DictationTexts::listening);
    updateOverlay();
    // The timer calls stop after maximumRecording.
    replace(Field::timeout, timeout_, async::spawn(executor(), stopAfter(weak, maximumRecording)));
    return stream;
}

void DictationModel::forwardLevels(Identifier id, const std::vector<float>& levels, double seconds) {
    // Levels that arrive after recording stopped, or from an older ID, are dropped.
    if (recordingID_ != id || !recording_) return;
    levels_.push(levels, seconds, secondsSinceReferenceDate(executor().wallNow()));
}

void DictationModel::handleOperationFailure(std::exception_ptr failure, bool operationCancelled) {
    try {
        std::rethrow_exception(failure);
    } catch (const async::CancellationError&) {
        // A failure that cancelled the operation has already said why.
        if (!error_) setPhase(DictationTexts::cancelled);
        return;
    } catch (const DictationFailure& dictationFailure) {
        // After a cancellation, cancel or failRecording has already set the phase, so a failure
        // that surfaces later is dropped.
        if (operationCancelled) return;
        assign(Field::error, error_, std::optional<std::string>(dictationFailure.text()));
    } catch (...) {
        if (operationCancelled) return;
        assign(Field::error, error_, std::optional<std::string>(DictationTexts::speechStopped));
    }
    setPhase(DictationTexts::couldNotFinish);
}

void DictationModel::finishOperation(const Recording& recording, bool operationCancelled) {
    // Runs once at the end of every operation; a cancelled one leaves no raw transcript.
    if (operationCancelled) assign(Field::rawTranscript, rawTranscript_, std::string());
    // The microphone and timer are stopped again, since a failure can arrive while either is still
    // running.
    dependencies_.microphone->stop();
    setRecording(false);
    timeout_.cancel();
    renewRecordingID();
    cancelSpeechLater(recording.speech);
    replace(Field::localSpeech, localSpeech_, std::shared_ptr<SpeechTranscribing>());
    assign(Field::busy, busy_, false);
    // Resets the monitor, so a key still held does not act on the next dictation.
    dependencies_.shortcuts->reset();
    // cancel clears insertOnCompletion, so a cancelled dictation hides the overlay rather than
    // showing recovery.
    if (insertOnCompletion_ && (insertionMessage_ || error_)) showRecoveryOverlay();
    else hideOverlay();
    replace(Field::destination, destination_, std::optional<Target>());
}

void DictationModel::stop() {
    if (recording_) {
        // Closing the microphone ends the chunk stream, which lets the transcription finish.
        dependencies_.microphone->stop();
        setRecording(false);
        // With finishRequested set, a second stop finds neither branch and does nothing.
        assign(Field::finishRequested, finishRequested_, true);
        setPhase(DictationTexts::finishing);
        updateOverlay();
        // armTimeout cancels the maximum-recording timer first, so only the finalization limit
        // remains; if it expires, failRecording reports finalizationTooLong.
        armTimeout(dependencies_.finalizationTimeout, std::string(DictationTexts::finalizationTooLong));
    } else if (busy_ && !finishRequested_) {
        // A finish before the microphone opened (a short tap while speech loads) abandons it.
        cancel();
    }
}

void DictationModel::cancel() {
    // Even when idle: Escape also ends a correction watch.
    dependencies_.insertion->cancelLearning();
    if (!busy_) return;
    setPhase(DictationTexts::cancelled);
    // Later partials and levels from this recording now find a different ID and are ignored.
    renewRecordingID();
    assign(Field::insertOnCompletion, insertOnCompletion_, false);
    recoveryExpiry_.cancel();
    assign(Field::transcript, transcript_, std::string());
    assign(Field::rawTranscript, rawTranscript_, std::string());
    setLastResult("");
    hideOverlay();
    // runOperation still calls finishOperation afterwards, with the cancelled flag set.
    operation_.cancel();
    timeout_.cancel();
    dependencies_.microphone->stop();
    setRecording(false);
    cancelSpeechLater(localSpeech_);
}

// error_ is set before the operation is cancelled, so the CancellationError branch keeps this
// message instead of writing the cancelled phase.
void DictationModel::failRecording(const std::string& message) {
    if (!busy_) return;
    renewRecordingID();
    assign(Field::error, error_, std::optional<std::string>(message));
    setPhase(DictationTexts::couldNotFinish);
    operation_.cancel();
    timeout_.cancel();
    dependencies_.microphone->stop();
    setRecording(false);
    cancelSpeechLater(localSpeech_);
}

void DictationModel::armTimeout(async::Duration duration, std::string message) {
    // Only one timer at a time: any earlier one is cancelled before the new one is armed.
    timeout_.cancel();
    auto expire = [](std::weak_ptr<DictationModel> weak, async::Duration limit, std::string text) -> async::Task<void> {
        auto& task = co_await async::thisTask();
        co_await async::sleep(limit);
        if (task.isCancelled()) co_return;
        if (auto self = weak.lock()) self->failRecording(text);
    };
    replace(Field::timeout, timeout_, async::spawn(executor(), expire(weak_from_this(), duration, std::move(message))));
}

void DictationModel::cancelSpeechLater(std::shared_ptr<SpeechTranscribing> speech) {
    // A null component is skipped; the cancel runs in the background, so callers do not wait for
    // it.
    if (speech) async::spawn(executor(), cancelSpeech(std::move(speech)));
}

}  // namespace ovrin
