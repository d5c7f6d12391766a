// Starting a dictation, bringing up speech and the microphone, stopping, cancelling and failing
// it, and the final step every dictation ends with. What becomes of the text is in
// DictationResult.cpp.

#include "core/dictation/DictationSession.h"

#include "core/async/CancellableOperation.h"
#include "core/async/Sleep.h"
#include "core/common/CancellationError.h"
#include "core/common/DictationFailure.h"
#include "core/common/PlatformTexts.h"
#include "core/dictation/DictationTexts.h"
#include "core/service/Url.h"

#include <chrono>

namespace ovrin {

using Field = DictationField;

namespace {

using namespace std::chrono;

// The level history counts time from 2001-01-01 00:00:00 UTC.
double secondsSinceReferenceDate(async::WallTime time) {
    constexpr auto referenceDate = sys_days(year(2001) / January / 1);
    return duration<double>(time - referenceDate).count();
}

[[noreturn]] void fail(std::string_view message) { throw DictationFailure::message(std::string(message)); }

// The time limit of a step, said in the words of the step that overran it.
async::Task<void> sayingOnTimeout(async::Task<void> step, std::string_view sentence) {
    try {
        co_await std::move(step);
    } catch (const async::TimeoutError&) {
        fail(sentence);
    }
}

async::Task<void> stopAfter(std::weak_ptr<DictationSession> weak, async::Duration limit) {
    auto& task = co_await async::thisTask();
    co_await async::sleep(limit);
    if (task.isCancelled()) co_return;
    if (auto self = weak.lock()) self->stop();
}

async::Task<void> cancelSpeech(std::shared_ptr<SpeechTranscribing> speech) { co_await speech->cancel(); }

}  // namespace

DictationSession::DictationSession(const DictationDependencies& dependencies, const ControllerSettings& settings,
                                   VocabularySync& vocabulary, IdentifierSource& identifiers, FieldWriter fields)
    : dependencies_(dependencies), settings_(settings), vocabulary_(vocabulary), identifiers_(identifiers),
      fields_(fields), overlay_(dependencies.makeOverlay(levels_)), recordingID_(identifiers.fresh()) {}

DictationSession::~DictationSession() {
    // Every task that could still run holds the session weakly by now; stop them anyway so
    // nothing keeps waiting for a controller that is gone.
    for (auto* handle : {&operation_, &timeout_, &recoveryExpiry_}) handle->cancel();
}

void DictationSession::refuse(std::string_view error, std::string_view phase,
                              std::optional<RecordingOverlay::Content> hint) {
    fields_.assign(Field::error, error_, std::optional<std::string>(error));
    setPhase(phase);
    if (hint) {
        hint->status = phase_;
        hint->recoveryTitle = DictationTexts::openOvrin;
        overlay_->show(std::move(*hint));
    }
    // A key still held must not finish a dictation that never started.
    dependencies_.shortcuts->reset();
}

void DictationSession::start(bool insertIntoPreviousApp) {
    if (busy_) return;

    if (settings_.credential().empty()) {
        std::optional<RecordingOverlay::Content> hint;
        if (insertIntoPreviousApp) {
            hint.emplace();
            hint->detail = DictationTexts::signInHint;
            hint->dismissAfter = signInHintSeconds;
        }
        refuse(DictationTexts::signInToDictate, DictationTexts::signInToDictatePhase, std::move(hint));
        return;
    }

    dependencies_.insertion->cancelLearning();

    if (insertIntoPreviousApp && !dependencies_.microphoneAccessGranted()) {
        // Asking from here would put a permission prompt over the application the user is
        // dictating into; the dictation page asks instead.
        RecordingOverlay::Content hint;
        hint.detail = DictationTexts::pressRecordHint;
        refuse(DictationTexts::useRecordOnceForMicrophone, DictationTexts::microphoneAccessNeeded, std::move(hint));
        return;
    }
    fields_.replace(Field::destination, destination_, std::optional<Target>());
    if (insertIntoPreviousApp) captureDestination();

    fields_.assign(Field::destinationEdited, destinationEdited_, false);
    fields_.assign(Field::insertOnCompletion, insertOnCompletion_, insertIntoPreviousApp);
    fields_.assign(Field::handsFree, handsFree_, !insertIntoPreviousApp);
    fields_.assign(Field::finishRequested, finishRequested_, false);
    fields_.assign(Field::insertionMessage, insertionMessage_, std::optional<std::string>());
    fields_.assign(Field::busy, busy_, true);
    fields_.assign(Field::error, error_, std::optional<std::string>());

    // This recording does not wait for it; a refresh that lands later serves the next one.
    vocabulary_.refresh(false);
    startLocal();
}

// Where the text goes is read now, at the key press, while the result is still far off; the
// paste waits for it.
void DictationSession::captureDestination() {
    auto capture = [](std::weak_ptr<DictationSession> weak, std::shared_ptr<TextInserting> insertion,
                      std::uint64_t generation) -> async::Task<void> {
        std::optional<Target> target;
        try {
            target = co_await insertion->capture();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // A destination that cannot be read is no destination: the result waits to be copied.
        }
        auto self = weak.lock();
        if (!self || self->captureGeneration_ != generation) co_return;
        self->fields_.replace(Field::destination, self->destination_, std::move(target));
    };
    capture_ = async::spawn(executor(), capture(weakSelf(), dependencies_.insertion, ++captureGeneration_));
}

void DictationSession::startLocal() {
    // The previous result stays until this dictation has one of its own: a tap by accident must
    // not take away text that is waiting to be copied.
    setPhase(DictationTexts::starting);
    updateOverlay();
    fields_.assign(Field::transcript, transcript_, std::string());
    fields_.assign(Field::rawTranscript, rawTranscript_, std::string());
    fields_.assign(Field::cleanupNotice, cleanupNotice_, std::optional<std::string>());
    fields_.assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>());

