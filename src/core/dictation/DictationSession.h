#pragma once

#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/dictation/ControllerSettings.h"
#include "core/dictation/DictationDependencies.h"
#include "core/dictation/DictationFields.h"
#include "core/dictation/VocabularySync.h"
#include "core/insertion/TextInsertionTarget.h"
#include "core/speech/SpeechTranscribing.h"
#include "core/text/TranscriptCleaning.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/RecordingOverlay.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The life of one dictation at a time: starting it, bringing up speech and the microphone,
// stopping, cancelling and failing it, the final step every dictation ends with, and what
// becomes of its text (cleanup, commit, paste, and the recovery offered when the paste or the
// dictation failed). It owns the level history and the overlay that show it. Main executor
// only; callbacks of work that may have been overtaken carry the recording's identifier and do
// nothing once it has been renewed.
class DictationSession : public SharedPart<DictationSession> {
public:
    using Identifier = IdentifierSource::Identifier;
    using Target = TextInsertionTarget;
    using Action = std::function<void()>;

    static constexpr std::string_view speechLocale = "en-US";
    static constexpr async::Duration speechSetupLimit = async::seconds(120);
    static constexpr async::Duration maximumRecording = async::seconds(1800);
    static constexpr async::Duration resultRetention = async::seconds(600);
    static constexpr double signInHintSeconds = 8;
    static constexpr double recoveryOverlaySeconds = 20;
    static constexpr double copiedSeconds = 1.5;

    DictationSession(const DictationDependencies& dependencies, const ControllerSettings& settings,
                     VocabularySync& vocabulary, IdentifierSource& identifiers, FieldWriter fields);
    ~DictationSession();
    DictationSession(const DictationSession&) = delete;
    DictationSession& operator=(const DictationSession&) = delete;

    const std::string& phase() const { return phase_; }
    const std::string& transcript() const { return transcript_; }
    const std::string& rawTranscript() const { return rawTranscript_; }
    const std::optional<std::string>& error() const { return error_; }
    bool busy() const { return busy_; }
    bool recording() const { return recording_; }
    bool handsFree() const { return handsFree_; }
    bool insertOnCompletion() const { return insertOnCompletion_; }
    bool finishRequested() const { return finishRequested_; }
    const std::optional<Target>& destination() const { return destination_; }
    bool destinationEdited() const { return destinationEdited_; }
    const std::optional<std::string>& insertionMessage() const { return insertionMessage_; }
    const std::string& lastResult() const { return lastResult_; }
    const std::optional<std::string>& cleanupStatus() const { return cleanupStatus_; }
    const std::optional<std::string>& cleanupNotice() const { return cleanupNotice_; }
    Identifier recordingID() const { return recordingID_; }
    const std::shared_ptr<SpeechTranscribing>& localSpeech() const { return localSpeech_; }
    const Action& openRecovery() const { return openRecovery_; }
    void setOpenRecovery(Action action);
    const LevelHistory& levels() const { return levels_; }
    RecordingOverlay& overlay() const { return *overlay_; }

    void start(bool insertIntoPreviousApp);
    void stop();
    void cancel();
    void copyResult();
    void dismissOverlay();
    void updateOverlay();
    // The user typed or clicked elsewhere while dictating into the destination.
    void markDestinationEdited();
    // A double tap turned the running dictation hands-free.
    void goHandsFree();
    // The user edited the finished text on the dictation page. Ignored while a dictation is
    // busy: its live text is the recognizer's, and the edit would be overwritten anyway.
    void setTranscript(std::string text);
    // Drops the kept result and the texts on the dictation page.
    void forgetResult();
    // Drops what the last cleanup said about itself.
    void forgetCleanupStatus();
    // Drops the last error and paste message; an idle dictation reads "Ready" again.
    void clearMessages();

private:
    // What one dictation's operation works with, taken when it starts.
    struct Recording {
        Identifier id = 0;
        std::shared_ptr<SpeechTranscribing> speech;
        bool cleanup = false;
        std::string baseURL;
        std::string identity;
    };

    async::Executor& executor() const { return *dependencies_.executor; }
    void captureDestination();
    void forgetDestination();
    void startLocal();
    static async::Task<void> runOperation(std::shared_ptr<DictationSession> self, Recording recording);
    async::Task<void> performDictation(const Recording& recording);
    ChunkStream beginRecording(Identifier id);
    void microphoneOpened();
    void forwardLevels(Identifier id, const std::vector<float>& levels, double seconds);
    async::Task<void> deliverResult(const Recording& recording, std::string raw, std::vector<std::string> terms,
                                    std::shared_ptr<TranscriptCleaning> session);
    void handleOperationFailure(std::exception_ptr failure, bool operationCancelled);
    void finishOperation(const Recording& recording, bool operationCancelled);
    void failRecording(const std::string& message);
    void armTimeout(async::Duration duration, std::string message);
    void cancelSpeechLater(std::shared_ptr<SpeechTranscribing> speech);
    // Refuses to start: says why, in the overlay too when `hint` is given.
    void refuse(std::string_view error, std::string_view phase, std::optional<RecordingOverlay::Content> hint);
    void remember(std::string text, Identifier recording);
    void showRecoveryOverlay(bool offersResult);
    void hideOverlay();

    void setPhase(std::string_view phase);
    void setRecording(bool recording);
    void setLastResult(std::string text);
    void renewRecordingID() { fields_.assign(DictationField::recordingID, recordingID_, identifiers_.fresh()); }

    const DictationDependencies& dependencies_;
    const ControllerSettings& settings_;
    VocabularySync& vocabulary_;
    IdentifierSource& identifiers_;
    FieldWriter fields_;
    LevelHistory levels_;
    std::unique_ptr<RecordingOverlay> overlay_;

    std::string phase_{"Ready"};
    std::string transcript_;
    std::string rawTranscript_;
    std::optional<std::string> error_;
    bool busy_ = false;
    bool recording_ = false;
    bool handsFree_ = false;
    bool insertOnCompletion_ = false;
    bool finishRequested_ = false;
    std::optional<Target> destination_;
    bool destinationEdited_ = false;
    std::optional<std::string> insertionMessage_;
    std::string lastResult_;
    // The recording whose text `lastResult_` is: a failed dictation offers only its own text.
    Identifier resultRecording_ = 0;
    std::optional<std::string> cleanupStatus_;
    std::optional<std::string> cleanupNotice_;
    Identifier recordingID_ = 0;
    std::shared_ptr<SpeechTranscribing> localSpeech_;
    async::TaskHandle<void> operation_;
    async::TaskHandle<void> timeout_;
    async::TaskHandle<void> recoveryExpiry_;
    // Reads the destination at the key press; a newer dictation makes an older capture's answer moot.
    async::TaskHandle<void> capture_;
    std::uint64_t captureGeneration_ = 0;
    Action openRecovery_;
};

}  // namespace ovrin
