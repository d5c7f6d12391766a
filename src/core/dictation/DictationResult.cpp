// What becomes of a dictation's final text: cleanup, commit, paste, and the recovery offered
// when the paste or the dictation failed.

#include "core/async/Sleep.h"
#include "core/common/CancellationError.h"
#include "core/dictation/DictationSession.h"
#include "core/dictation/DictationTexts.h"
#include "core/insertion/TextJoining.h"

namespace ovrin {

using Field = DictationField;

namespace {

std::string_view cleanupStatusText(CleanupOutcome outcome) {
    switch (outcome) {
    case CleanupOutcome::changed: return DictationTexts::cleanedUp;
    case CleanupOutcome::unchanged: return DictationTexts::cleanupMadeNoChanges;
    case CleanupOutcome::skipped: return DictationTexts::cleanupSkipped;
    }
    return DictationTexts::cleanupSkipped;
}

// The footnotes about the text, as one: how recognition went first, then what cleanup said.
std::optional<std::string> joinedNotices(std::optional<std::string> speech, std::optional<std::string> cleanup) {
    if (!speech) return cleanup;
    if (!cleanup) return speech;
    return *speech + " " + *cleanup;
}

}  // namespace

async::Task<void> DictationSession::deliverResult(const Recording& recording, std::string raw,
                                                  std::vector<std::string> terms,
                                                  std::shared_ptr<TranscriptCleaning> session) {
    auto& task = co_await async::thisTask();

    if (recording.cleanup) {
        setPhase(DictationTexts::cleaningUp);
        updateOverlay();
    }

    // How the speech component made the text, when the user should know (a local
    // transcription server that did not answer in time, say); it comes before cleanup's word.
    const auto speechNotice = recording.speech ? recording.speech->finalNotice() : std::nullopt;
    std::string final;
    // Kept for the paste, which must not lower them where the text continues a sentence.
    auto ownCapitals = TextJoining::ownCapitals(raw, terms);
    if (session) {
        auto cleaning = session->cleanTranscript(raw, std::move(terms));
        auto result = co_await std::move(cleaning);
        task.throwIfCancelled();
        fields_.assign(Field::cleanupNotice, cleanupNotice_, joinedNotices(speechNotice, result.notice));
        fields_.assign(Field::cleanupStatus, cleanupStatus_,
                       std::optional<std::string>(cleanupStatusText(result.outcome)));
        final = std::move(result.text);
    } else {
        task.throwIfCancelled();
        fields_.assign(Field::cleanupNotice, cleanupNotice_, speechNotice);
        fields_.assign(Field::cleanupStatus, cleanupStatus_,
                       std::optional<std::string>(DictationTexts::cleanupTurnedOff));
        final = raw;
    }

    // The account or the service changed meanwhile: the text belongs to someone else.
    if (settings_.vocabularyIdentity() != recording.identity) throw CancellationError();

    fields_.assign(Field::rawTranscript, rawTranscript_, std::move(raw));
    fields_.assign(Field::transcript, transcript_, final);
    fields_.assign(Field::error, error_, std::optional<std::string>());
    remember(final, recording.id);
    setPhase(final.empty() ? DictationTexts::noSpeechDetected : DictationTexts::done);
    updateOverlay();

    if (insertOnCompletion_ && !transcript_.empty()) {
        // A capture that has not answered yet still decides where the text may go.
        if (capture_ && !capture_.isDone()) {
            co_await capture_.value();
            task.throwIfCancelled();
        }
        // Asked again right before the paste keys, while this task awaits the paste.
        auto userEdited = [this] { return destinationEdited_; };
        auto message =
            co_await dependencies_.insertion->insert(transcript_, destination_, userEdited, std::move(ownCapitals));
        task.throwIfCancelled();
        const bool pasted = !message;
        fields_.assign(Field::insertionMessage, insertionMessage_, std::move(message));
        if (pasted) {
            setPhase(DictationTexts::pasteSent);
            updateOverlay();
        }
    }
}

void DictationSession::remember(std::string text, Identifier recording) {
    recoveryExpiry_.cancel();
    setLastResult(std::move(text));
    resultRecording_ = recording;
    auto expire = [](std::weak_ptr<DictationSession> weak, async::Duration retention) -> async::Task<void> {
        auto& task = co_await async::thisTask();
        co_await async::sleep(retention);
        if (task.isCancelled()) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        self->setLastResult("");
        self->fields_.assign(Field::rawTranscript, self->rawTranscript_, std::string());
        self->forgetCleanupStatus();
        if (!self->busy_) self->fields_.assign(Field::transcript, self->transcript_, std::string());
    };
    fields_.replace(Field::recoveryExpiry, recoveryExpiry_,
                    async::spawn(executor(), expire(weakSelf(), resultRetention)));
}

void DictationSession::showRecoveryOverlay(bool offersResult) {
    RecordingOverlay::Content content;
    if (offersResult) {
        // With an error the dictation stopped after its text was kept; without one the paste failed.
        content.status = error_ ? DictationTexts::dictationStopped : DictationTexts::couldNotPaste;
        content.detail = DictationTexts::copyRecoveredDictation;
        content.recoveryTitle = DictationTexts::copy;
    } else {
        content.status = DictationTexts::dictationStopped;
        content.detail = DictationTexts::openOvrinToTryAgain;
        content.recoveryTitle = DictationTexts::openOvrin;
    }
    content.dismissAfter = recoveryOverlaySeconds;
    std::weak_ptr<DictationSession> weak = weakSelf();
    content.recover = [weak, offersResult] {
        auto self = weak.lock();
        if (!self) return;
        if (offersResult && !self->lastResult_.empty()) {
            self->copyResult();
            RecordingOverlay::Content copied;
            copied.status = DictationTexts::copied;
            copied.detail = DictationTexts::readyToPaste;
            copied.dismissAfter = copiedSeconds;
            copied.recoveryTitle = DictationTexts::openOvrin;
            self->overlay_->show(std::move(copied));
            return;
        }
        // The result has expired: the main window shows the error and the transcript instead.
        self->hideOverlay();
        if (self->openRecovery_) self->openRecovery_();
    };
    overlay_->show(std::move(content));
}

void DictationSession::copyResult() {
    if (lastResult_.empty()) return;
    dependencies_.pasteboard->replaceWithText(lastResult_);
}

}  // namespace ovrin
