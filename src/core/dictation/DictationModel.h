#pragma once

#include "core/async/Executor.h"
#include "core/async/Spawn.h"
#include "core/async/Task.h"
#include "core/dictation/ChangeSignal.h"
#include "core/dictation/DictationDependencies.h"
#include "core/dictation/DictationGesture.h"
#include "core/dictation/ShortcutChoice.h"
#include "core/insertion/TextInsertionTarget.h"
#include "core/log/DiagnosticLog.h"
#include "core/service/Url.h"
#include "core/service/Vocabulary.h"
#include "core/speech/SpeechTranscribing.h"
#include "core/text/TranscriptCleaning.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/RecordingOverlay.h"
#include "core/vocabulary/CloudVocabularyCache.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The one object that runs dictation: it holds every piece of state the windows show, runs a
// dictation from the key press to the pasted text, recovers from failures, keeps the account's
// vocabulary at hand and saves the terms learned from the user's corrections.
//
// It lives on the main executor: every field is read and written there and every task it starts
// runs its steps there, so nothing is locked. Work that waits is a cancellable task whose handle
// sits in a field; callbacks of work that may have been overtaken carry the identifier of the
// recording (or learning generation) they belong to and do nothing once it has been renewed.
// Windows observe it through observe(): one notification per field that changed, no polling.
class DictationModel : public std::enable_shared_from_this<DictationModel> {
public:
    using Identifier = std::uint64_t;
    using Target = TextInsertionTarget;
    // A fresh session token for the service; fails when nobody is signed in.
    using TokenProvider = std::function<async::Task<std::string>()>;
    using Action = std::function<void()>;
    using TimePoint = async::MonotonicTime;

    // Every observable field, named as its getter.
    enum class Field {
        cleanupEnabled, shortcut, baseURL, token, usesClerk, accountID, accountObservation, tokenProvider, fixture,
        phase, transcript, rawTranscript, error, busy, recording, handsFree, insertOnCompletion, finishRequested,
        destination, destinationEdited, insertionMessage, lastResult, cleanupStatus, cleanupNotice, recordingID,
        localSpeech, operation, timeout, recoveryExpiry, openRecovery,
        shortcutStatus, accessibilityStatus, permissionGuidance, permissionsNeeded, accessibilityAllowed,
        shortcutTesting, shortcutFeedback, shortcutPressed,
        vocabularyCache, vocabularyRefresh, vocabularyRefreshID, nextVocabularyRefresh, vocabularyNotice,
        vocabularySave, learnedTerms, learningGeneration,
    };
    using Changes = ChangeSignal<Field>;

    static constexpr std::string_view cleanupEnabledKey = "localCleanupEnabled";
    static constexpr std::string_view shortcutKey = "shortcut";
    static constexpr std::string_view fixtureTokenArgument = "--fixture-token-file";
    static constexpr std::string_view developmentServiceURL = "http://127.0.0.1:8787";
    static constexpr std::string_view fixtureServiceURL = "http://127.0.0.1:8788";
    static constexpr std::string_view speechLocale = "en-US";
    static constexpr std::string_view logCategory = "vocabulary";

    static constexpr async::Duration speechSetupLimit = async::seconds(120);
    static constexpr async::Duration maximumRecording = async::seconds(1800);
    static constexpr async::Duration resultRetention = async::seconds(600);
    static constexpr async::Duration vocabularyRefreshInterval = async::seconds(60);
    static constexpr double signInHintSeconds = 8;
    static constexpr double recoveryOverlaySeconds = 20;
    static constexpr double copiedSeconds = 1.5;
    static constexpr std::size_t learnedTermLimit = 50;

    // Reads the settings, applies the launch arguments and installs its handlers on the shortcut
    // monitor and the text inserter. Starts no dictation and makes no network call.
    static std::shared_ptr<DictationModel> create(DictationDependencies dependencies);
    ~DictationModel();
    DictationModel(const DictationModel&) = delete;
    DictationModel& operator=(const DictationModel&) = delete;

    [[nodiscard]] Changes::Subscription observe(Changes::Observer observer) { return changes_.subscribe(std::move(observer)); }