    if (!settings_.credential().empty() && !vocabulary_.serves(settings_.vocabularyIdentity()))
        vocabulary_.noteRecordingWithoutTerms();

    Recording recording;
    recording.speech = dependencies_.makeSpeech();
    fields_.replace(Field::localSpeech, localSpeech_, recording.speech);
    // A setting changed mid-dictation applies to the next one.
    recording.cleanup = settings_.cleanupEnabled;
    renewRecordingID();
    recording.id = recordingID_;
    recording.baseURL = settings_.baseURL;
    recording.identity = settings_.vocabularyIdentity();

    fields_.replace(Field::operation, operation_,
                    async::spawn(executor(), runOperation(strongSelf(), std::move(recording))));
}

async::Task<void> DictationSession::runOperation(std::shared_ptr<DictationSession> self, Recording recording) {
    auto& task = co_await async::thisTask();
    std::exception_ptr failure;
    try {
        co_await self->performDictation(recording);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) self->handleOperationFailure(failure, task.isCancelled());
    self->finishOperation(recording, task.isCancelled());
}

async::Task<void> DictationSession::performDictation(const Recording& recording) {
    auto& task = co_await async::thisTask();
    const std::optional<async::Duration> noLimit;

    const auto serviceURL = Url::parse(recording.baseURL);
    if (!serviceURL) fail(DictationTexts::serviceAddressUnavailable);

    auto requestAccess = dependencies_.requestMicrophoneAccess;
    const bool allowed = co_await async::CancellableOperation::run(noLimit, requestAccess);
    if (!allowed) fail(PlatformTexts::allowMicrophoneAccess);
    task.throwIfCancelled();

    // Terms loaded after this point serve the next recording, not this one.
    auto terms = vocabulary_.cache().terms(settings_.vocabularyIdentity(), executor().wallNow());
    // With cleanup off the recognised text is delivered as it is and the vocabulary plays no part,
    // in recognition either: a term recognised there would come out in the recognizer's lower case.
    recording.speech->useVocabulary(recording.cleanup ? terms : std::vector<std::string>{});

    std::shared_ptr<TranscriptCleaning> session;
    if (recording.cleanup) session = dependencies_.makeCleanupSession("");

    // Callbacks may outlive this dictation inside the speech component, so they hold nothing
    // strongly but what they own, and act only while their recording is current.
    std::weak_ptr<DictationSession> weak = weakSelf();
    const Identifier id = recording.id;
    auto onStatus = [weak, id](const std::string& status) {
        auto self = weak.lock();
        if (!self || self->recordingID_ != id) return;
        self->setPhase(status);
        self->updateOverlay();
    };
    auto onPartial = [weak, id, session](const std::string& text) {
        auto self = weak.lock();
        if (!self || self->recordingID_ != id) return;
        self->fields_.assign(Field::transcript, self->transcript_, text);
        // Warms the language model on the words so far while the user is still speaking.
        if (session) session->prepare(text);
    };
    auto stream = std::make_shared<ChunkStream>();
    auto operationContext = task.shared_from_this();
    auto onReadyForAudio = [weak, id, stream, operationContext] {
        operationContext->throwIfCancelled();
        auto self = weak.lock();
        if (!self || self->recordingID_ != id) throw CancellationError();
        *stream = self->beginRecording(id);
    };
    auto speech = recording.speech;
    auto prepareSpeech = [speech, onStatus, onPartial, onReadyForAudio] {
        return speech->prepare(std::string(speechLocale), onStatus, onPartial, onReadyForAudio);
    };
    const std::optional<async::Duration> setupLimit = speechSetupLimit;
    co_await sayingOnTimeout(async::CancellableOperation::run(setupLimit, prepareSpeech),
                             DictationTexts::speechSetupTooLong);
    task.throwIfCancelled();

    if (!*stream) fail(DictationTexts::microphoneDidNotStart);

    auto chunks = *stream;
    auto transcribe = [speech, chunks] { return speech->transcribe(chunks); };
    auto text = co_await async::CancellableOperation::run(noLimit, transcribe);
    task.throwIfCancelled();
    timeout_.cancel();
    setRecording(false);

    std::string raw = std::move(text);
    task.throwIfCancelled();
    // Late partials, levels and capture failures of this recording are ignored from here on.
    renewRecordingID();

    co_await deliverResult(recording, std::move(raw), std::move(terms), std::move(session));
}

