// What becomes of a dictation's final text: cleanup, commit, paste, and the recovery offered
// when the paste or the dictation failed.

#include "core/async/CancellationError.h"
#include "core/async/Sleep.h"
#include "core/dictation/DictationModel.h"
#include "core/dictation/DictationTexts.h"

namespace ovrin {

namespace {

std::string_view cleanupStatusText(CleanupOutcome outcome) {
    switch (outcome) {
    case CleanupOutcome::changed: return DictationTexts::cleanedUp;
    case CleanupOutcome::unchanged: return DictationTexts::cleanupMadeNoChanges;
    case CleanupOutcome::skipped: return DictationTexts::cleanupSkipped;
    }
    return DictationTexts::cleanupSkipped;
}

}  // namespace

async::Task<void> DictationModel::deliverResult(const Recording& recording, std::string raw,
                                                std::vector<std::string> terms,
                                                std::shared_ptr<TranscriptCleaning> session) {
    auto& task = co_await async::thisTask();

    if (recording.cleanup) {
        setPhase(DictationTexts::cleaningUp);
        updateOverlay();
    }

    std::string final;
    if (session) {
        auto cleaning = session->cleanTranscript(raw, std::move(terms));
        auto result = co_await std::move(cleaning);
        task.throwIfCancelled();
        assign(Field::cleanupNotice, cleanupNotice_, result.notice);
        assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>(cleanupStatusText(result.outcome)));
        final = std::move(result.text);
    } else {
        task.throwIfCancelled();
        assign(Field::cleanupNotice, cleanupNotice_, std::optional<std::string>());
        assign(Field::cleanupStatus, cleanupStatus_, std::optional<std::string>(DictationTexts::cleanupTurnedOff));
        final = raw;
    }

    // The account or the service changed meanwhile: the text belongs to someone else.
    if (vocabularyIdentity() != recording.identity) throw async::CancellationError();

    assign(Field::rawTranscript, rawTranscript_, std::move(raw));
    assign(Field::transcript, transcript_, final);
    assign(Field::error, error_, std::optional<std::string>());
    remember(final);
    setPhase(final.empty() ? DictationTexts::noSpeechDetected : DictationTexts::done);
    updateOverlay();

    if (insertOnCompletion_ && !transcript_.empty()) {
        auto message = dependencies_.insertion->insert(transcript_, destination_, destinationEdited_);
        const bool pasted = !message;
        assign(Field::insertionMessage, insertionMessage_, std::move(message));
        if (pasted) {
            setPhase(DictationTexts::pasteSent);
            updateOverlay();
        }
    }
}

void DictationModel::remember(std::string text) {
    recoveryExpiry_.cancel();
    setLastResult(std::move(text));
    auto expire = [](std::weak_ptr<DictationModel> weak, async::Duration retention) -> async::Task<void> {
        auto& task = co_await async::thisTask();
        co_await async::sleep(retention);
        if (task.isCancelled()) co_return;
        auto self = weak.lock();
        if (!self) co_return;
        self->setLastResult("");
        self->assign(Field::rawTranscript, self->rawTranscript_, std::string());
        self->assign(Field::cleanupStatus, self->cleanupStatus_, std::optional<std::string>());
        self->assign(Field::cleanupNotice, self->cleanupNotice_, std::optional<std::string>());
        if (!self->busy_) self->assign(Field::transcript, self->transcript_, std::string());
    };
    replace(Field::recoveryExpiry, recoveryExpiry_, async::spawn(executor(), expire(weak_from_this(), resultRetention)));
}

void DictationModel::showRecoveryOverlay() {
    const bool hasResult = !lastResult_.empty();
    RecordingOverlay::Content content;
    if (hasResult) {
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
    std::weak_ptr<DictationModel> weak = weak_from_this();
    content.recover = [weak, hasResult] {
        auto self = weak.lock();
        if (!self) return;
        if (hasResult && !self->lastResult_.empty()) {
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

void DictationModel::copyResult() {
    if (lastResult_.empty()) return;
    dependencies_.pasteboard->replaceWithText(lastResult_);
}

}  // namespace ovrin