    // Settings and identity.
    bool cleanupEnabled() const { return cleanupEnabled_; }
    // Every assignment is written to the settings.
    void setCleanupEnabled(bool enabled);
    ShortcutChoice shortcut() const { return shortcut_; }
    void setShortcut(ShortcutChoice choice);
    const std::string& baseURL() const { return baseURL_; }
    // A different address belongs to another account: learning is reset.
    void setBaseURL(std::string url);
    const std::string& token() const { return token_; }
    // A different token is another account: learning is reset.
    void setToken(std::string token);
    bool usesClerk() const { return usesClerk_; }
    void setUsesClerk(bool uses);
    const std::string& accountID() const { return accountID_; }
    const async::TaskHandle<void>& accountObservation() const { return accountObservation_; }
    // Replacing the observation cancels the previous one.
    void setAccountObservation(async::TaskHandle<void> observation);
    const TokenProvider& tokenProvider() const { return tokenProvider_; }
    void setTokenProvider(TokenProvider provider);
    bool fixture() const { return fixture_; }
    // The account's session when hosted sign-in is in use, else the configured token.
    const std::string& credential() const { return usesClerk_ ? accountID_ : token_; }
    // The base address and the credential: whose vocabulary a cached list is.
    std::string vocabularyIdentity() const { return baseURL_ + "|" + credential(); }

    // Dictation state.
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
    const async::TaskHandle<void>& operation() const { return operation_; }
    const async::TaskHandle<void>& timeout() const { return timeout_; }
    const async::TaskHandle<void>& recoveryExpiry() const { return recoveryExpiry_; }
    const Action& openRecovery() const { return openRecovery_; }
    // Installed by the main window: brings it forward.
    void setOpenRecovery(Action action);

    // Shortcut and permission feedback.
    const std::string& shortcutStatus() const { return shortcutStatus_; }
    const std::string& accessibilityStatus() const { return accessibilityStatus_; }
    const std::optional<std::string>& permissionGuidance() const { return permissionGuidance_; }
    bool permissionsNeeded() const { return permissionsNeeded_; }
    bool accessibilityAllowed() const { return accessibilityAllowed_; }
    bool shortcutTesting() const { return shortcutTesting_; }
    // While on, key presses update the feedback but start nothing.
    void setShortcutTesting(bool testing);
    const std::string& shortcutFeedback() const { return shortcutFeedback_; }
    bool shortcutPressed() const { return shortcutPressed_; }

    // Vocabulary and learning.
    const CloudVocabularyCache& vocabularyCache() const { return vocabularyCache_; }
    const async::TaskHandle<void>& vocabularyRefresh() const { return vocabularyRefresh_; }
    Identifier vocabularyRefreshID() const { return vocabularyRefreshID_; }
    TimePoint nextVocabularyRefresh() const { return nextVocabularyRefresh_; }
    const std::optional<std::string>& vocabularyNotice() const { return vocabularyNotice_; }
    const async::TaskHandle<void>& vocabularySave() const { return vocabularySave_; }
    const std::vector<std::string>& learnedTerms() const { return learnedTerms_; }
    Identifier learningGeneration() const { return learningGeneration_; }

    // Owned components.
    const DictationDependencies& dependencies() const { return dependencies_; }
    const LevelHistory& levels() const { return levels_; }
    RecordingOverlay& overlay() const { return *overlay_; }

    // Starts a dictation: from the shortcut (`insertIntoPreviousApp`, the text is pasted where
    // the user was) or from the dictation page (hands-free, the text stays here).
    void start(bool insertIntoPreviousApp);
    // Finishes recording and lets the dictation complete; before the microphone opened, abandons it.
    void stop();
    // Abandons the dictation, and ends a running correction watch even when idle.
    void cancel();
    // Puts the last result on the clipboard, to stay.
    void copyResult();
    // Hides the overlay unless a dictation is running.
    void dismissOverlay();
    // Shows the running shortcut dictation's phase in the overlay.
    void updateOverlay();
    // Loads the account's vocabulary into the cache; unforced at most once a minute.
    void refreshVocabulary(bool force);
    // Forgets everything that belongs to the account.
    void resetLearning();
    // The hosted sign-in's session changed (none when signed out).
    void accountChanged(std::optional<std::string> sessionID);
    // The shortcut test was switched, or the key changed: start the feedback afresh.
    void changeShortcutTestMode();
    // Checks keyboard access and (re)starts the key listener for `shortcut`: at construction,
    // and whenever the window is shown or the application activates, so a permission granted
    // meanwhile takes effect.
    void refreshShortcuts();
    // `shortcut` was changed: abandon the dictation, store the choice, listen for the new key.
    void changeShortcut();

private:
    struct Passkey {};

public:
    DictationModel(Passkey, DictationDependencies dependencies);

private:
    // What one dictation's operation works with, taken when it starts.
    struct Recording {
        Identifier id = 0;
        std::shared_ptr<SpeechTranscribing> speech;
        bool cleanup = false;
        std::string baseURL;
        std::string identity;
    };
    // What a vocabulary refresh or the learned-term saver checks after every wait.
    struct AccountWork {
        Identifier generation = 0;
        std::string identity;
        std::string accountID;
        std::string baseURL;
        std::string token;
    };