ChunkStream DictationSession::beginRecording(Identifier id) {
    levels_.reset();

    std::weak_ptr<DictationSession> weak = weakSelf();
    async::Executor* mainExecutor = &executor();
    auto& microphone = *dependencies_.microphone;
    // All three run on the sound server's thread: they only post to the main executor.
    microphone.onLevels = [weak, id, mainExecutor](const std::vector<float>& levels, double seconds) {
        mainExecutor->post([weak, id, levels, seconds] {
            if (auto self = weak.lock()) self->forwardLevels(id, levels, seconds);
        });
    };
    microphone.onFailure = [weak, id, mainExecutor](const std::string& message) {
        mainExecutor->post([weak, id, message] {
            auto self = weak.lock();
            if (self && self->recordingID_ == id) self->failRecording(message);
        });
    };
    microphone.onStarted = [weak, id, mainExecutor] {
        mainExecutor->post([weak, id] {
            auto self = weak.lock();
            if (self && self->recordingID_ == id) self->microphoneOpened();
        });
    };
    return microphone.start();
}

void DictationSession::microphoneOpened() {
    // "Listening" is a promise that speech is being recorded: it waits for the device, so the
    // user does not start talking into a microphone that is still opening.
    if (!busy_ || recording_ || finishRequested_) return;
    setRecording(true);
    setPhase(DictationTexts::listening);
    updateOverlay();
    fields_.replace(Field::timeout, timeout_, async::spawn(executor(), stopAfter(weakSelf(), maximumRecording)));
}

void DictationSession::forwardLevels(Identifier id, const std::vector<float>& levels, double seconds) {
    if (recordingID_ != id || !recording_) return;
    levels_.push(levels, seconds, secondsSinceReferenceDate(executor().wallNow()));
}

void DictationSession::handleOperationFailure(std::exception_ptr failure, bool operationCancelled) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        // A failure that cancelled the operation has already said why.
        if (!error_) setPhase(DictationTexts::cancelled);
        return;
    } catch (const DictationFailure& dictationFailure) {
        if (operationCancelled) return;
        fields_.assign(Field::error, error_, std::optional<std::string>(dictationFailure.text()));
    } catch (...) {
        // Every collaborator names its own failures; anything else escaped the speech component.
        if (operationCancelled) return;
        fields_.assign(Field::error, error_, std::optional<std::string>(DictationTexts::speechStopped));
    }
    setPhase(DictationTexts::couldNotFinish);
}

void DictationSession::finishOperation(const Recording& recording, bool operationCancelled) {
    if (operationCancelled) fields_.assign(Field::rawTranscript, rawTranscript_, std::string());
    dependencies_.microphone->stop();
    setRecording(false);
    timeout_.cancel();
    renewRecordingID();
    cancelSpeechLater(recording.speech);
    fields_.replace(Field::localSpeech, localSpeech_, std::shared_ptr<SpeechTranscribing>());
    fields_.assign(Field::busy, busy_, false);
    dependencies_.shortcuts->reset();
    if (insertOnCompletion_ && (insertionMessage_ || error_))
        showRecoveryOverlay(!lastResult_.empty() && resultRecording_ == recording.id);
    else hideOverlay();
    forgetDestination();
}

void DictationSession::forgetDestination() {
    ++captureGeneration_;
    capture_.cancel();
    capture_ = {};
    fields_.replace(Field::destination, destination_, std::optional<Target>());
}

void DictationSession::stop() {
    if (recording_) {
        // Closing the microphone ends the chunk stream, which lets the transcription finish.
        dependencies_.microphone->stop();
        setRecording(false);
        fields_.assign(Field::finishRequested, finishRequested_, true);
        setPhase(DictationTexts::finishing);
        updateOverlay();
        armTimeout(dependencies_.finalizationTimeout, std::string(DictationTexts::finalizationTooLong));
    } else if (busy_ && !finishRequested_) {
        // A finish before the microphone opened (a short tap while speech loads) abandons it.
        cancel();
    }
}