    void installHandlers();
    void applyLaunchArguments();
    Identifier freshIdentifier() { return ++lastIdentifier_; }
    async::Executor& executor() const { return *dependencies_.executor; }

    void startLocal();
    static async::Task<void> runOperation(std::shared_ptr<DictationModel> self, Recording recording);
    async::Task<void> deliverResult(const Recording& recording, std::string raw, std::vector<std::string> terms,
                                    std::shared_ptr<TranscriptCleaning> session);
    ChunkStream beginRecording(Identifier id);
    async::Task<void> performDictation(const Recording& recording);
    void forwardLevels(Identifier id, const std::vector<float>& levels, double seconds);
    void handleOperationFailure(std::exception_ptr failure, bool operationCancelled);
    void finishOperation(const Recording& recording, bool operationCancelled);
    void failRecording(const std::string& message);
    void armTimeout(async::Duration duration, std::string message);
    void cancelSpeechLater(std::shared_ptr<SpeechTranscribing> speech);
    void hideOverlay();

    void remember(std::string text);
    void showRecoveryOverlay();
    void learn(const std::string& term);
    bool vocabularyServes(const std::string& identity) const;
    AccountWork currentAccountWork() const;
    static async::Task<void> refreshTask(std::weak_ptr<DictationModel> weak, Identifier refreshID, AccountWork work);
    static async::Task<void> saveLearnedTerms(std::weak_ptr<DictationModel> weak, AccountWork work);
    static async::Task<Vocabulary> guardedRequest(std::weak_ptr<DictationModel> weak, AccountWork work, Url url,
                                                  std::string token, std::optional<Vocabulary> saving);
    static async::Task<std::string> obtainToken(std::weak_ptr<DictationModel> weak, std::string fallback);

    void handleKeyState(bool pressed);
    void handleAction(DictationGesture::Action action);

    // Assigns and, when the value changed, tells the observers.
    template <typename T>
    void assign(Field field, T& member, T value);
    // For handles and actions, which cannot be compared: always tells.
    template <typename T>
    void replace(Field field, T& member, T value);
    void notify(Field field) { changes_.notify(field); }
    void setPhase(std::string_view phase);
    void setRecording(bool recording);
    void setLastResult(std::string text);
    void renewRecordingID() { assign(Field::recordingID, recordingID_, freshIdentifier()); }
    void cancelHandle(Field field, async::TaskHandle<void>& handle);

    DictationDependencies dependencies_;
    Logger learningLog_;
    LevelHistory levels_;
    std::unique_ptr<RecordingOverlay> overlay_;
    Changes changes_;
    Identifier lastIdentifier_ = 0;

    bool cleanupEnabled_ = true;
    ShortcutChoice shortcut_ = ShortcutChoice::fn;
    std::string baseURL_{developmentServiceURL};
    std::string token_;
    bool usesClerk_ = false;
    std::string accountID_;
    async::TaskHandle<void> accountObservation_;
    TokenProvider tokenProvider_;
    bool fixture_ = false;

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
    std::optional<std::string> cleanupStatus_;
    std::optional<std::string> cleanupNotice_;
    Identifier recordingID_ = 0;
    std::shared_ptr<SpeechTranscribing> localSpeech_;
    async::TaskHandle<void> operation_;
    async::TaskHandle<void> timeout_;
    async::TaskHandle<void> recoveryExpiry_;
    Action openRecovery_;

    std::string shortcutStatus_{"Checking shortcut access…"};
    std::string accessibilityStatus_;
    std::optional<std::string> permissionGuidance_;
    bool permissionsNeeded_ = false;
    bool accessibilityAllowed_ = false;
    bool shortcutTesting_ = false;
    std::string shortcutFeedback_{"No shortcut press detected yet."};
    bool shortcutPressed_ = false;

    CloudVocabularyCache vocabularyCache_;
    async::TaskHandle<void> vocabularyRefresh_;
    Identifier vocabularyRefreshID_ = 0;
    TimePoint nextVocabularyRefresh_ = TimePoint::min();
    std::optional<std::string> vocabularyNotice_;
    async::TaskHandle<void> vocabularySave_;
    std::vector<std::string> learnedTerms_;
    Identifier learningGeneration_ = 0;
};

template <typename T>
void DictationModel::assign(Field field, T& member, T value) {
    if (member == value) return;
    member = std::move(value);
    notify(field);
}

template <typename T>
void DictationModel::replace(Field field, T& member, T value) {
    member = std::move(value);
    notify(field);
}

}  // namespace ovrin