void DictationSession::cancel() {
    // Even when idle: Escape also ends a correction watch.
    dependencies_.insertion->cancelLearning();
    if (!busy_) return;
    setPhase(DictationTexts::cancelled);
    renewRecordingID();
    fields_.assign(Field::insertOnCompletion, insertOnCompletion_, false);
    fields_.assign(Field::transcript, transcript_, std::string());
    fields_.assign(Field::rawTranscript, rawTranscript_, std::string());
    hideOverlay();
    operation_.cancel();
    timeout_.cancel();
    dependencies_.microphone->stop();
    setRecording(false);
    cancelSpeechLater(localSpeech_);
}

void DictationSession::failRecording(const std::string& message) {
    if (!busy_) return;
    renewRecordingID();
    fields_.assign(Field::error, error_, std::optional<std::string>(message));
    setPhase(DictationTexts::couldNotFinish);
    operation_.cancel();
    timeout_.cancel();
    dependencies_.microphone->stop();
    setRecording(false);
    cancelSpeechLater(localSpeech_);
}

void DictationSession::armTimeout(async::Duration duration, std::string message) {
    timeout_.cancel();
    auto expire = [](std::weak_ptr<DictationSession> weak, async::Duration limit,
                     std::string text) -> async::Task<void> {
        auto& task = co_await async::thisTask();
        co_await async::sleep(limit);
        if (task.isCancelled()) co_return;
        if (auto self = weak.lock()) self->failRecording(text);
    };
    fields_.replace(Field::timeout, timeout_,
                    async::spawn(executor(), expire(weakSelf(), duration, std::move(message))));
}

void DictationSession::cancelSpeechLater(std::shared_ptr<SpeechTranscribing> speech) {
    if (speech) async::spawn(executor(), cancelSpeech(std::move(speech)));
}

void DictationSession::markDestinationEdited() { fields_.assign(Field::destinationEdited, destinationEdited_, true); }

void DictationSession::goHandsFree() {
    fields_.assign(Field::handsFree, handsFree_, true);
    updateOverlay();
}

// The fields the windows watch.

void DictationSession::setPhase(std::string_view phase) { fields_.assign(Field::phase, phase_, std::string(phase)); }

void DictationSession::setRecording(bool recording) {
    if (recording_ == recording) return;
    recording_ = recording;
    fields_.notify(Field::recording);
    if (!dependencies_.playsSounds) return;
    if (recording) dependencies_.sounds->playStart();
    else dependencies_.sounds->playStop();
}

void DictationSession::setLastResult(std::string text) {
    fields_.assign(Field::lastResult, lastResult_, std::move(text));
}

void DictationSession::setOpenRecovery(Action action) {
    fields_.replace(Field::openRecovery, openRecovery_, std::move(action));
}

void DictationSession::setTranscript(std::string text) {
    if (busy_) return;
    fields_.assign(Field::transcript, transcript_, std::move(text));
}

void DictationSession::forgetResult() {
    recoveryExpiry_.cancel();
    setLastResult("");
    fields_.assign(Field::rawTranscript, rawTranscript_, std::string());
    fields_.assign(Field::transcript, transcript_, std::string());
}

void DictationSession::forgetCleanupStatus() {
    fields_.assign(Field::cleanupNotice, cleanupNotice_, std::optional<std::string>());
    fields_.assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>());
}

void DictationSession::clearMessages() {
    fields_.assign(Field::insertionMessage, insertionMessage_, std::optional<std::string>());
    fields_.assign(Field::error, error_, std::optional<std::string>());
    if (!busy_) setPhase(DictationTexts::ready);
}

// The overlay.

void DictationSession::updateOverlay() {
    if (!insertOnCompletion_) return;
    std::string detail;
    if (settings_.fixture) {
        detail = DictationTexts::fixtureDetail;
    } else if (handsFree_) {
        detail = "Tap ";
        detail += title(settings_.shortcut);
        detail += " to finish · Esc to cancel";
    } else {
        detail = DictationTexts::releaseToFinish;
    }
    RecordingOverlay::Content content;
    content.status = phase_;
    content.detail = std::move(detail);
    content.processing = busy_ && !recording_;
    content.recoveryTitle = DictationTexts::openOvrin;
    overlay_->show(std::move(content));
}

void DictationSession::dismissOverlay() {
    if (busy_) return;
    hideOverlay();
}

void DictationSession::hideOverlay() { overlay_->hide(); }

}  // namespace ovrin
